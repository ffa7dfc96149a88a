// The canvas's text: TextOut, GetTextExtent and DrawText.
#include <cairo.h>
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/canvas/windows_1252.h"

namespace kv::platform {

namespace {

std::string_view CutAtNul(std::string_view s) {
    const size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A line of DrawText: its text and the byte of its underlined character
// (-1: none).
struct TextLine {
    std::string text;
    int underline = -1;
};

// Removes the "&" marks: "&&" stays one "&", "&x" underlines x.
std::string StripPrefixes(std::string_view in, int& underline) {
    std::string out;
    underline = -1;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '&' && i + 1 < in.size()) {
            ++i;
            if (in[i] != '&') underline = static_cast<int>(out.size());
        }
        out.push_back(in[i]);
    }
    return out;
}

}  // namespace

Size Canvas::GetTextExtent(std::string_view bytes) const {
    if (m_state.font == nullptr) return Size{};
    return m_state.font->GetTextExtent(bytes);
}

void Canvas::TextOut(int x, int y, std::string_view bytes) { TextOutUtf8(x, y, Windows1252ToUtf8(CutAtNul(bytes))); }

void Canvas::TextOutUtf8(int x, int y, std::string_view utf8) {
    const Font* font = m_state.font;
    if (font == nullptr) return;
    const std::string text(CutAtNul(utf8));
    // Left-aligned text needs no measuring here.
    switch (m_state.text_align & TA_CENTER) {
        case TA_CENTER: x -= font->GetTextExtentUtf8(text).cx / 2; break;
        case TA_RIGHT: x -= font->GetTextExtentUtf8(text).cx; break;
        default: break;
    }
    switch (m_state.text_align & TA_BASELINE) {
        case TA_BASELINE: y -= font->Ascent(); break;
        case TA_BOTTOM: y -= font->Height(); break;
        default: break;
    }
    DrawLineUtf8(x, y, text, -1);
}

// One line with its top-left corner at logical (x, y): the background in
// OPAQUE mode, the glyphs, the underline of one character, and the record.
void Canvas::DrawLineUtf8(int x, int y, const std::string& utf8, int underline_byte) {
    const Font* font = m_state.font;
    const Point d = LogicalToDevice(Point{x, y});
    if (m_state.bk_mode == OPAQUE) {
        FillSolidRect(Rect{x, y, x + font->GetTextExtentUtf8(utf8).cx, y + font->Height()}, m_state.bk_colour);
    }
    if (utf8.empty()) return;
    const COLORREF c = m_state.text_colour;
    GlyphCache* kept = font->Glyphs();
    if (kept == nullptr || !DrawKeptGlyphs(*kept, Point{d.x, d.y + font->Ascent()}, utf8, c)) {
        PrepareCairo();
        cairo_set_scaled_font(m_cr, font->ScaledFont());
        cairo_set_source_rgb(m_cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
        cairo_move_to(m_cr, d.x, d.y + font->Ascent());
        cairo_show_text(m_cr, utf8.c_str());
        cairo_new_path(m_cr);
    }
    if (underline_byte >= 0 && static_cast<size_t>(underline_byte) < utf8.size()) {
        // The marked character: one UTF-8 sequence.
        size_t end = static_cast<size_t>(underline_byte) + 1;
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
        const int from = font->GetTextExtentUtf8(utf8.substr(0, static_cast<size_t>(underline_byte))).cx;
        const int to = font->GetTextExtentUtf8(utf8.substr(0, end)).cx;
        const int under = y + font->Ascent() + 1;
        FillSolidRect(Rect{x + from, under, x + std::max(to, from + 1), under + 1}, c);
    }
    if (!m_record_texts) return;
    DrawnText record;
    record.text = utf8;
    record.position = d;
    record.face = font->Face();
    record.family = font->Family();
    record.pixel_size = font->PixelSize();
    record.colour = c;
    if (m_drawn.size() >= kMaxDrawnTexts) m_drawn.pop_front();
    m_drawn.push_back(std::move(record));
}

void Canvas::AddDrawnTexts(const std::deque<DrawnText>& texts, Point at) {
    if (!m_record_texts) return;
    const Point d = LogicalToDevice(at);
    for (const DrawnText& text : texts) {
        if (m_drawn.size() >= kMaxDrawnTexts) m_drawn.pop_front();
        m_drawn.push_back(text);
        m_drawn.back().position = Point{SaturateToInt(int64_t{text.position.x} + d.x),
                                        SaturateToInt(int64_t{text.position.y} + d.y)};
    }
}

namespace {

// The next code point of valid UTF-8 at `at` (which moves past it); false
// for a malformed sequence.
bool NextCodePoint(std::string_view s, size_t& at, char32_t& out) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = byte(at);
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
        c = b;
    } else if (b >= 0xC2 && b < 0xE0) {
        extra = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b < 0xF0) {
        extra = 2;
        c = b & 0x0F;
    } else if (b >= 0xF0 && b < 0xF5) {
        extra = 3;
        c = b & 0x07;
    } else {
        return false;
    }
    if (extra > 0 && at + static_cast<size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char t = byte(at + static_cast<size_t>(k));
        if ((t & 0xC0) != 0x80) return false;
        c = (c << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c < 0xE000))
        return false;
    at += static_cast<size_t>(extra) + 1;
    out = c;
    return true;
}

