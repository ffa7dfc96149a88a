#pragma once
// A picture: width x height pixels in cairo's ARGB32 form (alpha in the top
// byte, colour premultiplied by it), rows top to bottom. A canvas draws a
// picture opaque (alpha ignored), by its per-pixel alpha, or keyed by a
// transparent colour (pixels of exactly that colour are left out).
//
// Threads: one thread at a time.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/canvas/colour.h"
#include "platform/canvas/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kv::platform {

class Picture {
public:
    // A null picture (0 x 0).
    Picture() = default;
    // width x height pixels, all 0 (transparent black). A size that is not
    // positive, or too large for memory, gives a null picture.
    Picture(int width, int height);
    // Shares an existing cairo image surface (ARGB32 or RGB24; another
    // format gives a null picture), e.g. a window's back buffer. The
    // surface stays alive while the picture holds it.
    static Picture Wrap(cairo_surface_t* image);
    // Reads a PNG file; a null picture when it cannot be read.
    static Picture ReadPng(const std::string& path);

    ~Picture();
    Picture(Picture&& other) noexcept;
    Picture& operator=(Picture&& other) noexcept;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    // A copy with its own pixels.
    Picture Clone() const;

    bool IsNull() const { return m_surface == nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Rect Bounds() const { return Rect{0, 0, m_width, m_height}; }
    // True for a 24-bit surface, whose top byte means nothing (read as 0xFF).
    bool IsOpaqueFormat() const { return m_opaque_format; }

    // Direct access to the pixel words; row y starts at Row(y). Call
    // Changed() after writing, before the picture is drawn again.
    uint32_t* Row(int y) const;
    int StrideWords() const { return m_stride_words; }
    void Changed();

    // The pixel word at (x, y); 0 outside the picture. SetPixel ignores
    // points outside.
    uint32_t GetPixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t argb);
    // Every pixel set to one word.
    void Fill(uint32_t argb);

    // The colour that drawing with PictureMode::TransparentColour leaves
    // out; none after construction. Compared with each pixel's colour
    // channels as stored.
    void SetTransparentColour(std::optional<COLORREF> colour);
    std::optional<COLORREF> TransparentColour() const { return m_transparent; }

    // Writes the picture as a PNG file (with its alpha; a 24-bit surface as
    // opaque). False with the reason in *error when it cannot be written.
    bool WritePng(const std::string& path, std::string* error = nullptr) const;

    // The surfaces a canvas draws from: the pixels with their alpha, the
    // same pixels read as opaque, and (built on demand) a copy whose
    // transparent-colour pixels have alpha 0.
    cairo_surface_t* Surface() const { return m_surface; }
    cairo_surface_t* OpaqueSurface() const;
    cairo_surface_t* KeyedSurface() const;

private:
    void Release();
    void DropDerived() const;

    cairo_surface_t* m_surface = nullptr;
    mutable cairo_surface_t* m_opaque = nullptr;
    mutable cairo_surface_t* m_keyed = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_stride_words = 0;
    bool m_opaque_format = false;
    std::optional<COLORREF> m_transparent;
};

// Writes a picture as a PNG file; see Picture::WritePng.
bool WritePng(const Picture& picture, const std::string& path, std::string* error = nullptr);

}  // namespace kv::platform
