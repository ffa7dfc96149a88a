#pragma once
// A window object: a rectangle on the server (an X11 child window, or a
// headless one) with a back buffer that holds its picture. Painting goes
// into the back buffer; only damaged rectangles are painted and copied to
// the server, by the window system's pump. A class derives from it and
// overrides the events it handles.
//
// Threads: the GUI thread only (the thread that opened the editor).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/canvas/picture.h"

#include "platform/x11/virtual_key.h"
#include "platform/x11/win_rect.h"
#include "platform/x11/window_backend.h"

namespace kv::platform {

class WindowSystem;

class PlatformWindow {
public:
    PlatformWindow() = default;
    virtual ~PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    // Makes the window at rect in its parent's coordinates; parent null: a
    // child of the host's window. The whole window starts damaged. False
    // when the server refuses it or the window system is gone.
    bool Create(WindowSystem& system, PlatformWindow* parent, const Rect& rect, int id = 0);
    // Makes a top-level window at rect on the screen (see
    // WindowBackend::CreateTopLevel): dialogs and message boxes, or popups
    // (menus, tooltips).
    bool CreateTopLevel(WindowSystem& system, const Rect& screen_rect, WindowBackend::TopLevel kind,
                        const std::string& title);
    bool IsTopLevel() const { return m_top_level; }
    // Safe when not created. Children go with it.
    void Destroy();
    bool IsCreated() const { return m_handle != 0; }

    int Id() const { return m_id; }
    WindowHandle Handle() const { return m_handle; }
    unsigned long NativeId() const;
    PlatformWindow* Parent() const { return m_parent; }
    WindowSystem* System() const { return m_system; }
    // In the parent's coordinates, and as (0, 0, width, height).
    Rect WindowRect() const { return m_rect; }
    Rect ClientRect() const { return {0, 0, m_rect.Width(), m_rect.Height()}; }
    // Where a point of this window lies in the host window's coordinates, and back.
    Point ToHost(Point p) const;
    Point FromHost(Point p) const;
    void SetPos(const Rect& rect);

    // Adds rect (clipped to the window; null: the whole window) to the damage.
    void Invalidate(const Rect* rect = nullptr);
    // Paints and copies the damage now instead of at the next pump.
    void Update();
    const std::vector<Rect>& Damage() const { return m_damage; }
    // The canvas over the back buffer (null before Create): the picture as
    // painted, and the texts drawn into it, for tests and renders.
    Canvas* PaintCanvas() const { return m_canvas.get(); }
    // Drawing into PaintCanvas outside OnPaint waits for this first: the
    // server may still be reading the last copy from the back buffer.
    void BeforeDrawing();

    void SetFocus();
    bool HasFocus() const;
    // Mouse moves and releases go to this window until released, wherever
    // the pointer is. A pressed button captures implicitly.
    void SetCapture();
    void ReleaseCapture();
    bool HasCapture() const;
    // A timer that calls OnTimer(id) every ms milliseconds (at most once per
    // pump); setting an id again restarts it.
    void SetTimer(int id, int ms);
    void KillTimer(int id);

    // ---- events (override) ----
    // Paints clip (in client coordinates) into the back buffer through
    // canvas, whose clip is that rectangle; the canvas's state (origin,
    // tools, clip) is restored after each call.
    virtual void OnPaint(Canvas& canvas, const Rect& clip) {
        (void)canvas, (void)clip;
    }
    virtual void OnButtonDown(int button, Point point, uint32_t modifiers) {
        (void)button, (void)point, (void)modifiers;
    }
    virtual void OnButtonUp(int button, Point point, uint32_t modifiers) {
        (void)button, (void)point, (void)modifiers;
    }
    virtual void OnMouseMove(Point point, uint32_t modifiers) { (void)point, (void)modifiers; }
    // delta: +120 per notch away from the user.
    virtual void OnWheel(int delta, Point point, uint32_t modifiers) { (void)delta, (void)point, (void)modifiers; }
    // True when the key was used.
    virtual bool OnKeyDown(const KeyEvent& key) {
        (void)key;
        return false;
    }
    virtual bool OnKeyUp(const KeyEvent& key) {
        (void)key;
        return false;
    }
    // The character of a key down (after OnKeyDown); true when used.
    virtual bool OnChar(const KeyEvent& key) {
        (void)key;
        return false;
    }
    virtual void OnTimer(int id) { (void)id; }
    virtual void OnFocus(bool gained) { (void)gained; }
    virtual void OnSize(int width, int height) { (void)width, (void)height; }
    // The server destroyed the window (the host closed its window first).
    virtual void OnDestroyed() {}
    // The user asked to close a top-level window (its frame's close button).
    virtual void OnClose() {}

private:
    friend class WindowSystem;
    void PaintDamage();
    void Forget();
    // A new back buffer of the window's size, all of it damaged.
    void MakeBackBuffer();

    WindowSystem* m_system = nullptr;
    PlatformWindow* m_parent = nullptr;
    std::vector<PlatformWindow*> m_children;
    WindowHandle m_handle = 0;
    Rect m_rect;
    int m_id = 0;
    bool m_top_level = false;
    std::vector<Rect> m_damage;
    Picture m_back;  // a 24-bit cairo image of the window's size, from the backend
    std::unique_ptr<Canvas> m_canvas;
    bool m_painting = false;
};

}  // namespace kv::platform
