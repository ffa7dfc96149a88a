#pragma once
// The window a window object (a view, a scrolling frame) lives in: a
// platform window on the editor's window system (X11 or headless) that
// implements the visual tree's VisualWindow, and passes its messages to the
// window object's message map (ViewMessages).
//
// Scale: a window of scale N shows its tree N times larger. The tree keeps
// its own (logical) coordinates: the platform window is N times the
// logical size, points of input events are divided by N, and painting goes
// into a logical picture that is then enlarged pixel by pixel (nearest
// neighbour), so a picture at scale N is exactly the scale-1 picture with
// every pixel repeated N x N times.
//
// GUI thread only.
#include <cstdint>
#include <memory>

#include "gui/visuals/visual_window.h"
#include "platform/x11/platform_window.h"

namespace kv {

// The messages of a view's window, in logical coordinates.
class ViewMessages {
public:
    virtual ~ViewMessages() = default;
    // Paints the clip rectangle (client coordinates) into canvas.
    virtual void OnViewPaint(platform::Canvas& canvas, const platform::Rect& clip) = 0;
    virtual void OnViewButtonDown(int /*button*/, platform::Point /*point*/, uint32_t /*modifiers*/) {}
    virtual void OnViewButtonUp(int /*button*/, platform::Point /*point*/, uint32_t /*modifiers*/) {}
    virtual void OnViewMouseMove(platform::Point /*point*/, uint32_t /*modifiers*/) {}
    virtual void OnViewWheel(int /*delta*/, platform::Point /*point*/, uint32_t /*modifiers*/) {}
    virtual bool OnViewKeyDown(const platform::KeyEvent& /*key*/) { return false; }
    virtual bool OnViewKeyUp(const platform::KeyEvent& /*key*/) { return false; }
    virtual bool OnViewChar(const platform::KeyEvent& /*key*/) { return false; }
    virtual void OnViewTimer(int /*id*/) {}
};

class ViewWindow : public platform::PlatformWindow, public VisualWindow {
public:
    ViewWindow(ViewMessages& messages, int scale);
    ~ViewWindow() override;

    // Makes the window at rect (logical, in the parent window's client
    // coordinates; parent null: in the host's window).
    bool CreateView(platform::WindowSystem& system, platform::PlatformWindow* parent, const platform::Rect& rect,
                    int id);
    int Scale() const { return m_scale; }

    // What the window shows now, at its scale (the back buffer); null
    // before it exists.
    const platform::Picture* Shown() const;

    // ---- VisualWindow ----
    platform::Point ScreenOrigin() override;
    // Relative to the host's window: the space is the window system.
    platform::Point SpaceOrigin(const void*& space) override;
    platform::Rect ClientRect() override;
    void Invalidate(const platform::Rect& client, bool erase) override;
    void CopyToWindow(const platform::Picture& source, int sx, int sy, int w, int h, int x, int y) override;
    void Place(const platform::Rect& rect) override;
    void MoveBy(platform::Point delta) override;
    void RaiseToTop() override {}
    void TakeFocus() override { platform::PlatformWindow::SetFocus(); }
    void KillFocus() override {}
    void CaptureMouse() override { platform::PlatformWindow::SetCapture(); }
    void ReleaseMouse() override { platform::PlatformWindow::ReleaseCapture(); }
    int TrackPopupMenu(const platform::Menu& menu, platform::Point screen) override;

    // Whether the window held the mouse capture when the release being
    // handled arrived: taken explicitly, or implicitly by a press in it.
    // (The window system ends an implicit capture before the release is
    // handled.)
    bool ReleaseWasCaptured() const { return m_release_captured; }

    // A logical screen point as a device point of the server's screen.
    platform::Point ToDeviceScreen(platform::Point screen);

    // ---- platform events ----
    void OnPaint(platform::Canvas& canvas, const platform::Rect& clip) override;
    void OnButtonDown(int button, platform::Point point, uint32_t modifiers) override;
    void OnButtonUp(int button, platform::Point point, uint32_t modifiers) override;
    void OnMouseMove(platform::Point point, uint32_t modifiers) override;
    void OnWheel(int delta, platform::Point point, uint32_t modifiers) override;
    bool OnKeyDown(const platform::KeyEvent& key) override { return m_messages.OnViewKeyDown(key); }
    bool OnKeyUp(const platform::KeyEvent& key) override { return m_messages.OnViewKeyUp(key); }
    bool OnChar(const platform::KeyEvent& key) override { return m_messages.OnViewChar(key); }
    void OnTimer(int id) override { m_messages.OnViewTimer(id); }
    void OnSize(int width, int height) override;

private:
    platform::Point ToLogical(platform::Point p) const { return {FloorDiv(p.x), FloorDiv(p.y)}; }
    int FloorDiv(int v) const { return v >= 0 ? v / m_scale : -((-v + m_scale - 1) / m_scale); }
    platform::Rect ToDevice(const platform::Rect& r) const {
        return {r.left * m_scale, r.top * m_scale, r.right * m_scale, r.bottom * m_scale};
    }
    // Enlarges a logical rectangle of the logical picture into the back buffer.
    void Enlarge(platform::Canvas& target, const platform::Rect& logical);

    ViewMessages& m_messages;
    int m_scale;
    // Scale above 1: the picture the tree paints into.
    std::unique_ptr<platform::Picture> m_logical;
    std::unique_ptr<platform::Canvas> m_logical_canvas;
    uint32_t m_pressed = 0;  // buttons pressed in this window and not released
    bool m_release_captured = false;
};

}  // namespace kv
