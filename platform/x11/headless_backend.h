#pragma once
// Windows without a server: each window keeps what was copied into it (its
// "screen" picture, readable pixel by pixel), every copy is recorded, and
// tests inject the events a server would send. Used by in-process tests and
// by renders of panels to pictures.
#include <map>
#include <string>
#include <vector>

#include "platform/canvas/picture.h"
#include "platform/x11/window_backend.h"

namespace kv::platform {

class HeadlessBackend : public WindowBackend {
public:
    ~HeadlessBackend() override;

    WindowHandle CreateWindow(WindowHandle parent, const Rect& rect) override;
    WindowHandle CreateTopLevel(const Rect& rect, TopLevel kind, const std::string& title) override;
    bool GrabInput(WindowHandle window) override;
    void UngrabInput() override { m_grab = 0; }
    void DestroyWindow(WindowHandle window) override;
    void MoveWindow(WindowHandle window, const Rect& rect) override;
    cairo_surface_t* CreateBackBuffer(WindowHandle window, int width, int height) override;
    void Present(WindowHandle window, cairo_surface_t* image, const Rect& rect) override;
    void Poll(std::vector<BackendEvent>& out) override;
    void SetFocus(WindowHandle window) override { m_focus = window; }
    unsigned long NativeId(WindowHandle window) const override { return (unsigned long)window; }

    // Queues an event for the next Poll.
    void Inject(const BackendEvent& event) { m_pending.push_back(event); }

    bool Exists(WindowHandle window) const { return m_windows.count(window) != 0; }
    Rect RectOf(WindowHandle window) const;
    // Top-level windows: their title and kind; every window made, in order.
    bool IsTopLevel(WindowHandle window) const;
    std::string TitleOf(WindowHandle window) const;
    std::vector<WindowHandle> Windows() const;
    // The window holding the input grab (0: none); whether grabs succeed.
    WindowHandle Grab() const { return m_grab; }
    void RefuseGrabs(bool refuse) { m_refuse_grabs = refuse; }
    WindowHandle Focus() const { return m_focus; }
    // 0xRRGGBB of a pixel as last copied into the window (0 where nothing was).
    uint32_t Pixel(WindowHandle window, int x, int y) const;
    // What a server shows of the window: its own pixels with those of its
    // child windows over them, each descendant clipped to its parents and
    // drawn over the siblings made before it (a new window is stacked on
    // top of its siblings). Top-level windows are not part of it. A null
    // picture for an unknown window.
    Picture Composite(WindowHandle window) const;
    struct Copy {
        WindowHandle window;
        Rect rect;
    };
    const std::vector<Copy>& Copies() const { return m_copies; }
    void ClearCopies() { m_copies.clear(); }

private:
    struct Win {
        WindowHandle parent = 0;
        Rect rect;
        bool top_level = false;
        std::string title;
        cairo_surface_t* screen = nullptr;
    };
    std::map<WindowHandle, Win> m_windows;
    std::vector<BackendEvent> m_pending;
    std::vector<Copy> m_copies;
    WindowHandle m_next = 1;
    WindowHandle m_focus = 0;
    WindowHandle m_grab = 0;
    bool m_refuse_grabs = false;
};

}  // namespace kv::platform
