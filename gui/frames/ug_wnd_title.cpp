/*
 * Draws a module's title and lets its text, colours and icon follow the module. A shown title
 * registers with the module in Open and leaves in Close, with m_registered keeping the two paired;
 * notifications then update the text, the caption colours or the disabled bit. GetMinSize and
 * Paint both ask ShownIcon, so a disabled module's icon counts in the measured width as well as in
 * the drawing. A hidden title never registers and keeps the text it was built with.
 */
#include "gui/frames/ug_wnd_title.h"

#include <algorithm>

#include "base/notifier.h"
#include "document/modules/cug.h"
#include "gui/frames/module_icons.h"
#include "gui/skins/font_cache.h"
#include "gui/skins/skin_font_info.h"
#include "gui/skins/skin_font_scope.h"
#include "gui/skins/skin_info.h"
#include "platform/canvas/system_metrics.h"

namespace kv {

// An empty font category falls back to "control_label", so later skin lookups have a name to use.
CUGWndTitle::CUGWndTitle(CUG& module, const ModuleTitle& title)
    : m_module(module),
      m_observes(title.shown),
      m_text(title.text),
      m_category(title.font_category.empty() ? "control_label" : title.font_category),
      m_transparent_centred(title.transparent_centred),
      m_icon(title.icon) {
    SetFlags(VOF_STRETCH_X, true);
    if (title.disabled_style) m_style |= kStyleDisabled;
}

CUGWndTitle::~CUGWndTitle() {
    Close();
    if (m_registered) m_module.RemoveNotifiable(this);
}

void CUGWndTitle::SetDisabled(bool disabled) {
    // Only the disabled bit changes and other style bits survive; when the result is the same, no
    // repaint is asked for.
    const unsigned style = disabled ? (m_style | kStyleDisabled) : (m_style & ~kStyleDisabled);
    if (style == m_style) return;
    m_style = style;
    Invalidate();
}

int CUGWndTitle::ShownIcon() const { return IsDisabledStyle() ? kDisabledIcon : m_icon; }

void CUGWndTitle::OnNotify(Notifier* source, int code, intptr_t data) {
    if (source == static_cast<Notifier*>(&m_module)) {
        switch (code) {
            case NC_HIGHLIGHT_CHANGED:
                // The panel picture never shows selection in its titles.
                if (GetViewType() == VIEW_STRUCTURE) {
                    TakeCaptionColours();
                    Invalidate();
                }
                return;
            case NC_DISABLED_CHANGED:
                // Only the low byte of the data counts: 0x101 disables, while 0x100 reads as
                // enabled.
                SetDisabled((static_cast<uint8_t>(data & 0xFF)) != 0);
                return;
            case NC_NAME_CHANGED:
                if (m_observes) {
                    m_text = m_module.GetName();
                    // The new name may need another width, so the parent is told before the
                    // repaint and can lay the title out again.
                    if (m_parent != nullptr) m_parent->OnChildSizeChanged(this);
                    Invalidate();
                }
                return;
            default: break;
        }
    }
    CPaintObject::OnNotify(source, code, data);
}

void CUGWndTitle::Open() {
    // The flag keeps a second Open without a Close from registering twice.
    if (m_observes && !m_registered) {
        m_module.AddNotifiable(this);
        m_registered = true;
    }
    // On the panel m_own_colours stays false, so Paint fills no background and leaves the text
    // colour to the font scope.
    if (GetViewType() == VIEW_STRUCTURE) TakeCaptionColours();
    CPaintObject::Open();
}

void CUGWndTitle::Close() {
    if (m_registered) {
        m_module.RemoveNotifiable(this);
        m_registered = false;
    }
    CPaintObject::Close();
}

void CUGWndTitle::TakeCaptionColours() {
    const bool selected = m_module.IsSelected();
    // Tells Paint to use the two colours below, which are a snapshot: a change of selection needs
    // another call to show.
    m_own_colours = true;
    m_text_colour = platform::GetSysColor(selected ? platform::COLOR_CAPTIONTEXT : platform::COLOR_INACTIVECAPTIONTEXT);
    m_back_colour = platform::GetSysColor(selected ? platform::COLOR_ACTIVECAPTION : platform::COLOR_INACTIVECAPTION);
}

std::shared_ptr<const FontCache> CUGWndTitle::GetFont() {
    if (SkinInfo* skin = GetSkin()) return skin->GetFont(m_category);
    static const auto fallback = std::make_shared<const FontCache>(SkinFontInfo::Default());
    return fallback;
}

platform::Size CUGWndTitle::GetMinSize() {
    const std::shared_ptr<const FontCache> font = GetFont();
    platform::Size size = font->Font().GetTextExtent(m_text);
    size.cy = std::max(size.cy, font->Font().Height());
    // A blank title still gets a width of 6. With 16-pixel small icons, a 50-pixel text with an
    // icon measures 66 and a blank one 22.
    size.cx = std::max(size.cx, 6);
    if (ShownIcon() != 0) size.cx += platform::GetSystemMetrics(platform::SM_CXSMICON);
    return size;
}

void CUGWndTitle::Paint(platform::Canvas& dc) {
    const platform::Rect client = GetClientRect();
    if (!m_transparent_centred && m_own_colours) dc.FillSolidRect(client, m_back_colour);

    SkinFontScope scope(GetSkin(), dc, m_category, platform::TA_LEFT | platform::TA_TOP);
    // Comes after the font scope is set up, so the caption colour wins over one the scope may have
    // chosen.
    if (m_own_colours) dc.SetTextColor(m_text_colour);
    platform::Rect text_rect = client;
    const unsigned format = (m_transparent_centred ? platform::DT_CENTER : platform::DT_LEFT) | platform::DT_SINGLELINE |
                            platform::DT_NOPREFIX | platform::DT_VCENTER;
    dc.DrawText(m_text, text_rect, format);
    // The font is put back before the base class paints, so the title's font does not carry over
    // into that drawing.
    scope.Restore();

    // Id 0 gives a null picture and draws nothing. The icon is drawn after the text, so it covers
    // the end of a name too long for the label.
    if (const platform::Picture* icon = GetModuleIcon(ShownIcon())) {
        const int width = platform::GetSystemMetrics(platform::SM_CXSMICON);
        dc.DrawPicture(*icon, client.right - width, 0, platform::PictureMode::Alpha);
    }
    CPaintObject::Paint(dc);
}

}  // namespace kv
