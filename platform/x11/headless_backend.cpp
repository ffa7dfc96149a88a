/*
 * Plays the part of a window server in memory: each window is a map entry with a parent, a
 * rectangle and a cairo image as its screen. Present copies a back buffer into that image and logs
 * the copied rectangle, while Pixel and Composite read the results back, for one window or for a
 * whole tree. Poll hands over the events queued in m_pending. The code relies on two rules: a
 * parent exists before its children, and they are destroyed with it.
 */
#include "platform/x11/headless_backend.h"

#include <cairo.h>

namespace kv::platform {

// The entries hold plain surface pointers, so the images still left must be released by hand.
HeadlessBackend::~HeadlessBackend() {
    for (auto& [handle, win] : m_windows)
        if (win.screen) cairo_surface_destroy(win.screen);
}

WindowHandle HeadlessBackend::CreateWindow(WindowHandle parent, const Rect& rect) {
    // Parent 0 makes a window without a parent; as a result, 0 means failure.
    if (rect.IsEmpty() || (parent != 0 && !Exists(parent))) return 0;
    Win win;
    win.parent = parent;
    win.rect = rect;
    win.screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, rect.Width(), rect.Height());
    const WindowHandle handle = m_next++;
    m_windows[handle] = win;
    return handle;
}

WindowHandle HeadlessBackend::CreateTopLevel(const Rect& rect, TopLevel kind, const std::string& title) {
    (void)kind;
    const WindowHandle handle = CreateWindow(0, rect);
    // Without this test, operator[] would add an entry for handle 0 after a failed creation.
    if (handle != 0) {
        m_windows[handle].top_level = true;
        m_windows[handle].title = title;
    }
    return handle;
}

bool HeadlessBackend::GrabInput(WindowHandle window) {
    if (m_refuse_grabs || !Exists(window)) return false;
    // There is one grab at a time; a new one replaces the previous holder.
    m_grab = window;
    return true;
}

bool HeadlessBackend::IsTopLevel(WindowHandle window) const {
    auto it = m_windows.find(window);
    return it != m_windows.end() && it->second.top_level;
}

std::string HeadlessBackend::TitleOf(WindowHandle window) const {
    auto it = m_windows.find(window);
    return it == m_windows.end() ? std::string() : it->second.title;
}

std::vector<WindowHandle> HeadlessBackend::Windows() const {
    std::vector<WindowHandle> out;
    for (const auto& [handle, win] : m_windows) out.push_back(handle);
    return out;
}

void HeadlessBackend::DestroyWindow(WindowHandle window) {
    // Children go with their parent, as on a server.
    std::vector<WindowHandle> children;
    // Collected before destroying, because the recursive calls erase from m_windows and could
    // invalidate this loop's iterator. For window 1 with child 2 and grandchild 3, the entries go
    // in the order 3, 2, 1.
    for (const auto& [handle, win] : m_windows)
        if (win.parent == window) children.push_back(handle);
    for (WindowHandle child : children) DestroyWindow(child);
    auto it = m_windows.find(window);
    if (it == m_windows.end()) return;
    if (it->second.screen) cairo_surface_destroy(it->second.screen);
    m_windows.erase(it);
    // The recursion does this for each child too, so focus and grab do not keep the handle of a
    // destroyed window.
    if (m_focus == window) m_focus = 0;
    if (m_grab == window) m_grab = 0;
}

void HeadlessBackend::MoveWindow(WindowHandle window, const Rect& rect) {
    auto it = m_windows.find(window);
    if (it == m_windows.end() || rect.IsEmpty()) return;
    // A new size gets a fresh, cleared image, so the contents must be presented again; a plain
    // move keeps the pixels.
    if (rect.Width() != it->second.rect.Width() || rect.Height() != it->second.rect.Height()) {
        cairo_surface_destroy(it->second.screen);
        it->second.screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, rect.Width(), rect.Height());
    }
    it->second.rect = rect;
}

cairo_surface_t* HeadlessBackend::CreateBackBuffer(WindowHandle, int width, int height) {
    return cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
}

