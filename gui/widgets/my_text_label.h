#pragma once
// One line of painted text in a skin font category: titles, captions, plug
// names, value read-outs. It may fill its rect with a background colour
// first, and may follow a parameter so that it always shows the
// parameter's display text. A label is never hit itself (its parent takes
// the clicks) and stretches in grid groups.
//
// GUI thread only.
#include <cstdint>
#include <string>

#include "gui/visuals/paint_object.h"
#include "parameters/param_watcher.h"
#include "platform/canvas/colour.h"

namespace kv {

enum label_style : uint32_t {
    LS_TRANSPARENT = 0x1,  // no background fill
    LS_STYLE2 = 0x2,       // a module title's disabled mark; painting ignores it
    LS_CENTRED = 0x8,
    LS_RIGHT = 0x10,
};

class CMyTextLabel : public CPaintObject, public ParamWatcher {
public:
    // The colour that stands for "the font category's colour": it is
    // replaced by the skin's colour each time the label opens.
    static constexpr platform::COLORREF kSkinColour = 0xFFFFFF;

    CMyTextLabel(std::string text, int left, int top, int right, int bottom, bool transparent);
    ~CMyTextLabel() override;

    // Each setter but SetFontCategory redraws the label.
    void SetTransparent(bool on) { SetStyleBit(LS_TRANSPARENT, on); }
    void SetCentred(bool on) { SetStyleBit(LS_CENTRED, on); }
    void SetRightAligned(bool on) { SetStyleBit(LS_RIGHT, on); }
    void SetStyle2(bool on) { SetStyleBit(LS_STYLE2, on); }
    void SetTextColour(platform::COLORREF colour);
    void SetBackColour(platform::COLORREF colour);
    void SetText(std::string text);
    void SetFontCategory(std::string category) { m_font_category = std::move(category); }

    uint32_t GetStyle() const { return m_style; }
    const std::string& GetText() const { return m_text; }
    platform::COLORREF GetTextColour() const { return m_text_colour; }
    platform::COLORREF GetBackColour() const { return m_back_colour; }
    const std::string& GetFontCategory() const { return m_font_category; }

    // NC_NAME_CHANGED (data: a const std::string* to the new name) sets the
    // text, after the base handling.
    void OnNotify(Notifier* source, int code, intptr_t data) override;
    // Takes the font category's colour when the text colour is kSkinColour.
    void Open() override;
    // The text's extent in the category's font; one blank's for no text, so
    // an empty label keeps the height of a line.
    platform::Size GetMinSize() override;
    void Paint(platform::Canvas& dc) override;

    // The watched parameter's display text becomes the text.
    void OnValueChanged() override;

protected:
    // The watched parameter (null when none is watched).
    generic_parameter* WatchedParameter() const;

private:
    void SetStyleBit(uint32_t bit, bool on);

    uint32_t m_style = 0;
    std::string m_text;
    platform::COLORREF m_text_colour = kSkinColour;
    platform::COLORREF m_back_colour = 0xFF0000;
    std::string m_font_category = "control_label";
};

}  // namespace kv
