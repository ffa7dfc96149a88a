/*
 * Turns mouse and computer-key input into notes for the unit and draws the keys that are down.
 * Every input handler goes through Play or Release, which update the key table, notify the unit
 * and ask for a redraw. Mouse hits and drawing share one position scheme and one key width, so the
 * picture and the notes under the pointer agree. The hold flag decides whether a key toggles or
 * sounds while held, and the current key tells a drag when it has reached another note.
 */
#include "modules/midi_panel/ctl_keyboard2.h"

#include <cctype>
#include <new>

#include "base/notifier.h"
#include "document/archive/archive.h"
#include "document/archive/rect.h"
#include "document/modules/module_gui.h"
#include "document/modules/owner_drawn_window.h"
#include "engine/core/ug_base.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/messages/message_sink.h"
#include "platform/x11/virtual_key.h"

namespace kv {

namespace {

constexpr uint32_t kFrameResizable = 0x20;  // VOF_RESIZABLE

// Positions count half keys from the left edge: even p is white key p / 2,
// odd p the black key on the boundary after white key p / 2. Within an
// octave of 14 positions, 5 (E-F) and 13 (B-C) have no black key.
int NoteAtPosition(int p) {
    // Position 5 takes a place but has no note, so later positions shift down by one: p = 6 gives
    // d = 5, note 41. The gaps fall back to the white key on their left: p = 5 gives 40, p = 13
    // gives 47.
    const int r = p % 14;
    const int d = r > 4 ? r - 1 : r;
    int note = d + 12 * (p / 14) + Ctl_Keyboard2::kFirstNote;
    if (d > 11) --note;
    return note;
}

bool IsBlackGap(int p) { return p % 14 == 5 || p % 14 == 13; }

}  // namespace

const RuntimeClass Ctl_Keyboard2::s_class{"Ctl_Keyboard2", 1, false, &CreateSerializable<Ctl_Keyboard2>,
                                          &CUG::s_class};

Ctl_Keyboard2::Ctl_Keyboard2(Module_Info* type) : CUG(type), hasOwnerDrawn(static_cast<CDocOb*>(this)) {}

// Defined here because the header only forward-declares Font, and deleting it through the
// unique_ptr needs the complete type.
Ctl_Keyboard2::~Ctl_Keyboard2() = default;

CDocOb* Ctl_Keyboard2::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_Keyboard2(type); }

void Ctl_Keyboard2::Serialize(Archive& ar) {
    CUG::Serialize(ar);
    // The rectangle follows the base record in both directions; changing the order would make
    // stored documents unreadable.
    if (ar.IsStoring())
        WriteRect(ar, m_panel_rect);
    else
        m_panel_rect = ReadRect(ar);
}

void Ctl_Keyboard2::BuildVisual(CVisualOb* frame) {
    CUG::BuildVisual(frame);
    CVisualOb* window = MakeOwnerDrawnWnd(frame);
    ModuleGui* gui = GetModuleGui();
    if (gui == nullptr) return;
    if (OwnerDrawnWindow* keys = gui->OwnerDrawnWindowOf(window)) keys->BecomeKeySink();
    if (frame != nullptr) gui->AddVisualFlags(frame, kFrameResizable);
}

Rect Ctl_Keyboard2::GetRect(int kind) const { return kind == VIEW_PANEL ? m_panel_rect : CUG::GetRect(kind); }

void Ctl_Keyboard2::SetRect(int kind, const Rect& rect) {
    if (kind != VIEW_PANEL) {
        CUG::SetRect(kind, rect);
        return;
    }
    // An unchanged rectangle sends no notification.
    if (rect == m_panel_rect) return;
    m_panel_rect = rect;
    CDocOb::Notify(NC_RECT_CHANGED, 0x80);
}

void Ctl_Keyboard2::ForgetUnitGenerator() {
    // The table is cleared directly, since Release would try to send a key-up for each note.
    m_key_down.fill(false);
    m_current_key = -1;
    RedrawKeys();
    CUG::ForgetUnitGenerator();
}

