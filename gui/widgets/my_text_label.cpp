/*
 * Keeps one line of text with its colours and style bits, and paints it in the font of its
 * category. The text may be driven from outside, by the watched parameter or by a name-changed
 * notice, and both end in SetText, which invalidates. Open settles the text colour before the base
 * opens, so painting needs no lookup for it.
 */
#include "gui/widgets/my_text_label.h"

#include "gui/skins/font_cache.h"
#include "gui/skins/skin_font_info.h"
#include "gui/skins/skin_font_scope.h"
#include "gui/skins/skin_info.h"
#include "parameters/generic_parameter.h"

namespace kv {

CMyTextLabel::CMyTextLabel(std::string text, int left, int top, int right, int bottom, bool transparent)
    : m_text(std::move(text)) {
    SetFlags(VOF_CHILDREN_ONLY | VOF_STRETCH_X, true);
    if (transparent) m_style = LS_TRANSPARENT;
    m_rect = platform::Rect{left, top, right, bottom};
}

CMyTextLabel::~CMyTextLabel() { Close(); }

generic_parameter* CMyTextLabel::WatchedParameter() const {
    // The cast gives null both for no parameter and for a notifier of another type, so callers
    // need one test.
    return dynamic_cast<generic_parameter*>(GetParameter());
}

void CMyTextLabel::SetStyleBit(uint32_t bit, bool on) {
    m_style = on ? (m_style | bit) : (m_style & ~bit);
    Invalidate();
}

void CMyTextLabel::SetTextColour(platform::COLORREF colour) {
    m_text_colour = colour;
    Invalidate();
}

void CMyTextLabel::SetBackColour(platform::COLORREF colour) {
    m_back_colour = colour;
    Invalidate();
}

void CMyTextLabel::SetText(std::string text) {
    m_text = std::move(text);
    Invalidate();
}

void CMyTextLabel::OnValueChanged() {
    if (generic_parameter* parameter = WatchedParameter()) SetText(parameter->GetDisplayText());
}

void CMyTextLabel::OnNotify(Notifier* source, int code, intptr_t data) {
    CPaintObject::OnNotify(source, code, data);
    // The string behind data is copied, so it need only live for this call.
    if (code == NC_NAME_CHANGED && data != 0) SetText(*reinterpret_cast<const std::string*>(data));
}

void CMyTextLabel::Open() {
    // An explicit 0xFFFFFF cannot be told from the marker, so it is replaced as well.
    if (m_text_colour == kSkinColour) {
        SkinInfo* skin = GetSkin();
        const SkinFontInfo& info =
            skin != nullptr ? skin->GetFontInfo(m_font_category) : SkinFontInfo::Default();
        m_text_colour = info.m_colour;
    }
    CPaintObject::Open();
}

platform::Size CMyTextLabel::GetMinSize() {
    const std::string_view text = m_text.empty() ? std::string_view(" ") : std::string_view(m_text);
    SkinInfo* skin = GetSkin();
    if (skin != nullptr) return skin->GetFont(m_font_category)->Font().GetTextExtent(text);
    const FontCache fallback(SkinFontInfo::Default());
    return fallback.Font().GetTextExtent(text);
}

void CMyTextLabel::Paint(platform::Canvas& dc) {
    SkinFontScope scope(GetSkin(), dc, m_font_category, platform::TA_LEFT);
    const platform::COLORREF old_back = dc.SetBkColor(m_back_colour);
    dc.SetTextColor(m_text_colour);
    const platform::Rect client = GetClientRect();
    if ((m_style & LS_TRANSPARENT) == 0) {
        dc.FillSolidRect(client, m_back_colour);
        dc.SetBkMode(platform::OPAQUE);
    } else {
        dc.SetBkMode(platform::TRANSPARENT);
    }
    const int text_width = dc.GetTextExtent(m_text).cx;
    int x = 0;
    if ((m_style & LS_CENTRED) != 0) {
        // In a client 100 wide, a text of 40 starts at 30 when centred and at 60 when
        // right-aligned; one of 120 starts at -10 when centred. Centring wins if both bits are
        // set.
        x = (client.Width() - text_width) / 2;
    } else if ((m_style & LS_RIGHT) != 0) {
        x = client.Width() - text_width;
    }
    dc.TextOut(x, 0, m_text);
    dc.SetBkColor(old_back);
    scope.Restore();
    // The base paints last, so what it draws lies over the text.
    CPaintObject::Paint(dc);
}

}  // namespace kv
