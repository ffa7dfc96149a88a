#pragma once
// The document object of "KeyBoard": a piano keyboard drawn on the panel,
// played with the mouse or the computer keyboard. Each press and release
// goes to the module's unit (ug_midi_keyboard) as UI request 3 or 4 with
// the key number. A "T" box in the top-left corner switches hold mode, in
// which clicks and keys toggle notes instead of playing them while held.
//
// Keys run from note 36 (a C) at the left edge. For a window W pixels wide
// a white key is W / 50 + 4 pixels wide and as high as the window; black
// keys are two thirds of that wide and half as high.
//
// GUI thread; the engine hears of it only through its request ring.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "document/modules/cug.h"
#include "document/modules/has_owner_drawn.h"

namespace kv {

namespace platform {
class Font;
}

class Ctl_Keyboard2 : public CUG, public hasOwnerDrawn {
public:
    // "Ctl_Keyboard2", schema 1; the archive creates it without a type.
    static const RuntimeClass s_class;

    static constexpr int kFirstNote = 36;
    // The hold switch: the top-left 10 x 10 pixels.
    static constexpr int kHoldBox = 10;
    static constexpr int kUiKeyDown = 3;
    static constexpr int kUiKeyUp = 4;

    // Panel rectangle (0, 0, 10, 10), hold off, no key down.
    explicit Ctl_Keyboard2(Module_Info* type = nullptr);
    ~Ctl_Keyboard2() override;
    // The module-type table's document creator for "KeyBoard"; null when
    // allocation fails.
    static CDocOb* CreateForModuleType(Module_Info* type);

    using CUG::AddContextMenuItems;
    using hasOwnerDrawn::AddContextMenuItems;

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The module record, then the panel rectangle (four int32). Hold and
    // the keys are not stored.
    void Serialize(Archive& ar) override;
    // The title, the keyboard's window (which becomes the panel's key sink:
    // keys typed on other controls of the panel come here) and a resizable
    // frame.
    void BuildVisual(CVisualOb* frame) override;
    // The panel kind (128): the keyboard's own rectangle; a change notifies
    // NC_RECT_CHANGED (0x80). Other kinds as CUG.
    Rect GetRect(int kind) const override;
    void SetRect(int kind, const Rect& rect) override;
    // Sound stop: every key comes up in the picture (the unit is gone, so
    // nothing is sent), then as CUG.
    void ForgetUnitGenerator() override;

    // ---- the window's operations ----

    // A click outside the hold box plays the key under it (with the sound
    // running); inside, hold toggles, and switching it off releases every
    // key.
    void OnLButtonDown(OwnerDrawnWindow& window, unsigned flags, int x, int y) override;
    // Without sound: a notice that the sound must be started. With hold
    // off, the key the mouse played is released.
    void OnLButtonUp(OwnerDrawnWindow& window, unsigned flags, int x, int y) override;
    // Dragging across the keys plays them one after another, legato: the
    // new key sounds before the one left is released.
    void OnMouseMove(OwnerDrawnWindow& window, unsigned flags, int x, int y) override;
    // Keys of the computer keyboard (two rows from Z and from Q, see
    // NoteOfKey); autorepeats (flag 0x4000) and keys struck with Shift or
    // Ctrl held are ignored.
    void OnKeyDown(OwnerDrawnWindow& window, int key, int repeat, unsigned flags) override;
    void OnKeyUp(OwnerDrawnWindow& window, int key, int repeat, unsigned flags) override;
    void Draw(OwnerDrawnWindow& window, platform::Canvas& dc) override;
    platform::Size GetSize() override { return {120, 19}; }

    // ---- playing ----

    // Press: the key sounds (UI request 3 when a unit runs) and is drawn
    // down. Release: only a key that is down comes up (request 4).
    void Press(int key);
    void Release(int key);
    // Hold on and the key down: release it; otherwise press it.
    void Play(int key);
    // With hold off, every key that is down comes up.
    void ReleaseAll();

    // The note under a client point of a window of the given size, 0..127.
    static int PointToKey(int x, int y, platform::Size window);
    // The white key width for a window width.
    static int KeyWidth(int window_width) { return window_width / 50 + 4; }
    // The note of a computer key (a virtual-key code; letters in either
    // case); -1 for a key that plays nothing.
    static int NoteOfKey(int key);

    bool IsHold() const { return m_hold; }
    bool IsKeyDown(int key) const { return key >= 0 && key < 128 && m_key_down[static_cast<size_t>(key)]; }
    int CurrentKey() const { return m_current_key; }

private:
    void RedrawKeys() { CDocOb::Notify(NC_REDRAW, 0); }

    Rect m_panel_rect{0, 0, 10, 10};
    bool m_hold = false;
    int m_current_key = -1;
    std::array<bool, 128> m_key_down{};
    // The "tty" font of the hold box, kept while the skin's stays the same.
    std::unique_ptr<platform::Font> m_font;
    std::string m_font_face;
    int m_font_size = 0;
};

}  // namespace kv
