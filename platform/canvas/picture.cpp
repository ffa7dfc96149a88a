/*
 * Owns or shares a cairo image surface and gives access to its pixels as 32-bit words. Two further
 * surfaces are derived from it on demand and cached: an opaque view over the same memory, and a
 * separate copy in which the transparent colour is cut out. Code that writes through Row must call
 * Changed afterwards, which tells cairo about the new pixels and discards the cut-out copy.
 * SetPixel and Fill do this themselves. Failed construction leaves a null picture with size 0,
 * which the bounds checks then treat as having no pixels.
 */
#include "platform/canvas/picture.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace kv::platform {

Picture::Picture(int width, int height) {
    if (width <= 0 || height <= 0) return;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // On failure cairo returns an error surface rather than null, so the status is what tells. The
    // members are set only after this test, so size and surface agree.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    m_surface = s;
    m_width = width;
    m_height = height;
    m_stride_words = cairo_image_surface_get_stride(s) / 4;
    Fill(0);
}

// Takes its own reference, so the caller still has to release the one it holds. Pixels are shared:
// writes through the picture show in the caller's surface.
Picture Picture::Wrap(cairo_surface_t* image) {
    Picture p;
    if (image == nullptr || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) {
        return p;
    }
    const cairo_format_t format = cairo_image_surface_get_format(image);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return p;
    if (cairo_image_surface_get_width(image) <= 0 || cairo_image_surface_get_height(image) <= 0) return p;
    p.m_surface = cairo_surface_reference(image);
    p.m_width = cairo_image_surface_get_width(image);
    p.m_height = cairo_image_surface_get_height(image);
    p.m_stride_words = cairo_image_surface_get_stride(image) / 4;
    p.m_opaque_format = format == CAIRO_FORMAT_RGB24;
    return p;
}

// The decoded image is painted into a new picture, so the result is ARGB32 whatever format cairo
// chose for the file.
Picture Picture::ReadPng(const std::string& path) {
    Picture p;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return p;
    }
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    p = Picture(w, h);
    if (!p.IsNull()) {
        cairo_t* cr = cairo_create(p.m_surface);
        // SOURCE copies colour and alpha as they are instead of blending them over the target.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(p.m_surface);
    }
    cairo_surface_destroy(s);
    return p;
}

Picture::~Picture() { Release(); }

// The default member values already make this a null picture, so the Release inside the assignment
// finds nothing to free.
Picture::Picture(Picture&& other) noexcept { *this = std::move(other); }

// Hands over the references without touching their counts and leaves the other picture null. The
// opaque view stays valid, because the pixel memory it points into moves along with m_surface.
Picture& Picture::operator=(Picture&& other) noexcept {
    if (this != &other) {
        Release();
        m_surface = std::exchange(other.m_surface, nullptr);
        m_opaque = std::exchange(other.m_opaque, nullptr);
        m_keyed = std::exchange(other.m_keyed, nullptr);
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
        m_stride_words = std::exchange(other.m_stride_words, 0);
        m_opaque_format = std::exchange(other.m_opaque_format, false);
        m_transparent = std::exchange(other.m_transparent, std::nullopt);
    }
    return *this;
}

void Picture::Release() {
    DropDerived();
    if (m_surface != nullptr) cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    m_width = m_height = m_stride_words = 0;
    m_opaque_format = false;
}

void Picture::DropDerived() const {
    // The opaque view shares the pixels: it goes before the surface does.
    if (m_opaque != nullptr) cairo_surface_destroy(m_opaque);
    if (m_keyed != nullptr) cairo_surface_destroy(m_keyed);
    m_opaque = nullptr;
    m_keyed = nullptr;
}

// The copy is ARGB32 even when the source is 24-bit. The undefined top byte is then set, so
// 0x00123456 becomes 0xFF123456. The transparent colour is carried over, the derived surfaces are
// not.
Picture Picture::Clone() const {
    Picture p(m_width, m_height);
    if (p.IsNull()) return p;
    for (int y = 0; y < m_height; ++y) {
        uint32_t* dst = p.Row(y);
        std::memcpy(dst, Row(y), static_cast<size_t>(m_width) * 4);
        if (m_opaque_format) {
            for (int x = 0; x < m_width; ++x) dst[x] |= 0xFF000000u;
        }
    }
    p.Changed();
    p.m_transparent = m_transparent;
    return p;
}