// ---- playing --------------------------------------------------------------------

void Ctl_Keyboard2::Press(int key) {
    if (key < 0 || key > 127) return;
    m_current_key = key;
    m_key_down[static_cast<size_t>(key)] = true;
    // The key is marked down even without a unit; the handlers check for one before they call
    // Play.
    if (ug_base* unit = GetUnit()) unit->SendUiNotify(kUiKeyDown, key);
    RedrawKeys();
}

void Ctl_Keyboard2::Release(int key) {
    if (!IsKeyDown(key)) return;
    if (ug_base* unit = GetUnit()) unit->SendUiNotify(kUiKeyUp, key);
    m_key_down[static_cast<size_t>(key)] = false;
    m_current_key = -1;
    RedrawKeys();
}

void Ctl_Keyboard2::Play(int key) {
    if (m_hold && IsKeyDown(key))
        Release(key);
    else
        Press(key);
}

void Ctl_Keyboard2::ReleaseAll() {
    // Hold keeps its notes, so a caller that ends hold must clear the flag first.
    if (m_hold) return;
    for (int key = 0; key < 128; ++key) Release(key);
}

int Ctl_Keyboard2::PointToKey(int x, int y, platform::Size window) {
    const int b = KeyWidth(window.cx);
    // A drag can leave the window: points left of it count as the first key, and far to the right
    // the note is capped at 127.
    if (x < 0) x = 0;
    int p = 2 * (x / b);
    if (y < window.cy / 2) {
        // In the upper half the nearest key boundary picks the black key. With a width of 120, b
        // is 6: x = 10 gives a = 3, note 39, while the lower half gives p = 2, note 38. At the
        // left edge (a = -1) and at the gaps the white key stays.
        const int a = 2 * ((x + b / 2) / b) - 1;
        if (a != -1 && !IsBlackGap(a)) p = a;
    }
    const int note = NoteAtPosition(p);
    if (note <= 0) return 0;
    if (note >= 127) return 127;
    return note;
}

int Ctl_Keyboard2::NoteOfKey(int key) {
    switch (std::toupper(key)) {
        case 'Z': return 48;
        case 'S': return 49;
        case 'X': return 50;
        case 'D': return 51;
        case 'C': return 52;
        case 'V': return 53;
        case 'G': return 54;
        case 'B': return 55;
        case 'H': return 56;
        case 'N': return 57;
        case 'J': return 58;
        case 'M': return 59;
        case 'Q': return 60;
        case '2': return 61;
        case 'W': return 62;
        case '3': return 63;
        case 'E': return 64;
        case 'R': return 65;
        case '5': return 66;
        case 'T': return 67;
        case '6': return 68;
        case 'Y': return 69;
        case '7': return 70;
        case 'U': return 71;
        case 'I': return 72;
        case '9': return 73;
        case 'O': return 74;
        case '0': return 75;
        case 'P': return 76;
        default: return -1;
    }
}

// ---- the window -----------------------------------------------------------------

void Ctl_Keyboard2::OnLButtonDown(OwnerDrawnWindow& window, unsigned /*flags*/, int x, int y) {
    if (x > kHoldBox || y > kHoldBox) {
        const int key = PointToKey(x, y, window.GetClientSize());
        if (GetUnit() != nullptr) Play(key);
    } else {
        m_hold = !m_hold;
        // Works only because the flag has just been cleared.
        if (!m_hold) ReleaseAll();
    }
    RedrawKeys();
}

void Ctl_Keyboard2::OnMouseMove(OwnerDrawnWindow& window, unsigned /*flags*/, int x, int y) {
    const int key = PointToKey(x, y, window.GetClientSize());
    // Moves within one key do nothing; otherwise each would retrigger the note or, with hold on,
    // toggle it.
    if (key == m_current_key) return;
    const int previous = m_current_key;
    if (GetUnit() != nullptr) {
        Play(key);
        RedrawKeys();
    }
    if (!m_hold && previous >= 0) Release(previous);
    // Set last, because Release resets the current key to -1.
    m_current_key = key;
}

