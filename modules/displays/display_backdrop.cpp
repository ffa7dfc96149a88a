#include "modules/displays/display_backdrop.h"

#include <cairo.h>

#include "platform/canvas/canvas.h"
#include "platform/canvas/picture.h"

namespace kv {

DisplayBackdrop::DisplayBackdrop() = default;
DisplayBackdrop::~DisplayBackdrop() = default;

platform::Canvas* DisplayBackdrop::Begin(const Key& key) {
    if (m_canvas && key == m_key) return nullptr;
    Forget();
    if (key.width <= 0 || key.height <= 0) return nullptr;
    // The format of the picture it is copied into, so that lines and text
    // blend to the very pixels they give when drawn there directly.
    cairo_surface_t* surface = cairo_image_surface_create(key.opaque_format ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                          key.width, key.height);
    auto picture = std::make_unique<platform::Picture>(platform::Picture::Wrap(surface));
    cairo_surface_destroy(surface);
    if (picture->IsNull()) return nullptr;
    m_picture = std::move(picture);
    m_canvas = std::make_unique<platform::Canvas>(*m_picture);
    m_canvas->FillSolidRect(platform::Rect{0, 0, key.width, key.height}, key.background);
    m_key = key;
    return m_canvas.get();
}

bool DisplayBackdrop::CopyTo(platform::Canvas& dc) const {
    if (!m_canvas) return false;
    dc.DrawPicture(m_canvas->Target(), 0, 0);
    dc.AddDrawnTexts(m_canvas->DrawnTexts(), platform::Point{0, 0});
    return true;
}

void DisplayBackdrop::Forget() {
    // The canvas draws into the picture: it goes first.
    m_canvas.reset();
    m_picture.reset();
}

}  // namespace kv
