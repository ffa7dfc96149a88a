#pragma once
// Trapping the X errors of our own requests, so that a stale window id
// turns into a false answer instead of the default handler's process exit.
#include <X11/Xlib.h>

namespace kv::platform::x11_trap {

class ErrorTrap;

// X errors arrive through one process-wide handler whose default ends the
// process. While a trap is alive on this thread, errors from its display are
// recorded instead; errors of other connections (the host's) go on to the
// handler that was installed before.
inline thread_local ErrorTrap* t_top_trap = nullptr;
inline thread_local XErrorHandler t_previous_handler = nullptr;

inline int TrapHandler(Display* display, XErrorEvent* event);

class ErrorTrap {
public:
    explicit ErrorTrap(Display* display)
        : m_display(display),
          m_first_serial(NextRequest(display)),
          m_outer(t_top_trap),
          m_saved_previous(t_previous_handler) {
        t_top_trap = this;
        XErrorHandler previous = XSetErrorHandler(TrapHandler);
        // A nested trap keeps the outer trap's idea of the host's handler.
        if (previous != TrapHandler) t_previous_handler = previous;
        m_installed_over = previous;
    }
    ~ErrorTrap() {
        XSetErrorHandler(m_installed_over);
        t_top_trap = m_outer;
        t_previous_handler = m_saved_previous;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has handled every request sent so far, so that
    // their errors are in, and tells whether there was one.
    bool SyncFailed(Display* display) {
        XSync(display, False);
        return m_error != 0;
    }
    int ErrorCode() const { return m_error; }
    unsigned long Resource() const { return m_resource; }

private:
    friend int TrapHandler(Display* display, XErrorEvent* event);

    Display* m_display;
    // Errors of requests sent before the trap was made belong to an outer
    // trap, or to a request that was sent without waiting for its answer
    // (a picture copied to a window the host has just destroyed): they never
    // count as this trap's failure.
    unsigned long m_first_serial;
    ErrorTrap* m_outer;
    XErrorHandler m_saved_previous;
    XErrorHandler m_installed_over = nullptr;
    int m_error = 0;
    unsigned long m_resource = 0;
};

inline int TrapHandler(Display* display, XErrorEvent* event) {
    bool ours = false;
    for (ErrorTrap* t = t_top_trap; t != nullptr; t = t->m_outer) {
        if (t->m_display != display) continue;
        ours = true;
        if (event->serial >= t->m_first_serial) {
            if (t->m_error == 0) {
                t->m_error = event->error_code;
                t->m_resource = event->resourceid;
            }
            return 0;
        }
    }
    // An error of our connection older than every trap on it: a request
    // sent without a wait, answered late. Dropped, as its window is gone.
    if (ours) return 0;
    return t_previous_handler ? t_previous_handler(display, event) : 0;
}

}  // namespace kv::platform::x11_trap

namespace kv::platform {
using x11_trap::ErrorTrap;
}  // namespace kv::platform