// The source pixel over n pixels through their coverages: per channel
// source x m + pixel x (255 - m), each product rounded to 8 bits as
// x / 255 with (t + t / 256) / 256, t = x + 128, and the sum saturated:
// the compositor's arithmetic, so the pixels equal cairo's. Four pixels at a
// time with SSE2 (every x86-64 processor has it).
void BlendSpan(uint32_t* row, const uint8_t* cover, int n, uint32_t source) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i by257 = _mm_set1_epi16(0x0101);
    const __m128i full = _mm_set1_epi16(0xFF);
    const __m128i src = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(source)), zero);
    const auto scale = [&](__m128i a, __m128i b) {
        return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(a, b), half), by257);
    };
    const auto four_pixels = [&](uint32_t* at, int32_t four) {
        __m128i m = _mm_cvtsi32_si128(four);
        m = _mm_unpacklo_epi8(m, m);
        m = _mm_unpacklo_epi16(m, m);  // each coverage for its pixel's four channels
        const __m128i m_lo = _mm_unpacklo_epi8(m, zero);
        const __m128i m_hi = _mm_unpackhi_epi8(m, zero);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i d_lo = scale(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, m_lo));
        const __m128i d_hi = scale(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, m_hi));
        const __m128i s = _mm_packus_epi16(scale(src, m_lo), scale(src, m_hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_adds_epu8(s, _mm_packus_epi16(d_lo, d_hi)));
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        int32_t four;
        std::memcpy(&four, cover + i, sizeof four);
        if (four != 0) four_pixels(row + i, four);
    }
    if (i < n) {
        // The last one to three pixels, padded with pixels of no coverage
        // (which come out unchanged).
        uint32_t tail[4] = {};
        uint8_t tail_cover[4] = {};
        const int rest = n - i;
        std::memcpy(tail, row + i, sizeof(uint32_t) * static_cast<size_t>(rest));
        std::memcpy(tail_cover, cover + i, static_cast<size_t>(rest));
        int32_t four;
        std::memcpy(&four, tail_cover, sizeof four);
        if (four != 0) {
            four_pixels(tail, four);
            std::memcpy(row + i, tail, sizeof(uint32_t) * static_cast<size_t>(rest));
        }
    }
}

}  // namespace

