#pragma once
// A font of the drawing layer: a face name and a size in pixels, drawn with
// cairo's own text calls over its FreeType and fontconfig back end.
//
// Sizes: a font of size n has an em of n pixels (a character height, not a
// cell height). Glyph positions repeat from run to run with the same font
// files: the font options are fixed (grey anti-aliasing, no hinting, hint
// metrics off), whatever the desktop's settings.
//
// Faces: a face that is installed is used as it is; the usual Windows names
// that are not ("System", "MS Sans Serif", "Arial", "Times New Roman",
// "Courier New", the generic names ...) map to the DejaVu family of their
// kind; anything else falls back to "DejaVu Sans".
//
// Texts are the stored bytes (Windows-1252); they become UTF-8 only here,
// where they are measured, and in the canvas, where they are drawn.
//
// Threads: a font is made, measured and drawn on one thread at a time (the
// GUI thread); it holds no process-wide state of its own.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas/geometry.h"

typedef struct _cairo_scaled_font cairo_scaled_font_t;

namespace kv::platform {

class GlyphCache;

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;

class Font {
public:
    // pixel_size: the em in pixels (at least 1). weight: FW_NORMAL, FW_BOLD
    // (600 and above draw bold).
    explicit Font(std::string face = "DejaVu Sans", int pixel_size = 12, int weight = FW_NORMAL,
                  bool italic = false);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The face asked for, and the installed family that draws it.
    const std::string& Face() const { return m_face; }
    const std::string& Family() const { return m_family; }
    int PixelSize() const { return m_pixel_size; }
    int Weight() const { return m_weight; }
    bool Italic() const { return m_italic; }

    // Pixels from the top of a line to the baseline (rounded), and the
    // height of one line: ascent + descent, rounded up.
    int Ascent() const { return m_ascent; }
    int Height() const { return m_height; }

    // The extent of a text: its advance width rounded up, and the line
    // height. An empty text is 0 wide and one line high.
    Size GetTextExtent(std::string_view bytes) const;
    // The same for a text already in UTF-8.
    Size GetTextExtentUtf8(std::string_view utf8) const;
    // The typical character size: the means of the extents of "8" and "M"
    // (integer halves), as skins and dialog units measure a font.
    Size CharSize() const;

    // The cairo font (owned by this object).
    cairo_scaled_font_t* ScaledFont() const { return m_scaled; }

    // For a font that is kept and draws often (a terminal's lines): from
    // now on the canvas draws its text from glyph images kept in the font,
    // the same pixels cairo draws, without cairo's lookup per character.
    void CacheGlyphs();
    // The kept glyph images; null unless CacheGlyphs was called.
    GlyphCache* Glyphs() const { return m_glyphs.get(); }

    // Whether fontconfig knows a family of this name (case ignored).
    static bool IsFamilyInstalled(const std::string& family);
    // The names of every installed family, once each, sorted.
    static std::vector<std::string> InstalledFamilies();
    // The family a face name is drawn with (see above).
    static std::string ResolveFamily(const std::string& face);

private:
    std::string m_face;
    std::string m_family;
    int m_pixel_size;
    int m_weight;
    bool m_italic;
    int m_ascent = 0;
    int m_height = 0;
    cairo_scaled_font_t* m_scaled = nullptr;
    std::unique_ptr<GlyphCache> m_glyphs;
};

}  // namespace kv::platform