// Null for a row outside the picture. The flush completes any pending cairo drawing before the
// pixels are touched directly, and the offset counts words, not bytes.
uint32_t* Picture::Row(int y) const {
    if (m_surface == nullptr || y < 0 || y >= m_height) return nullptr;
    cairo_surface_flush(m_surface);
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(m_surface)) +
           static_cast<ptrdiff_t>(y) * m_stride_words;
}

// The opaque view is a surface of its own over the same memory, so cairo must be told about it
// separately. The keyed copy has its own pixels and would be stale; the next KeyedSurface call
// rebuilds it.
void Picture::Changed() {
    if (m_surface == nullptr) return;
    cairo_surface_mark_dirty(m_surface);
    if (m_opaque != nullptr) cairo_surface_mark_dirty(m_opaque);
    if (m_keyed != nullptr) {
        cairo_surface_destroy(m_keyed);
        m_keyed = nullptr;
    }
}

uint32_t Picture::GetPixel(int x, int y) const {
    if (x < 0 || x >= m_width || y < 0 || y >= m_height) return 0;
    const uint32_t p = Row(y)[x];
    return m_opaque_format ? (p | 0xFF000000u) : p;
}

// Each call drops the keyed copy, so for many pixels it is cheaper to write through Row and call
// Changed once.
void Picture::SetPixel(int x, int y, uint32_t argb) {
    if (x < 0 || x >= m_width || y < 0 || y >= m_height) return;
    Row(y)[x] = argb;
    Changed();
}

void Picture::Fill(uint32_t argb) {
    // The size in locals: a store through row may not change them.
    const int width = m_width;
    const int height = m_height;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = Row(y);
        std::fill(row, row + width, argb);
    }
    Changed();
}

void Picture::SetTransparentColour(std::optional<COLORREF> colour) {
    if (colour == m_transparent) return;
    m_transparent = colour;
    if (m_keyed != nullptr) {
        cairo_surface_destroy(m_keyed);
        m_keyed = nullptr;
    }
}

// The result belongs to the picture and must not be destroyed by the caller. The view reads the
// same words as RGB24, which ignores the top byte, so no pixels are copied.
cairo_surface_t* Picture::OpaqueSurface() const {
    if (m_surface == nullptr || m_opaque_format) return m_surface;
    if (m_opaque == nullptr) {
        cairo_surface_flush(m_surface);
        m_opaque = cairo_image_surface_create_for_data(cairo_image_surface_get_data(m_surface), CAIRO_FORMAT_RGB24,
                                                       m_width, m_height, m_stride_words * 4);
    }
    return m_opaque;
}

// Falls back to the opaque surface when no transparent colour is set or the copy cannot be
// allocated. The result stays owned by the picture, and Changed or a new transparent colour ends
// its life.
cairo_surface_t* Picture::KeyedSurface() const {
    if (m_surface == nullptr) return nullptr;
    if (!m_transparent) return OpaqueSurface();
    if (m_keyed == nullptr) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return OpaqueSurface();
        }
        const uint32_t key = PixelFromColour(*m_transparent) & 0xFFFFFFu;
        const int stride = cairo_image_surface_get_stride(s) / 4;
        auto* out = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
        for (int y = 0; y < m_height; ++y) {
            const uint32_t* in = Row(y);
            uint32_t* o = out + static_cast<ptrdiff_t>(y) * stride;
            for (int x = 0; x < m_width; ++x) {
                // Alpha takes no part in the comparison. With a key of 0xFF00FF, the pixel
                // 0x80FF00FF becomes 0 and 0x80102030 becomes 0xFF102030.
                const uint32_t rgb = in[x] & 0xFFFFFFu;
                o[x] = rgb == key ? 0u : (rgb | 0xFF000000u);
            }
        }
        cairo_surface_mark_dirty(s);
        m_keyed = s;
    }
    return m_keyed;
}

// *error is written only on failure, so a caller should go by the return value.
bool Picture::WritePng(const std::string& path, std::string* error) const {
    if (m_surface == nullptr) {
        if (error != nullptr) *error = "empty picture";
        return false;
    }
    cairo_surface_flush(m_surface);
    const cairo_status_t status = cairo_surface_write_to_png(m_surface, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        if (error != nullptr) *error = std::string(cairo_status_to_string(status)) + ": " + path;
        return false;
    }
    return true;
}

bool WritePng(const Picture& picture, const std::string& path, std::string* error) {
    return picture.WritePng(path, error);
}

}  // namespace kv::platform
