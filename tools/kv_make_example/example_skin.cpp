/*
 * Draws a knob film strip with cairo and packs it, with two font categories, into one skin.
 * KnobStrip stacks the frames top to bottom on a single surface, DrawKnobFrame paints each at its
 * own offset and angle, and PixelWord converts the finished pixels to the stored layout. The
 * picture's frame size and last frame index come from the same constants as the drawing, so the
 * strip and its description stay in step.
 */
#include "tools/kv_make_example/example_skin.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace kv::tools {

namespace {

// A stored pixel word from cairo's premultiplied ARGB: colour in bits
// 8..31 (red, green, blue), premultiplied, and transparency (255 - alpha)
// in bits 0..7.
uint32_t PixelWord(uint32_t argb) {
    // Opaque 0xFF112233 becomes 0x33221100, and an untouched pixel, 0, becomes 0x000000FF, fully
    // transparent.
    const uint32_t a = argb >> 24;
    const uint32_t r = (argb >> 16) & 0xFF;
    const uint32_t g = (argb >> 8) & 0xFF;
    const uint32_t b = argb & 0xFF;
    return r << 8 | g << 16 | b << 24 | (255 - a);
}

// One frame: a dark cap with a rim, a ring of scale dots and a bright
// pointer at the frame's angle.
void DrawKnobFrame(cairo_t* cr, double top, double angle) {
    // Angles run clockwise from straight up. As y grows downwards, a point at radius r is (c + r
    // sin, cy - r cos): at angle 0 the pointer's tip is 10 above the centre, at -135 degrees it is
    // at the lower left.
    const double c = kKnobSize / 2.0;
    const double cy = top + c;
    // Scale: 11 dots from -135 to +135 degrees.
    cairo_set_source_rgb(cr, 0.55, 0.58, 0.62);
    for (int k = 0; k <= 10; ++k) {
        const double a = (-135.0 + 27.0 * k) * std::numbers::pi / 180.0;
        // Radius 14.5 plus the dot's 0.9 is 15.4, inside the half frame of 16, so no dot spills
        // into the neighbouring frame.
        cairo_arc(cr, c + 14.5 * std::sin(a), cy - 14.5 * std::cos(a), 0.9, 0, 2 * std::numbers::pi);
        // Filling also clears the path; otherwise the next arc would be joined to this one by a
        // line.
        cairo_fill(cr);
    }
    // Cap with a lighter rim, lit from the top left.
    cairo_pattern_t* body = cairo_pattern_create_radial(c - 4, cy - 4, 1, c, cy, 12);
    cairo_pattern_add_color_stop_rgb(body, 0, 0.42, 0.44, 0.48);
    cairo_pattern_add_color_stop_rgb(body, 1, 0.13, 0.14, 0.16);
    cairo_set_source(cr, body);
    cairo_arc(cr, c, cy, 11.5, 0, 2 * std::numbers::pi);
    // Keeps the circle as the current path, so the rim's stroke below follows the same outline.
    cairo_fill_preserve(cr);
    // Drops only our own reference; the context holds another while the pattern is its source.
    cairo_pattern_destroy(body);
    cairo_set_source_rgb(cr, 0.70, 0.72, 0.76);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    // Pointer.
    cairo_set_source_rgb(cr, 1.0, 0.82, 0.35);
    cairo_set_line_width(cr, 2.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, c + 3.0 * std::sin(angle), cy - 3.0 * std::cos(angle));
    cairo_line_to(cr, c + 10.0 * std::sin(angle), cy - 10.0 * std::cos(angle));
    cairo_stroke(cr);
}

std::shared_ptr<const stored_picture> KnobStrip() {
    const int width = kKnobSize;
    const int height = kKnobSize * kKnobFrames;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    for (int i = 0; i < kKnobFrames; ++i) {
        // Dividing by the frame count less one puts both ends on a frame: 0 is -135 and 99 is
        // +135, about 2.73 degrees apart. Straight up falls between frames 49 and 50.
        const double degrees = -135.0 + 270.0 * i / (kKnobFrames - 1);
        DrawKnobFrame(cr, static_cast<double>(i * kKnobSize), degrees * std::numbers::pi / 180.0);
    }
    cairo_destroy(cr);
    // Pending drawing must reach the image before its memory is read directly.
    cairo_surface_flush(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        throw std::runtime_error("example skin: cairo could not draw the knob");
    }

    auto picture = std::make_shared<stored_picture>();
    picture->m_name = "knob_med";
    picture->m_width = width;
    picture->m_height = height;
    picture->m_had_pixels = true;
    picture->m_pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes and may exceed width x 4, so rows are found by byte offset. An
        // ARGB32 pixel is a native-endian 32-bit word, hence the cast.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) picture->m_pixels.push_back(PixelWord(row[x]));
    }
    cairo_surface_destroy(surface);

    // A rotary knob film strip: turned by the mouse around its centre.
    picture->m_kind = 1;      // knob
    picture->m_response = 3;  // rotary
    picture->m_segment_count = 5;
    picture->m_handle_end = 50;
    picture->m_handle_start = 0;
    picture->m_handle_rect = Rect{0, 0, 10, 10};
    picture->m_frame_width = kKnobSize;
    picture->m_frame_height = kKnobSize;
    // An index, not a count: 99 for 100 frames.
    picture->m_last_frame = kKnobFrames - 1;
    return picture;
}

}  // namespace

// Draws the strip anew on each call; a cairo failure in KnobStrip reaches the caller as a
// runtime_error.
std::vector<stored_skin> ExampleSkins() {
    stored_skin skin;
    skin.m_name = "default";
    skin.m_pictures.push_back(KnobStrip());
    skin.m_font_categories.push_back({"control_label", "DejaVu Sans", 12, 0xE0E0E0});
    skin.m_font_categories.push_back({"control_edit", "DejaVu Sans", 11, 0x000000});
    return {skin};
}

}  // namespace kv::tools
