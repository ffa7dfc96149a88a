#pragma once
// A window object: a rectangle on the server (an X11 child window, or a
// headless one) with a back buffer that holds its picture. Painting goes
// into the back buffer; only damaged rectangles are painted and copied to
// the server, by the window system's pump. A class derives from it and
// overrides the events it handles.
//
// Threads: the GUI thread only (the thread that opened the editor).
#include <cstdint>
#include <vector>

#include "platform/x11/virtual_key.h"
#include "platform/x11/win_rect.h"
#include "platform/x11/window_backend.h"

typedef struct _cairo cairo_t;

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
    bool Create(WindowSystem& system, PlatformWindow* parent, const WinRect& rect, int id = 0);
    // Safe when not created. Children go with it.
    void Destroy();
    bool IsCreated() const { return m_handle != 0; }

    int Id() const { return m_id; }
    WindowHandle Handle() const { return m_handle; }
    unsigned long NativeId() const;
    PlatformWindow* Parent() const { return m_parent; }
    WindowSystem* System() const { return m_system; }
    // In the parent's coordinates, and as (0, 0, width, height).
    WinRect Rect() const { return m_rect; }
    WinRect ClientRect() const { return {0, 0, m_rect.Width(), m_rect.Height()}; }
    // Where a point of this window lies in the host window's coordinates, and back.
    WinPoint ToHost(WinPoint p) const;
    WinPoint FromHost(WinPoint p) const;
    void SetPos(const WinRect& rect);

    // Adds rect (clipped to the window; null: the whole window) to the damage.
    void Invalidate(const WinRect* rect = nullptr);
    // Paints and copies the damage now instead of at the next pump.
    void Update();
    const std::vector<WinRect>& Damage() const { return m_damage; }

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
    // Paints clip (in client coordinates; drawing outside it is clipped).
    virtual void OnPaint(cairo_t* cr, const WinRect& clip) {
        (void)cr, (void)clip;
    }
    virtual void OnButtonDown(int button, WinPoint point, uint32_t modifiers) {
        (void)button, (void)point, (void)modifiers;
    }
    virtual void OnButtonUp(int button, WinPoint point, uint32_t modifiers) {
        (void)button, (void)point, (void)modifiers;
    }
    virtual void OnMouseMove(WinPoint point, uint32_t modifiers) { (void)point, (void)modifiers; }
    // delta: +120 per notch away from the user.
    virtual void OnWheel(int delta, WinPoint point, uint32_t modifiers) { (void)delta, (void)point, (void)modifiers; }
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

private:
    friend class WindowSystem;
    void PaintDamage();
    void Forget();

    WindowSystem* m_system = nullptr;
    PlatformWindow* m_parent = nullptr;
    std::vector<PlatformWindow*> m_children;
    WindowHandle m_handle = 0;
    WinRect m_rect;
    int m_id = 0;
    std::vector<WinRect> m_damage;
    cairo_surface_t* m_back = nullptr;
};

}  // namespace kv::platform