void Ctl_Keyboard2::OnLButtonUp(OwnerDrawnWindow& /*window*/, unsigned /*flags*/, int /*x*/, int /*y*/) {
    if (GetUnit() == nullptr) {
        platform::MessageBox("Press 'Play' button before using the keyboard.");
        return;
    }
    if (!m_hold && m_current_key >= 0) Release(m_current_key);
}

void Ctl_Keyboard2::OnKeyDown(OwnerDrawnWindow& window, int key, int /*repeat*/, unsigned flags) {
    // An autorepeat would strike the note again or, with hold on, switch it on and off.
    if ((flags & platform::kKeyFlagRepeat) != 0) return;
    if ((window.GetKeyModifiers() & (platform::MK_SHIFT | platform::MK_CONTROL)) != 0) return;
    const int note = NoteOfKey(key);
    if (note < 0) return;
    if (GetUnit() != nullptr) {
        Play(note);
        RedrawKeys();
    }
}

void Ctl_Keyboard2::OnKeyUp(OwnerDrawnWindow& window, int key, int /*repeat*/, unsigned /*flags*/) {
    if ((window.GetKeyModifiers() & (platform::MK_SHIFT | platform::MK_CONTROL)) != 0) return;
    const int note = NoteOfKey(key);
    if (note < 0) return;
    // With hold on the note stays until its key is struck again.
    if (GetUnit() != nullptr && !m_hold) Release(note);
}

void Ctl_Keyboard2::Draw(OwnerDrawnWindow& window, platform::Canvas& dc) {
    const platform::Size size = window.GetClientSize();
    const int w = size.cx;
    const int h = size.cy;
    const int b = KeyWidth(w);
    const int saved = dc.SaveDC();
    dc.FillSolidRect({0, 0, w, h}, platform::Rgb(255, 255, 255));
    dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, platform::Rgb(0, 0, 0)});

    for (int i = 0, x = 0; x < w; ++i, x += b) {
        dc.MoveTo(x, 0);
        dc.LineTo(x, h);
        // The fill starts at x + 1 to keep the dividing line visible.
        if (IsKeyDown(NoteAtPosition(2 * i))) dc.FillSolidRect({x + 1, 0, x + b, h}, platform::Rgb(255, 0, 0));
    }
    // Black keys come after the white ones, to lie over them. Each is centred on a boundary: with
    // b = 6 the first spans x = 4 to 8 around 6.
    for (int k = 0; k * b + 2 * b / 3 < w; ++k) {
        const int p = 2 * k + 1;
        if (IsBlackGap(p)) continue;
        const bool down = IsKeyDown(NoteAtPosition(p));
        dc.FillSolidRect({k * b + 2 * b / 3, 0, k * b + 4 * b / 3, h / 2},
                         down ? platform::Rgb(255, 0, 0) : platform::Rgb(0, 0, 0));
    }

    const OwnerDrawnFont skin_font = window.GetSkinFont("tty");
    // The font is rebuilt only when the skin's face or size changes, not at each redraw.
    if (!m_font || m_font_face != skin_font.face || m_font_size != skin_font.size) {
        m_font = std::make_unique<platform::Font>(skin_font.face, skin_font.size);
        m_font_face = skin_font.face;
        m_font_size = skin_font.size;
    }
    dc.SelectFont(m_font.get());
    dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    dc.SetBkMode(platform::OPAQUE);
    dc.SetBkColor(platform::Rgb(255, 255, 255));
    dc.SetTextColor(m_hold ? platform::Rgb(0, 240, 0) : platform::Rgb(100, 100, 100));
    dc.TextOut(0, 0, "T");
    // Puts back the earlier pen, font and colours, so the canvas does not keep a font that a later
    // redraw may replace.
    dc.RestoreDC(saved);
}

}  // namespace kv
