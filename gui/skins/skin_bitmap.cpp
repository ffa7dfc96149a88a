/*
 * Holds a picture in one of three pixel forms, or empty, and draws parts of it on a canvas. The
 * loaders read files and end in SetImage, SetPixelWords or SetCoverage, which drop the old
 * contents before they set the new form; a failed load therefore leaves the picture empty. The
 * drawing methods choose by form how a row is written and leave cutting and clipping to
 * ForEachSpan. Pixel words are kept twice, as stored for copying and reordered for blending.
 */
#include "gui/skins/skin_bitmap.h"

#include <cairo.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "gui/skins/bmp_reader.h"
#include "platform/canvas/canvas.h"
#include "platform/messages/message_sink.h"

namespace kv {

namespace {

// The mask file of a picture: the path up to its last "." followed by
// "_mask.bmp".
std::string MaskPathOf(const std::string& path) {
    // CAnimBitmap::LoadDescription builds the same path to see whether a mask exists, so the two
    // rules have to stay alike.
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const std::string stem = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                                 ? path
                                 : path.substr(0, dot);
    return stem + "_mask.bmp";
}

// A source rectangle cut to the picture, the destination moving with it.
struct Part {
    // 64-bit values keep the sums and negations below from overflowing for extreme int arguments.
    int64_t x, y, w, h, sx, sy;
    bool Cut(int width, int height) {
        // With x 5, w 10 and sx -3 the part becomes x 8, w 7, sx 0: the missing columns are left
        // out and the rest stays where it was.
        if (sx < 0) {
            x -= sx;
            w += sx;
            sx = 0;
        }
        if (sy < 0) {
            y -= sy;
            h += sy;
            sy = 0;
        }
        // A source start beyond the picture makes this negative, which the return reports as
        // nothing to draw.
        w = std::min<int64_t>(w, width - sx);
        h = std::min<int64_t>(h, height - sy);
        return w > 0 && h > 0;
    }
};

// The blend of a picture's pixels over destination pixels (cairo's
// 0xAARRGGBB). The picture's pixels are in draw form: the transparency t in
// the top byte, then its premultiplied red, green, blue. Each channel
// becomes the picture's + destination x t / 256, kept in 8 bits, the alpha
// 255 - (255 - destination alpha) x t / 256; t 255 leaves the destination.
inline uint32_t BlendOne(uint32_t q, uint32_t d) {
    const uint32_t t = q >> 24;
    // Needed as a case of its own, because scaling by 255 / 256 would darken the destination: 200
    // x 255 >> 8 is 199.
    if (t == 255) return d;
    // Red and blue are computed together, with a free byte between them. t is at most 254 here, so
    // the product fits 32 bits, and the masks remove what spills from one channel towards the
    // other.
    const uint32_t rb = ((q & 0x00FF00FF) + ((((d & 0x00FF00FF) * t) >> 8) & 0x00FF00FF)) & 0x00FF00FF;
    const uint32_t g = ((q & 0x0000FF00) + ((((d & 0x0000FF00) * t) >> 8) & 0x0000FF00)) & 0x0000FF00;
    // Over an empty destination, alpha 0, t 128 gives 255 - (255 x 128 >> 8) = 128.
    const uint32_t a = 255 - (((255 - (d >> 24)) * t) >> 8);
    return a << 24 | rb | g;
}

void BlendRow(const uint32_t* in, uint32_t* out, int count) {
    int i = 0;
#if defined(__SSE2__)
    // Four pixels at a time in 16-bit lanes, the same arithmetic.
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha_byte = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i low_bytes = _mm_set1_epi16(0x00FF);
    const __m128i opaque_t = _mm_set1_epi32(255);
    for (; i + 4 <= count; i += 4) {
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
        // Destination with its alpha turned into 255 - alpha.
        const __m128i dx = _mm_xor_si128(d, alpha_byte);
        // The copy without its top byte is what gets added, so t itself does not end up in the
        // alpha lane.
        const __m128i qc = _mm_and_si128(q, colour);
        __m128i halves[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i q16 = h ? _mm_unpackhi_epi8(q, zero) : _mm_unpacklo_epi8(q, zero);
            const __m128i qc16 = h ? _mm_unpackhi_epi8(qc, zero) : _mm_unpacklo_epi8(qc, zero);
            const __m128i d16 = h ? _mm_unpackhi_epi8(dx, zero) : _mm_unpacklo_epi8(dx, zero);
            // Copies t, the fourth lane of each pixel, over that pixel's four lanes as the
            // multiplier.
            const __m128i t16 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(q16, 0xFF), 0xFF);
            // The largest product, 255 x 255 = 65025, fits an unsigned 16-bit lane, so the shift
            // must be the logical one.
            const __m128i scaled = _mm_srli_epi16(_mm_mullo_epi16(d16, t16), 8);
            // Cutting to 8 bits before packing gives the same wrap-around as BlendOne; the pack
            // alone would saturate instead.
            halves[h] = _mm_and_si128(_mm_add_epi16(qc16, scaled), low_bytes);
        }
        // Alpha lane: (255 - alpha) x t / 256, turned back by the xor.
        __m128i blended = _mm_xor_si128(_mm_packus_epi16(halves[0], halves[1]), alpha_byte);
        // Pixels with t 255 take the old destination whole, as the early return of BlendOne does.
        const __m128i keep = _mm_cmpeq_epi32(_mm_srli_epi32(q, 24), opaque_t);
        blended = _mm_or_si128(_mm_andnot_si128(keep, blended), _mm_and_si128(keep, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), blended);
    }
#endif
    // Handles the last 0 to 3 pixels, or the whole row where SSE2 is not available. Any change to
    // the arithmetic has to be made in both places.
    for (; i < count; ++i) out[i] = BlendOne(in[i], out[i]);
}

// A stored pixel word in draw form.
inline uint32_t DrawForm(uint32_t p) {
    // The stored word has t in its lowest byte, then red, green and blue upwards: 0x30201005
    // becomes 0x05102030.
    return (p & 0xFF) << 24 | ((p >> 8) & 0xFF) << 16 | ((p >> 16) & 0xFF) << 8 | (p >> 24);
}

inline uint32_t Grey(uint8_t u) { return 0xFF000000u | uint32_t{u} << 16 | uint32_t{u} << 8 | u; }

}  // namespace

