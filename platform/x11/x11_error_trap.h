#pragma once
// Trapping the X errors of our own requests, so that a stale window id
// turns into a false answer instead of the default handler's process exit.
#include <X11/Xlib.h>

namespace kv::platform::x11_trap {

// X errors arrive through one process-wide handler whose default ends the
// process. While a trap is alive on this thread, errors from its display are
// recorded instead; errors of other connections (the host's) go on to the
// handler that was installed before.
inline thread_local Display* t_trap_display = nullptr;
inline thread_local int t_trap_error = 0;
inline thread_local unsigned long t_trap_resource = 0;
inline thread_local XErrorHandler t_previous_handler = nullptr;

inline int TrapHandler(Display* display, XErrorEvent* event) {
    if (display == t_trap_display) {
        if (t_trap_error == 0) {
            t_trap_error = event->error_code;
            t_trap_resource = event->resourceid;
        }
        return 0;
    }
    return t_previous_handler ? t_previous_handler(display, event) : 0;
}

class ErrorTrap {
public:
    explicit ErrorTrap(Display* display)
        : m_saved_display(t_trap_display),
          m_saved_error(t_trap_error),
          m_saved_resource(t_trap_resource),
          m_saved_previous(t_previous_handler) {
        t_trap_display = display;
        t_trap_error = 0;
        t_trap_resource = 0;
        XErrorHandler previous = XSetErrorHandler(TrapHandler);
        // A nested trap keeps the outer trap's idea of the host's handler.
        if (previous != TrapHandler) t_previous_handler = previous;
        m_installed_over = previous;
    }
    ~ErrorTrap() {
        XSetErrorHandler(m_installed_over);
        t_trap_display = m_saved_display;
        t_trap_error = m_saved_error;
        t_trap_resource = m_saved_resource;
        t_previous_handler = m_saved_previous;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has handled every request sent so far, so that
    // their errors are in, and tells whether there was one.
    bool SyncFailed(Display* display) {
        XSync(display, False);
        return t_trap_error != 0;
    }
    int ErrorCode() const { return t_trap_error; }
    unsigned long Resource() const { return t_trap_resource; }

private:
    Display* m_saved_display;
    int m_saved_error;
    unsigned long m_saved_resource;
    XErrorHandler m_saved_previous;
    XErrorHandler m_installed_over = nullptr;
};

}  // namespace kv::platform::x11_trap

namespace kv::platform {
using x11_trap::ErrorTrap;
}  // namespace kv::platform