bool Canvas::DrawKeptGlyphs(GlyphCache& glyphs, Point pen, std::string_view utf8, COLORREF colour) {
    const cairo_format_t format = cairo_image_surface_get_format(m_target->Surface());
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    // Far-off pens are left to cairo: the pixel arithmetic below stays in range.
    constexpr int kFar = 1 << 28;
    if (pen.x < -kFar || pen.x > kFar || pen.y < -kFar || pen.y > kFar) return false;

    // Place the glyphs: the pen moves by each advance; cairo rounds the pen
    // to the nearest pixel, halves up. Like cairo, note whether a glyph's
    // ink box meets the box of those before it.
    m_placed.clear();
    double x = pen.x;
    Rect box;
    bool overlap = false;
    int64_t ink_left = INT64_MAX, ink_top = INT64_MAX, ink_right = INT64_MIN, ink_bottom = INT64_MIN;
    for (size_t at = 0; at < utf8.size();) {
        char32_t c = 0;
        if (!NextCodePoint(utf8, at, c)) return false;
        const GlyphCache::Glyph* g = glyphs.Find(c);
        if (g == nullptr || std::fabs(x) > kFar) return false;
        const int px = static_cast<int>(std::floor(x + 0.5));
        x += g->advance;
        const int64_t l = int64_t{px} * 256 + g->ink[0], t = int64_t{pen.y} * 256 + g->ink[1];
        const int64_t r = int64_t{px} * 256 + g->ink[2], b = int64_t{pen.y} * 256 + g->ink[3];
        if (!overlap && l != r && t != b)
            overlap = r > ink_left && l < ink_right && b > ink_top && t < ink_bottom;
        ink_left = std::min(ink_left, l);
        ink_top = std::min(ink_top, t);
        ink_right = std::max(ink_right, r);
        ink_bottom = std::max(ink_bottom, b);
        if (g->width == 0) continue;
        const PlacedGlyph placed{g, px + g->left, pen.y + g->top};
        m_placed.push_back(placed);
        box = box.Union(Rect{placed.x, placed.y, placed.x + g->width, placed.y + g->height});
    }
    box = box.Intersect(ClipBoxDevice()).Intersect(Rect{0, 0, Width(), Height()});
    if (box.IsEmpty()) return true;

    const uint32_t source = PixelFromColour(colour);
    uint32_t* const pixels = m_target->Row(0);
    const ptrdiff_t stride = m_target->StrideWords();

    // The line's coverage: the glyphs' coverages added up (saturating).
    // cairo composites a line through such a sum when the glyphs' ink
    // boxes overlap, and otherwise one glyph after the other. The two
    // differ only where the images of two glyphs share a pixel.
    const int bw = box.Width();
    const int bh = box.Height();
    // 16 spare bytes: a glyph row is added 16 bytes at a time.
    m_line_coverage.assign(static_cast<size_t>(bw) * static_cast<size_t>(bh) + 16, 0);
    bool shared_pixel = false;
    const __m128i zero = _mm_setzero_si128();
    for (const PlacedGlyph& p : m_placed) {
        const GlyphCache::Glyph& g = *p.glyph;
        const Rect r = Rect{p.x, p.y, p.x + g.width, p.y + g.height}.Intersect(box);
        // A glyph whole across: its padded rows go in 16 bytes at a time (the
        // padding adds nothing); a glyph cut at the sides, byte by byte.
        const bool whole_rows = r.left == p.x && r.right == p.x + g.width;
        for (int y = r.top; y < r.bottom; ++y) {
            const uint8_t* from = g.coverage.data() + static_cast<ptrdiff_t>(y - p.y) * g.stride + (r.left - p.x);
            uint8_t* to = m_line_coverage.data() + static_cast<ptrdiff_t>(y - box.top) * bw + (r.left - box.left);
            if (whole_rows) {
                for (int i = 0; i < g.width; i += 16) {
                    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
                    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero));
                    shared_pixel = shared_pixel || _mm_movemask_epi8(blank) != 0xFFFF;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_adds_epu8(a, b));
                }
                continue;
            }
            for (int i = 0; i < r.Width(); ++i) {
                shared_pixel = shared_pixel || (to[i] != 0 && from[i] != 0);
                to[i] = static_cast<uint8_t>(std::min(255, to[i] + from[i]));
            }
        }
    }

    if (!overlap && shared_pixel) {
        // One glyph after the other.
        for (const Rect& clip : DrawClip()) {
            const Rect visible = clip.Intersect(box);
            if (visible.IsEmpty()) continue;
            for (const PlacedGlyph& p : m_placed) {
                const GlyphCache::Glyph& g = *p.glyph;
                const Rect r = Rect{p.x, p.y, p.x + g.width, p.y + g.height}.Intersect(visible);
                for (int y = r.top; y < r.bottom; ++y) {
                    const uint8_t* cover = g.coverage.data() + static_cast<ptrdiff_t>(y - p.y) * g.stride + (r.left - p.x);
                    BlendSpan(pixels + y * stride + r.left, cover, r.Width(), source);
                }
            }
            MarkDirty(visible);
        }
        return true;
    }

    for (const Rect& clip : DrawClip()) {
        const Rect r = clip.Intersect(box);
        if (r.IsEmpty()) continue;
        for (int y = r.top; y < r.bottom; ++y) {
            const uint8_t* cover = m_line_coverage.data() + static_cast<ptrdiff_t>(y - box.top) * bw + (r.left - box.left);
            BlendSpan(pixels + y * stride + r.left, cover, r.Width(), source);
        }
        MarkDirty(r);
    }
    return true;
}

int Canvas::DrawText(std::string_view bytes, Rect& r, unsigned format) {
    return DrawTextLines(Windows1252ToUtf8(CutAtNul(bytes)), r, format);
}

