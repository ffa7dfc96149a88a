/*
 * Applies a category's text state to a canvas and keeps the previous state, which each setter
 * returns, so that Restore can undo it.
 */
#include "gui/skins/skin_font_scope.h"

#include "gui/skins/font_cache.h"
#include "gui/skins/skin_font_info.h"
#include "gui/skins/skin_info.h"
#include "gui/skins/skin_list.h"
#include "platform/canvas/canvas.h"

namespace kv {

SkinFontScope::SkinFontScope(SkinInfo* skin, platform::Canvas& dc, std::string_view category, unsigned text_align)
    : m_dc(dc) {
    const SkinFontInfo& info = skin ? skin->GetFontInfo(category) : SkinFontInfo::Default();
    m_font = skin ? skin->GetFont(category) : SkinList::Library().GetFont(info);
    m_old_font = dc.SelectFont(&m_font->Font());
    m_old_align = dc.SetTextAlign(text_align);
    // Keeps the three colour bytes; a number in global.txt can set the top byte as well, for
    // instance #FF0000FF becomes 0x0000FF.
    m_old_colour = dc.SetTextColor(info.m_colour & 0xFFFFFF);
    m_old_bk_mode = dc.SetBkMode(platform::TRANSPARENT);
}

void SkinFontScope::Restore() {
    m_dc.SetBkMode(m_old_bk_mode);
    m_dc.SetTextColor(m_old_colour);
    m_dc.SetTextAlign(m_old_align);
    m_dc.SelectFont(m_old_font);
}

}  // namespace kv
