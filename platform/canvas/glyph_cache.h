#pragma once
// The glyph images of one scaled font, each rendered once by cairo and kept,
// so that a canvas can composite a line of text itself instead of asking
// cairo to look every character up again (a terminal redrawing seven lines
// at the idle rate spends most of its time in that lookup).
//
// A glyph's image is exactly the coverage cairo composites for it: it is
// rendered through cairo with the same scaled font, at an integer pen
// position, into an 8-bit alpha image. cairo puts a glyph at its pen
// position rounded to the nearest pixel (halves up), so drawing the kept
// image at that rounded position gives the same pixels.
//
// Threads: the font's thread (the GUI thread), as the font itself.
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace kv::platform {

class GlyphCache {
public:
    struct Glyph {
        double advance = 0.0;  // pen advance in pixels (hint metrics off: fractional)
        // The image's top-left corner relative to the pen on the baseline,
        // and its size; an empty image for a blank.
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        // Rows top to bottom, each `stride` bytes (a multiple of 16, the
        // bytes past `width` zero), so that a row can be added 16 bytes at
        // a time.
        int stride = 0;
        std::vector<uint8_t> coverage;
        // The ink box from the pen, in cairo's 1/256 pixel steps (left, top,
        // right, bottom): cairo tests these boxes to choose how a line's
        // glyphs are combined.
        int32_t ink[4] = {0, 0, 0, 0};
        bool ok = false;  // false: cairo could not render it
    };

    // The font stays the caller's; it must outlive the cache.
    explicit GlyphCache(cairo_scaled_font_t* font);
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // The glyph of a Unicode code point, rendered on first use; null when
    // cairo cannot map or render it (the caller then lets cairo draw).
    const Glyph* Find(char32_t code_point);

private:
    Glyph Render(char32_t code_point) const;

    cairo_scaled_font_t* m_font;
    // Latin-1 (what stored Windows-1252 texts mostly are) by index; the
    // rest by lookup.
    std::array<Glyph, 256> m_latin{};
    std::array<bool, 256> m_latin_ready{};
    std::unordered_map<char32_t, Glyph> m_other;
};

}  // namespace kv::platform
