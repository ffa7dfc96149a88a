#pragma once
// Selects a skin's font category into a canvas for one drawing step: the
// font, the text alignment the caller gives, the category's colour and a
// transparent background. Restore puts back the background mode, text
// colour, alignment and font, in that order; the destructor does nothing
// (callers restore before the scope ends).
//
// Threads: the canvas's (GUI) thread.
#include <memory>
#include <string_view>

#include "platform/canvas/colour.h"

namespace kv {

namespace platform {
class Canvas;
class Font;
}  // namespace platform
class FontCache;
class SkinInfo;

class SkinFontScope {
public:
    // A null skin uses the default category.
    SkinFontScope(SkinInfo* skin, platform::Canvas& dc, std::string_view category, unsigned text_align);
    void Restore();

    // The font selected (kept alive while the scope lives).
    const FontCache& Font() const { return *m_font; }

private:
    platform::Canvas& m_dc;
    std::shared_ptr<const FontCache> m_font;
    const platform::Font* m_old_font = nullptr;
    unsigned m_old_align = 0;
    platform::COLORREF m_old_colour = 0;
    int m_old_bk_mode = 0;
};

}  // namespace kv
