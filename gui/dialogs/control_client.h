#pragma once
// A window visual of its own child window (control id 88), placed at the
// visual's rectangle in the hosting window; what other code puts into that
// window (a hosted plug-in's editor) draws there itself.
//
// GUI thread only.
#include "gui/view/view_window.h"
#include "gui/visuals/wnd_ob.h"

namespace kv {

class CControlClient : public CWndOb, public ViewMessages {
public:
    static constexpr int kWindowId = 88;

    // Makes the window, then opens as a window visual; without a hosting
    // window on a window system it stays closed.
    void Open() override;
    // The window's X11 id (0 without one, or headless).
    unsigned long NativeWindow() const;
    // The window (null before Open).
    ViewWindow* ClientWindow() const { return m_client_window; }

    void OnViewPaint(platform::Canvas& canvas, const platform::Rect& clip) override;

protected:
    void ForgetWindow() { m_client_window = nullptr; }

private:
    ViewWindow* m_client_window = nullptr;  // owned by the window object
};

}  // namespace kv
