#pragma once
// The editor's windows as one system: the server connection (X11, or
// headless), the window objects on it, and the pump that runs them. The
// pump (at effEditOpen and every effEditIdle) takes the server's events and
// gives them to the windows, fires due timers, runs the idle hooks and
// paints and copies every damaged rectangle. It also keeps the state that
// belongs to the whole system: the focus window, the capture, and which
// keys are down.
//
// Threads: the GUI thread only. Nothing here runs on the audio thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/x11/win_rect.h"
#include "platform/x11/window_backend.h"

namespace kv::platform {

class HeadlessBackend;
class PlatformWindow;

class WindowSystem {
public:
    using Clock = std::chrono::steady_clock;

    // A system on an X11 display (DISPLAY) whose top windows are children
    // of host_parent; null with the reason in error when there is no
    // display or the parent is not a window.
    static std::unique_ptr<WindowSystem> OpenX11(unsigned long host_parent, std::string& error);
    // A system without a server: tests and renders.
    static std::unique_ptr<WindowSystem> OpenHeadless();

    explicit WindowSystem(std::unique_ptr<WindowBackend> backend);
    ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    // Events, timers, idle hooks, painting: one round.
    void Pump();
    // Runs after the events of every pump (the application's idle).
    void SetIdleHook(std::function<void()> hook) { m_idle_hook = std::move(hook); }

    // Pumps (events, timers, idle, painting) until done() answers true, for
    // a modal box, dialog or menu: the host's thread stays here, and our
    // other windows and the application's idle keep running. Between rounds
    // it waits for the server up to 10 ms. Headless there is no user: each
    // round calls the step hook a test set (which injects events); without
    // one it returns at once. False when it returned without done().
    bool RunModal(const std::function<bool()>& done);
    void SetModalStep(std::function<void()> step) { m_modal_step = std::move(step); }
    // Nested loops running now.
    int ModalDepth() const { return m_modal_depth; }
    // Where the host's window lies on the screen (0, 0 headless).
    Point HostOrigin() const { return m_backend->HostOrigin(); }

    // A key the host passed to the editor: to the focus window (its
    // OnKeyDown/OnKeyUp, then OnChar for a character); a key the window
    // does not use goes on to its parents. True when used.
    bool DeliverKey(const KeyEvent& key);

    PlatformWindow* Focus() const { return m_focus; }
    // The window object of a handle; null when none (it was destroyed).
    PlatformWindow* Find(WindowHandle handle) const;
    PlatformWindow* Capture() const { return m_capture; }
    // Whether a virtual key is down (from the keys seen), and Shift/Ctrl/Alt
    // as MK_* bits from the last input event.
    bool IsKeyDown(uint32_t vk) const { return m_keys_down.count(vk) != 0; }
    uint32_t Modifiers() const { return m_modifiers; }

    // Headless: the backend to inject events into and read copies from; null on X11.
    HeadlessBackend* Headless() const { return m_headless; }
    WindowBackend& Backend() { return *m_backend; }

    // Painted and copied pixels since the start (tests and the CPU figure).
    int64_t PaintedArea() const { return m_painted_area; }
    int64_t CopiedArea() const { return m_copied_area; }
    // A timer owned by no window (a tooltip's rest): calls fn every ms
    // milliseconds (at most once per pump) until killed; answers its id (> 0).
    int StartTimer(int ms, std::function<void()> fn);
    void KillTimer(int id);

    // Replaces the clock timers read (tests); null restores steady_clock.
    void SetClock(std::function<Clock::time_point()> now) { m_now = std::move(now); }

private:
    friend class PlatformWindow;
    struct TimerKey {
        PlatformWindow* window;
        int id;
        bool operator<(const TimerKey& o) const { return window != o.window ? window < o.window : id < o.id; }
    };
    struct Timer {
        Clock::duration interval;
        Clock::time_point due;
    };

    Clock::time_point Now() const { return m_now ? m_now() : Clock::now(); }
    void Dispatch(const BackendEvent& event);
    void Register(PlatformWindow* window);
    void Unregister(PlatformWindow* window);
    void SetFocusWindow(PlatformWindow* window);
    void FireTimers();
    void TrackKey(const KeyEvent& key);
    bool SendKey(PlatformWindow* target, const KeyEvent& key);

    std::unique_ptr<WindowBackend> m_backend;
    HeadlessBackend* m_headless = nullptr;
    std::map<WindowHandle, PlatformWindow*> m_windows;
    std::map<TimerKey, Timer> m_timers;
    // Timers of no window: key {nullptr, id}; their functions by id.
    std::map<int, std::function<void()>> m_timer_functions;
    int m_next_timer = 1;
    PlatformWindow* m_focus = nullptr;
    PlatformWindow* m_capture = nullptr;
    bool m_implicit_capture = false;
    uint32_t m_buttons = 0;  // MK_LBUTTON, MK_RBUTTON, MK_MBUTTON
    std::set<uint32_t> m_keys_down;
    uint32_t m_modifiers = 0;
    std::function<void()> m_idle_hook;
    std::function<void()> m_modal_step;
    int m_modal_depth = 0;
    std::function<Clock::time_point()> m_now;
    std::vector<BackendEvent> m_events;
    int64_t m_painted_area = 0;
    int64_t m_copied_area = 0;
};

}  // namespace kv::platform
