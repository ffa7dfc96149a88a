/*
 * Creates a platform font for one face and size and measures its characters once, in the
 * constructor, so that later callers just read stored numbers.
 */
#include "gui/skins/font_cache.h"

#include <algorithm>

#include "gui/skins/skin_font_info.h"

namespace kv {

namespace {

// Sizes beyond this (a damaged file) make a font of this size.
constexpr int kMaxFontPixels = 1000;

std::string CreatedFace(const std::string& face) {
    if (face == "serif") return "Times New Roman";
    if (face == "sans-serif") return "Arial";
    if (face == "cursive") return "Zapf-Chancery";
    if (face == "fantasy") return "Western";
    if (face == "monospace") return "Courier New";
    return face.substr(0, 31);
}

}  // namespace

// The face and size are kept as requested, while the font gets the replaced face and the limited
// size: a request for 5000 still reports 5000 but is drawn at 1000.
FontCache::FontCache(const SkinFontInfo& info)
    : m_face(info.m_face), m_size(info.m_size), m_font(CreatedFace(info.m_face), std::clamp(info.m_size, 1, kMaxFontPixels)) {
    const platform::Size s = m_font.CharSize();
    m_char_width = s.cx;
    m_char_height = s.cy;
}

}  // namespace kv
