/*
 * Turns a requested face name into an installed family and builds from it the cairo scaled font
 * that measuring and drawing share. The constructor resolves the family through fontconfig,
 * creates the scaled font and derives the line metrics from it once. Measuring cuts the text at
 * its first NUL, brings it to UTF-8 if needed and asks cairo for the advance. The glyph cache is
 * optional, is built on the same scaled font and must go before it.
 */
#include "platform/canvas/font.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "platform/canvas/glyph_cache.h"
#include "platform/canvas/windows_1252.h"

namespace kv::platform {

namespace {

// Both strings must end together, so "times" equals "Times" but not "Times New Roman". The casts
// matter because tolower is undefined for negative char values.
bool EqualNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

constexpr const char* kSerifFaces[] = {"serif", "Times New Roman", "Times", "Roman", "Georgia"};
constexpr const char* kMonoFaces[] = {"monospace", "Courier New", "Courier", "Fixedsys", "Terminal",
                                      "Lucida Console", "Consolas"};

// Cut at the first NUL byte: stored texts are C strings.
std::string_view UpToNul(std::string_view s) {
    const size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

}  // namespace

bool Font::IsFamilyInstalled(const std::string& family) {
    if (family.empty()) return false;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // The argument list is variadic and needs a real null pointer as its end mark, hence the cast.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
    FcFontSet* set = objects != nullptr ? FcFontList(nullptr, pattern, objects) : nullptr;
    const bool found = set != nullptr && set->nfont > 0;
    if (set != nullptr) FcFontSetDestroy(set);
    if (objects != nullptr) FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

std::vector<std::string> Font::InstalledFamilies() {
    // Font files of one family (regular, bold) repeat its name; the set drops the repeats and
    // sorts.
    std::set<std::string> names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
    FcFontSet* set = (pattern != nullptr && objects != nullptr) ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (set != nullptr) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* name = nullptr;
            // One font can carry several family names, so the index runs until a lookup fails. The
            // strings belong to the pattern and are copied before the set is destroyed.
            for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n) {
                names.insert(reinterpret_cast<const char*>(name));
            }
        }
        FcFontSetDestroy(set);
    }
    if (objects != nullptr) FcObjectSetDestroy(objects);
    if (pattern != nullptr) FcPatternDestroy(pattern);
    return std::vector<std::string>(names.begin(), names.end());
}

// An installed face wins over the tables. Otherwise "Courier" becomes "DejaVu Sans Mono" if that
// is installed; the last fallback is returned without a check.
std::string Font::ResolveFamily(const std::string& face) {
    if (IsFamilyInstalled(face)) return face;
    const char* wanted = "DejaVu Sans";
    for (const char* f : kSerifFaces) {
        if (EqualNoCase(face, f)) wanted = "DejaVu Serif";
    }
    for (const char* f : kMonoFaces) {
        if (EqualNoCase(face, f)) wanted = "DejaVu Sans Mono";
    }
    if (IsFamilyInstalled(wanted)) return wanted;
    return "DejaVu Sans";
}

Font::Font(std::string face, int pixel_size, int weight, bool italic)
    : m_face(std::move(face)),
      m_family(ResolveFamily(m_face)),
      m_pixel_size(std::max(pixel_size, 1)),
      m_weight(weight),
      m_italic(italic) {
    cairo_font_face_t* cface =
        cairo_toy_font_face_create(m_family.c_str(), italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                   weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t font_matrix;
    cairo_matrix_init_scale(&font_matrix, m_pixel_size, m_pixel_size);
    cairo_matrix_t ctm;
    cairo_matrix_init_identity(&ctm);
    // Fixed options: the same glyph shapes and advances on every machine
    // with the same font files, whatever the desktop asks for.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    m_scaled = cairo_scaled_font_create(cface, &font_matrix, &ctm, options);
    cairo_font_options_destroy(options);
    // The scaled font holds its own reference to the face, so this one can be released.
    cairo_font_face_destroy(cface);

    // If cairo failed, the extents stay zero, giving ascent 0 and height 1.
    cairo_font_extents_t fe{};
    if (cairo_scaled_font_status(m_scaled) == CAIRO_STATUS_SUCCESS) cairo_scaled_font_extents(m_scaled, &fe);
    m_ascent = static_cast<int>(std::lround(fe.ascent));
    // The small subtraction absorbs floating-point noise: 13.97 gives 14, but 14.0000001 also
    // gives 14, not 15.
    m_height = std::max(1, static_cast<int>(std::ceil(fe.ascent + fe.descent - 1e-6)));
}

Font::~Font() {
    // Members are destroyed only after this body, so without the reset the cache would outlive the
    // scaled font it was built on.
    m_glyphs.reset();
    cairo_scaled_font_destroy(m_scaled);
}

void Font::CacheGlyphs() {
    // Repeated calls keep the existing cache and its address.
    if (!m_glyphs) m_glyphs = std::make_unique<GlyphCache>(m_scaled);
}

Size Font::GetTextExtentUtf8(std::string_view utf8) const {
    // cairo needs a terminated string, which a view does not promise, hence the copy.
    const std::string text(UpToNul(utf8));
    if (text.empty() || cairo_scaled_font_status(m_scaled) != CAIRO_STATUS_SUCCESS) return Size{0, m_height};
    cairo_text_extents_t te{};
    cairo_scaled_font_text_extents(m_scaled, text.c_str(), &te);
    // The advance, unlike the ink width, counts trailing blanks.
    return Size{static_cast<int>(std::ceil(te.x_advance - 1e-6)), m_height};
}

Size Font::GetTextExtent(std::string_view bytes) const {
    return GetTextExtentUtf8(Windows1252ToUtf8(UpToNul(bytes)));
}

Size Font::CharSize() const {
    const Size eight = GetTextExtentUtf8("8");
    const Size em = GetTextExtentUtf8("M");
    // Widths 8 and 11 give 19 / 2 = 9; both heights are the line height, so cy equals it.
    return Size{(eight.cx + em.cx) / 2, (eight.cy + em.cy) / 2};
}

}  // namespace kv::platform
