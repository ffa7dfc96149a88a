#pragma once
// A child window inside a window that a host gives us by its X11 id, shown
// through its own Display connection. Its content is drawn with cairo into
// an off-screen image surface, which is then copied into the window; the
// same drawing can be written to a PNG without any display, which is how
// tests look at it.
//
// Threads: every call belongs to the one thread that owns the window (the
// host's GUI thread). The window has no thread of its own: Idle() pumps its
// events (expose, resize, destruction of the window by its parent).
//
// X errors caused by our own requests (a stale parent id, a window that the
// host destroyed before Close) are trapped around those requests and turn
// into a false answer instead of the default handler's process exit.
#include <cstdint>
#include <functional>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _XDisplay Display;

namespace kv::platform {

class EditorWindow {
public:
    // Draws the content: a cairo context over width x height pixels.
    using Painter = std::function<void(cairo_t* cr, int width, int height)>;

    // rgb: 0xRRGGBB, the colour the default painter fills the window with.
    explicit EditorWindow(uint32_t rgb = 0x000000);
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // Opens a Display connection (XOpenDisplay(nullptr): the DISPLAY of the
    // process), creates a width x height child of parent at (0, 0), maps it
    // and paints it. False, with the reason in Error(), when there is no
    // display, the parent id is 0 or not a window, or the size is not
    // positive; nothing stays open then. A window that is already open is
    // closed first.
    bool Open(uintptr_t parent, int width, int height);
    // Handles every pending event: an expose repaints, a size change of the
    // window resizes the drawing surface and repaints, a destruction of the
    // window by the host (with its parent) ends the window. Does nothing
    // while closed.
    void Idle();
    // Destroys the child window and closes the Display connection. Safe when
    // closed, and when the host destroyed the parent (and with it the child) first.
    void Close();
    bool IsOpen() const { return m_display != nullptr; }

    // Asks the server to resize the window; the drawing follows on the
    // ConfigureNotify that Idle() receives.
    bool Resize(int width, int height);

    // Replaces the painter (an empty one restores the colour fill) and
    // repaints an open window.
    void SetPainter(Painter painter);
    void SetColour(uint32_t rgb);
    uint32_t Colour() const { return m_rgb; }

    // The size the window has (as last configured), or the size it would
    // open with when closed.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The child's X11 id; 0 when closed.
    unsigned long WindowId() const { return m_window; }
    uintptr_t Parent() const { return m_parent; }
    // How often the content has been copied into the window.
    uint64_t PaintCount() const { return m_paint_count; }
    const std::string& Error() const { return m_error; }

    // Draws the content at its current size into a PNG file. Needs no
    // display; false when the file cannot be written.
    bool RenderToPng(const std::string& path) const;
    // The same drawing at a given size; for panels that are not open.
    bool RenderToPng(const std::string& path, int width, int height) const;

private:
    void Paint();
    void Draw(cairo_t* cr, int width, int height) const;
    bool EnsureSurfaces();
    void DestroySurfaces();
    void Teardown(bool destroy_window);

    uint32_t m_rgb;
    Painter m_painter;
    Display* m_display = nullptr;
    unsigned long m_window = 0;
    uintptr_t m_parent = 0;
    void* m_visual = nullptr;  // Visual* of the window
    int m_width = 0;
    int m_height = 0;
    cairo_surface_t* m_image = nullptr;   // off-screen content
    cairo_surface_t* m_target = nullptr;  // the window, as a cairo surface
    uint64_t m_paint_count = 0;
    std::string m_error;
};

}  // namespace kv::platform