int Canvas::DrawTextUtf8(std::string_view utf8, Rect& r, unsigned format) {
    return DrawTextLines(CutAtNul(utf8), r, format);
}

int Canvas::DrawTextLines(std::string_view utf8, Rect& r, unsigned format) {
    const Font* font = m_state.font;
    if (font == nullptr) return 0;
    // Far-out edges are pulled in, so that the arithmetic below cannot
    // overflow (no image is that large).
    constexpr int kFar = 1 << 30;
    Rect rc{std::clamp(r.left, -kFar, kFar), std::clamp(r.top, -kFar, kFar), std::clamp(r.right, -kFar, kFar),
            std::clamp(r.bottom, -kFar, kFar)};
    const bool single = (format & DT_SINGLELINE) != 0;

    // Paragraphs: the text between line feeds (a carriage return before a
    // line feed belongs to the break); one paragraph on a single line.
    std::vector<std::string> paragraphs;
    if (single) {
        std::string one;
        for (char c : utf8) {
            if (c == '\n') {
                one.push_back(' ');
            } else if (c != '\r') {
                one.push_back(c);
            }
        }
        paragraphs.push_back(std::move(one));
    } else {
        size_t start = 0;
        while (true) {
            const size_t nl = utf8.find('\n', start);
            std::string_view p = utf8.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
            if (!p.empty() && p.back() == '\r') p.remove_suffix(1);
            paragraphs.emplace_back(p);
            if (nl == std::string_view::npos) break;
            start = nl + 1;
        }
    }

    const int limit = rc.Width();
    auto measure = [&](std::string_view s) { return font->GetTextExtentUtf8(s).cx; };
    std::vector<TextLine> lines;
    for (const std::string& raw : paragraphs) {
        int underline = -1;
        const std::string text = (format & DT_NOPREFIX) ? raw : StripPrefixes(raw, underline);
        if (!(format & DT_WORDBREAK) || single) {
            lines.push_back(TextLine{text, underline});
            continue;
        }
        // Greedy breaking at blanks: a line takes words while they fit; a
        // word wider than the rectangle keeps a line of its own. The blanks
        // at a break are dropped.
        size_t pos = 0;
        bool first_line = true;
        while (first_line || pos < text.size()) {
            size_t line_end = pos;
            size_t i = pos;
            bool any = false;
            while (i < text.size()) {
                size_t word_start = i;
                while (word_start < text.size() && IsBlank(text[word_start])) ++word_start;
                size_t word_end = word_start;
                while (word_end < text.size() && !IsBlank(text[word_end])) ++word_end;
                if (word_end == word_start) break;  // only blanks are left
                if (any && measure(std::string_view(text).substr(pos, word_end - pos)) > limit) break;
                line_end = word_end;
                any = true;
                i = word_end;
            }
            if (!any) line_end = text.size();  // an empty or blank paragraph
            TextLine line{text.substr(pos, line_end - pos), -1};
            if (underline >= static_cast<int>(pos) && underline < static_cast<int>(line_end)) {
                line.underline = underline - static_cast<int>(pos);
            }
            lines.push_back(std::move(line));
            pos = line_end;
            while (pos < text.size() && IsBlank(text[pos])) ++pos;
            first_line = false;
        }
    }

    const int line_height = font->Height();
    const int total = line_height * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const TextLine& l : lines) widest = std::max(widest, measure(l.text));
        rc.right = rc.left + widest;
        rc.bottom = rc.top + total;
        r = rc;
        return total;
    }

    int y = rc.top;
    if (single && (format & DT_VCENTER)) {
        y = rc.top + (rc.Height() - line_height) / 2;
    } else if (single && (format & DT_BOTTOM)) {
        y = rc.bottom - line_height;
    }
    const int top = y;
    int saved = 0;
    if (!(format & DT_NOCLIP)) {
        saved = SaveDC();
        IntersectClipRect(rc);
    }
    for (const TextLine& l : lines) {
        const int w = measure(l.text);
        int x = rc.left;
        if (format & DT_CENTER) {
            x = rc.left + (limit - w) / 2;
        } else if (format & DT_RIGHT) {
            x = rc.right - w;
        }
        DrawLineUtf8(x, y, l.text, l.underline);
        y += line_height;
    }
    if (saved != 0) RestoreDC(saved);
    return top - rc.top + total;
}

}  // namespace kv::platform
