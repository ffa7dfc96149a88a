/*
 * Turns code points into small 8-bit coverage images by drawing each one through cairo once and
 * keeping the result. Find looks in an array for code points below 256 and in a hash map for the
 * rest, and calls Render on a miss. Render encodes the code point as UTF-8, lets cairo map and
 * measure it, draws it into a scratch image and keeps only the covered box. Failures are kept as
 * well, with ok false, so a code point that cannot be drawn costs one attempt and then answers
 * null.
 */
#include "platform/canvas/glyph_cache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace kv::platform {

namespace {

// A glyph is rendered with this many blank pixels around its ink box, so
// that anti-aliasing at the box's rounded edges stays inside the image; a
// glyph that still touches the border is left to cairo.
constexpr int kMargin = 3;
// Larger glyphs are left to cairo (no panel draws them).
constexpr int kMaxSide = 1024;

// Returns the number of bytes written, without a terminating zero, or 0 for a value that is not a
// Unicode scalar. For example 0x20AC takes the three-byte branch and gives E2 82 AC.
int EncodeUtf8(char32_t c, char out[4]) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    // Surrogates have to be refused before the next test, which would otherwise encode them as
    // three bytes.
    if (c >= 0xD800 && c < 0xE000) return 0;
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    if (c < 0x110000) {
        out[0] = static_cast<char>(0xF0 | (c >> 18));
        out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (c & 0x3F));
        return 4;
    }
    return 0;
}

}  // namespace

GlyphCache::GlyphCache(cairo_scaled_font_t* font) : m_font(font) {}

// The pointer stays valid as long as the cache: the array never moves, entries are not erased, and
// an unordered_map keeps its elements in place when it rehashes.
const GlyphCache::Glyph* GlyphCache::Find(char32_t code_point) {
    if (code_point < m_latin.size()) {
        // The ready flag is separate from ok, so that a failed render is not tried again.
        if (!m_latin_ready[code_point]) {
            m_latin[code_point] = Render(code_point);
            m_latin_ready[code_point] = true;
        }
        const Glyph& g = m_latin[code_point];
        return g.ok ? &g : nullptr;
    }
    auto it = m_other.find(code_point);
    if (it == m_other.end()) it = m_other.emplace(code_point, Render(code_point)).first;
    return it->second.ok ? &it->second : nullptr;
}

// The result starts with ok false, so each early return below reports failure.
GlyphCache::Glyph GlyphCache::Render(char32_t code_point) const {
    Glyph glyph;
    if (m_font == nullptr || cairo_scaled_font_status(m_font) != CAIRO_STATUS_SUCCESS) return glyph;
    char utf8[4];
    const int length = EncodeUtf8(code_point, utf8);
    if (length == 0) return glyph;
    cairo_glyph_t* mapped = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(m_font, 0, 0, utf8, length, &mapped, &count, nullptr, nullptr, nullptr) !=
        CAIRO_STATUS_SUCCESS)
        return glyph;
    // One code point may map to no glyph or to several; a cache entry holds exactly one image.
    if (count != 1) {
        cairo_glyph_free(mapped);
        return glyph;
    }
    cairo_glyph_t one = mapped[0];
    cairo_glyph_free(mapped);
    one.x = 0;
    one.y = 0;
    cairo_text_extents_t ink{};
    cairo_scaled_font_glyph_extents(m_font, &one, 1, &ink);
    // The extents call can itself put the font into an error state, hence the second status test.
    // The finite and size tests must precede the conversions to int below, which are undefined for
    // NaN or huge values.
    if (cairo_scaled_font_status(m_font) != CAIRO_STATUS_SUCCESS || !std::isfinite(ink.x_advance) ||
        !std::isfinite(ink.x_bearing) || !std::isfinite(ink.y_bearing) || !std::isfinite(ink.width) ||
        !std::isfinite(ink.height) || std::fabs(ink.x_bearing) > kMaxSide || std::fabs(ink.y_bearing) > kMaxSide ||
        ink.width > kMaxSide || ink.height > kMaxSide)
        return glyph;

    // The pen at an integer point (ox, oy) of an alpha image: cairo puts the
    // glyph's coverage there unchanged.
    const int x0 = static_cast<int>(std::floor(ink.x_bearing)) - kMargin;
    const int y0 = static_cast<int>(std::floor(ink.y_bearing)) - kMargin;
    const int x1 = static_cast<int>(std::ceil(ink.x_bearing + ink.width)) + kMargin;
    const int y1 = static_cast<int>(std::ceil(ink.y_bearing + ink.height)) + kMargin;
    // With a bearing of 0.6 and an ink width of 7.2, x0 is 0 - 3 = -3, x1 is 8 + 3 = 11 and w is
    // 14. The margins keep w and h positive even for a blank.
    const int w = x1 - x0;
    const int h = y1 - y0;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return glyph;
    }
    cairo_t* cr = cairo_create(image);
    cairo_set_scaled_font(cr, m_font);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Moves the pen to (-x0, -y0), column 3 in the example above, so the ink box starts just
    // inside the margin.
    one.x = -x0;
    one.y = -y0;
    cairo_show_glyphs(cr, &one, 1);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);

    // The covered box, and whether anything reaches the border.
    int left = w, top = h, right = 0, bottom = 0;
    bool on_border = false;
    // The box is half-open and starts inverted, so right > left holds afterwards only if some
    // pixel was covered.
    for (int y = 0; drawn && y < h; ++y) {
        const unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            if (row[x] == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
            on_border = on_border || x == 0 || y == 0 || x == w - 1 || y == h - 1;
        }
    }
    if (drawn && !on_border) {
        glyph.advance = ink.x_advance;
        // cairo skips blank glyphs' boxes (all zero); rounded to the nearest
        // step, ties to even, as cairo converts.
        const bool blank = ink.width == 0 || ink.height == 0;
        const double edges[4] = {ink.x_bearing, ink.y_bearing, ink.x_bearing + ink.width, ink.y_bearing + ink.height};
        for (int i = 0; i < 4; ++i) glyph.ink[i] = blank ? 0 : static_cast<int32_t>(std::nearbyint(edges[i] * 256.0));
        // A space skips this block and still succeeds, with its advance and an empty image.
        if (right > left) {
            glyph.left = x0 + left;
            glyph.top = y0 + top;
            glyph.width = right - left;
            glyph.height = bottom - top;
            // Rounds up to a multiple of 16: a width of 8 gives 16, a width of 17 gives 32.
            glyph.stride = (glyph.width + 15) & ~15;
            glyph.coverage.assign(static_cast<size_t>(glyph.stride) * static_cast<size_t>(glyph.height), 0);
            for (int y = 0; y < glyph.height; ++y) {
                const unsigned char* row = data + static_cast<ptrdiff_t>(top + y) * stride + left;
                std::copy_n(row, glyph.width, glyph.coverage.begin() + static_cast<ptrdiff_t>(y) * glyph.stride);
            }
        }
        glyph.ok = true;
    }
    cairo_surface_destroy(image);
    return glyph;
}

}  // namespace kv::platform