// The rectangle applies to image and window alike, since the image is laid at (0, 0): (10, 10) to
// (20, 20) lands at the same place. Unknown windows and empty rectangles are neither drawn nor
// logged.
void HeadlessBackend::Present(WindowHandle window, cairo_surface_t* image, const Rect& rect) {
    auto it = m_windows.find(window);
    if (it == m_windows.end() || rect.IsEmpty()) return;
    cairo_t* cr = cairo_create(it->second.screen);
    cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_clip(cr);
    cairo_set_source_surface(cr, image, 0, 0);
    // Replaces the old pixels instead of blending with them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    m_copies.push_back({window, rect});
}

void HeadlessBackend::Poll(std::vector<BackendEvent>& out) {
    // Appends, leaving what the caller already has in out; clearing the queue then makes each
    // event arrive once.
    out.insert(out.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
}

Rect HeadlessBackend::RectOf(WindowHandle window) const {
    auto it = m_windows.find(window);
    return it == m_windows.end() ? Rect{} : it->second.rect;
}

Picture HeadlessBackend::Composite(WindowHandle window) const {
    auto top = m_windows.find(window);
    if (top == m_windows.end()) return {};
    Picture out(top->second.rect.Width(), top->second.rect.Height());
    if (out.IsNull()) return out;
    // A window's area in `window`'s coordinates; false when the window is
    // not in `window`'s tree.
    auto area_of = [&](WindowHandle handle, Rect& area) {
        // Sums the offsets on the way up: a window at (5, 5) inside a child at (10, 20) starts at
        // (15, 25).
        Point origin{0, 0};
        for (WindowHandle at = handle; at != window;) {
            auto it = m_windows.find(at);
            // Reaching a top-level or parentless window first means another tree, so a popup does
            // not appear in its opener's picture.
            if (it == m_windows.end() || it->second.top_level || it->second.parent == 0) return false;
            origin.x += it->second.rect.left;
            origin.y += it->second.rect.top;
            at = it->second.parent;
        }
        const Rect& r = m_windows.at(handle).rect;
        // The window asked for sits at (0, 0), whatever its own position.
        area = handle == window ? Rect{0, 0, r.Width(), r.Height()}
                                : Rect{origin.x, origin.y, origin.x + r.Width(), origin.y + r.Height()};
        return true;
    };
    cairo_t* cr = cairo_create(out.Surface());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Handles grow as windows are made, so the map's order is the stacking
    // order from the bottom: a parent comes before its children, and
    // siblings come bottom first.
    for (const auto& [handle, win] : m_windows) {
        Rect area;
        if (win.screen == nullptr || !area_of(handle, area)) continue;
        // Clipped to every ancestor's client area.
        Rect visible = area;
        // A child spanning 80 to 130 in a parent 100 wide keeps only 80 to 100.
        for (WindowHandle at = handle; at != window;) {
            at = m_windows.at(at).parent;
            Rect ancestor;
            // The result needs no test: area_of succeeded for the handle, so each ancestor up to
            // the window is in the tree.
            area_of(at, ancestor);
            visible = visible.Intersect(ancestor);
        }
        if (visible.IsEmpty()) continue;
        cairo_surface_flush(win.screen);
        // Placed by the full area, not the visible part, so a window cut at its left or top still
        // shows the right pixels.
        cairo_set_source_surface(cr, win.screen, area.left, area.top);
        cairo_rectangle(cr, visible.left, visible.top, visible.Width(), visible.Height());
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    out.Changed();
    return out;
}

uint32_t HeadlessBackend::Pixel(WindowHandle window, int x, int y) const {
    auto it = m_windows.find(window);
    if (it == m_windows.end()) return 0;
    cairo_surface_t* s = it->second.screen;
    cairo_surface_flush(s);
    // Points outside the image give 0, as an unknown window does, which cannot be told from black.
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s)) return 0;
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // RGB24 uses 4 bytes a pixel with the top one unused, so the mask leaves 0xRRGGBB. Rows are
    // stride bytes apart: with stride 12, pixel (2, 1) is at byte 20.
    return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
}

}  // namespace kv::platform