CSkinBitmap::CSkinBitmap(std::string name, int load_mode) : m_name(std::move(name)), m_load_mode(load_mode) {}

// Returns to the empty state. The setters call this first, so data of two forms is not held
// together.
void CSkinBitmap::Release() {
    m_form = Form::Empty;
    m_width = m_height = 0;
    m_image = {};
    m_pixels = {};
    m_draw = {};
    m_coverage = {};
}

// Returns true on failure, like the loaders. A missing file is silent, while a file that cannot be
// decoded is reported to the user.
bool CSkinBitmap::ReadPicture(const std::string& path, BmpImage& image) {
    std::string error;
    switch (ReadBmpFile(path, image, error)) {
        case BmpRead::Read: return false;
        case BmpRead::Missing: return true;
        case BmpRead::Bad:
            platform::MessageBox(error, "Error", platform::MsgButtons::Ok, platform::MsgIcon::Information);
            return true;
    }
    return true;
}

bool CSkinBitmap::LoadPlain(const std::string& path) {
    Release();
    BmpImage image;
    if (ReadPicture(path, image)) return true;
    SetImage(image.width, image.height, std::move(image.pixels));
    return false;
}

bool CSkinBitmap::LoadWithMask(const std::string& path, int x, int y) {
    Release();
    BmpImage image;
    if (ReadPicture(path, image)) return true;
    // In this mode the picture's brightness becomes coverage, as the mean of the three channels:
    // (255, 128, 0) gives 383 / 3 = 127. The mask file and the pixel position are not used.
    if (m_load_mode == 2) {
        std::vector<uint8_t> coverage(image.pixels.size());
        for (size_t i = 0; i < coverage.size(); ++i) {
            const uint32_t c = image.pixels[i];
            coverage[i] = static_cast<uint8_t>((((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3);
        }
        SetCoverage(image.width, image.height, std::move(coverage));
        return false;
    }
    BmpImage mask;
    std::string ignored;
    // A mask that is damaged counts as no mask, and its error text is dropped without a message.
    const bool has_mask = ReadBmpFile(MaskPathOf(path), mask, ignored) == BmpRead::Read;
    // The mask wins over the transparent pixel. A position outside the picture gives no key, and
    // the picture is then opaque.
    const bool keyed = !has_mask && x >= 0 && y >= 0 && x < image.width && y < image.height;
    const uint32_t key = keyed ? image.At(x, y) : 0;
    std::vector<uint32_t> words(image.pixels.size());
    for (int row = 0; row < image.height; ++row) {
        for (int col = 0; col < image.width; ++col) {
            const uint32_t c = image.At(col, row);
            uint32_t t = 0;
            // The mask's red byte is the transparency, so white parts of the mask let the
            // destination through and black parts are opaque.
            if (has_mask) {
                // A mask smaller than the picture leaves the rest opaque.
                if (col < mask.width && row < mask.height) t = (mask.At(col, row) >> 16) & 0xFF;
            } else if (keyed) {
                t = c == key ? 255 : 0;
            }
            words[static_cast<size_t>(row) * image.width + col] = SkinPixelWord(c, t);
        }
    }
    SetPixelWords(image.width, image.height, std::move(words));
    return false;
}

void CSkinBitmap::SetImage(int width, int height, std::vector<uint32_t> rgb) {
    Release();
    // Sizes that do not match the data leave the picture empty; the drawing code can then index by
    // width and height without further checks.
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height) return;
    // The opaque alpha byte is stored now so that CopyPart can move whole rows unchanged.
    for (uint32_t& c : rgb) c |= 0xFF000000u;
    m_width = width;
    m_height = height;
    m_image = std::move(rgb);
    m_form = Form::Image;
}

void CSkinBitmap::SetPixelWords(int width, int height, std::vector<uint32_t> words) {
    Release();
    if (width <= 0 || height <= 0 || words.size() != static_cast<size_t>(width) * height) return;
    m_width = width;
    m_height = height;
    m_pixels = std::move(words);
    m_draw.resize(m_pixels.size());
    // Prepared once here, so that drawing does not have to reorder the bytes on each call.
    for (size_t i = 0; i < m_pixels.size(); ++i) m_draw[i] = DrawForm(m_pixels[i]);
    m_form = Form::Pixels;
}

void CSkinBitmap::SetCoverage(int width, int height, std::vector<uint8_t> coverage) {
    Release();
    if (width <= 0 || height <= 0 || coverage.size() != static_cast<size_t>(width) * height) return;
    m_width = width;
    m_height = height;
    m_coverage = std::move(coverage);
    m_form = Form::Coverage;
}

// Turns pixel words into an opaque image; the transparency is lost and the colours stay as the
// words hold them. Other forms are left alone.
void CSkinBitmap::BuildFromPixels() {
    if (m_form != Form::Pixels) return;
    std::vector<uint32_t> rgb(m_pixels.size());
    for (size_t i = 0; i < rgb.size(); ++i) {
        const uint32_t p = m_pixels[i];
        rgb[i] = ((p >> 8) & 0xFF) << 16 | ((p >> 16) & 0xFF) << 8 | (p >> 24);
    }
    // The result is a separate vector and the sides are passed by value, since SetImage releases
    // the members before it uses its arguments.
    SetImage(m_width, m_height, std::move(rgb));
}

// Calls fn(destination row, source index, count) for every visible run of
// the part, after cutting it to the picture and the clip region.
template <class Fn>
void CSkinBitmap::ForEachSpan(platform::Canvas& dc, int x, int y, int w, int h, int sx, int sy, Fn fn) const {
    Part part{x, y, w, h, sx, sy};
    if (!part.Cut(m_width, m_height)) return;
    const platform::Point origin = dc.GetViewportOrg();
    // Moves the part from canvas coordinates to those of the target, in which the clip rectangles
    // are compared.
    const int64_t dx = part.x + origin.x;
    const int64_t dy = part.y + origin.y;
    platform::Picture& target = dc.Target();
    if (target.IsNull()) return;
    for (const platform::Rect& clip : dc.ClipRects()) {
        // Each clip rectangle is handled separately. A pixel lying in two of them would be visited
        // twice, which matters to callers that blend.
        const int64_t left = std::max<int64_t>(dx, clip.left);
        const int64_t top = std::max<int64_t>(dy, clip.top);
        const int64_t right = std::min<int64_t>(dx + part.w, clip.right);
        const int64_t bottom = std::min<int64_t>(dy + part.h, clip.bottom);
        if (left >= right || top >= bottom) continue;
        const int count = static_cast<int>(right - left);
        for (int64_t row = top; row < bottom; ++row) {
            const int64_t src_y = part.sy + (row - dy);
            // What the clip removes on the left is skipped in the source as well: with dx -4, a
            // clip starting at 0 and sx 10, reading starts at column 14.
            const int64_t src_x = part.sx + (left - dx);
            fn(target.Row(static_cast<int>(row)) + left, static_cast<size_t>(src_y * m_width + src_x), count);
        }
        // The rows were written directly in memory, and cairo has to be told so before it uses the
        // surface again.
        cairo_surface_mark_dirty_rectangle(target.Surface(), static_cast<int>(left), static_cast<int>(top), count,
                                           static_cast<int>(bottom - top));
    }
}

void CSkinBitmap::DrawPart(platform::Canvas& dc, int x, int y, int w, int h, int sx, int sy) const {
    switch (m_form) {
        case Form::Empty:
            // The exchange returns the earlier value, so the message appears once per picture and
            // not at each repaint.
            if (!m_told_empty.exchange(true)) platform::MessageBox("ERROR: trying to draw non initialised bmp");
            return;
        case Form::Image:
        // These forms have no transparency to blend: an image is copied, and coverage without a
        // colour shows as grey.
        case Form::Coverage: CopyPart(dc, x, y, w, h, sx, sy); return;
        case Form::Pixels: break;
    }
    const uint32_t* draw = m_draw.data();
    ForEachSpan(dc, x, y, w, h, sx, sy,
                [draw](uint32_t* out, size_t src, int count) { BlendRow(draw + src, out, count); });
}

void CSkinBitmap::DrawPartTinted(platform::Canvas& dc, int x, int y, int w, int h, int sx, int sy,
                                 platform::COLORREF colour) const {
    // Only coverage can take a colour; the other forms are drawn as usual and the colour is
    // ignored.
    if (m_form != Form::Coverage) {
        DrawPart(dc, x, y, w, h, sx, sy);
        return;
    }
    const uint32_t cr = platform::RedOf(colour), cg = platform::GreenOf(colour), cb = platform::BlueOf(colour);
    const uint8_t* coverage = m_coverage.data();
    ForEachSpan(dc, x, y, w, h, sx, sy, [=](uint32_t* out, size_t src, int count) {
        const uint8_t* in = coverage + src;
        for (int i = 0; i < count; ++i) {
            const uint32_t u = in[i];
            // Full coverage is written directly, because the formula would fall short over black:
            // 255 x 255 >> 8 is 254. It also makes the pixel opaque, while partial coverage keeps
            // the destination's alpha.
            if (u == 255) {
                out[i] = 0xFF000000u | cr << 16 | cg << 8 | cb;
            } else if (u != 0) {
                const uint32_t d = out[i];
                // With coverage 128, a tint of 200 over 100 gives (25600 + 12800) >> 8 = 150.
                const uint32_t r = (u * cr + (256 - u) * ((d >> 16) & 0xFF)) >> 8;
                const uint32_t g = (u * cg + (256 - u) * ((d >> 8) & 0xFF)) >> 8;
                const uint32_t b = (u * cb + (256 - u) * (d & 0xFF)) >> 8;
                out[i] = (d & 0xFF000000u) | r << 16 | g << 8 | b;
            }
        }
    });
}

void CSkinBitmap::CopyPart(platform::Canvas& dc, int x, int y, int w, int h, int sx, int sy) const {
    switch (m_form) {
        // DrawPart gives the message for an empty picture. It sends only images and coverage back
        // here, so the two methods do not call each other endlessly.
        case Form::Empty: DrawPart(dc, x, y, w, h, sx, sy); return;
        case Form::Image: {
            const uint32_t* image = m_image.data();
            ForEachSpan(dc, x, y, w, h, sx, sy, [image](uint32_t* out, size_t src, int count) {
                std::memcpy(out, image + src, static_cast<size_t>(count) * sizeof(uint32_t));
            });
            return;
        }
        case Form::Pixels: {
            const uint32_t* words = m_pixels.data();
            ForEachSpan(dc, x, y, w, h, sx, sy, [words](uint32_t* out, size_t src, int count) {
                for (int i = 0; i < count; ++i) {
                    const uint32_t p = words[src + i];
                    // Reorders the stored word and ignores its transparency: 0x30201005 is written
                    // as 0xFF102030.
                    out[i] = 0xFF000000u | (p & 0xFF00) << 8 | (p >> 8 & 0xFF00) | p >> 24;
                }
            });
            return;
        }
        case Form::Coverage: {
            const uint8_t* coverage = m_coverage.data();
            ForEachSpan(dc, x, y, w, h, sx, sy, [coverage](uint32_t* out, size_t src, int count) {
                for (int i = 0; i < count; ++i) out[i] = Grey(coverage[src + i]);
            });
            return;
        }
    }
}

}  // namespace kv
