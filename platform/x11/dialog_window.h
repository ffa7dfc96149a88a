#pragma once
// A modal dialog built from a template: a top-level window with the
// template's caption and client size, and its controls made at their
// places. Enter presses the default button (IDOK without one); Escape and
// the frame's close button cancel (IDCANCEL). A button's click is a command
// with its id: the command hook may handle it (and end the dialog itself or
// keep it open); unhandled, IDOK and IDCANCEL end the dialog with their id.
// DoModal runs a nested loop until the dialog ends; our other windows and
// the application's idle keep running meanwhile.
//
// Threads: the GUI thread.
#include <functional>
#include <memory>
#include <vector>

#include "platform/x11/dialog_template.h"
#include "platform/x11/platform_window.h"

namespace kv::platform {

class DialogWindow : public PlatformWindow {
public:
    ~DialogWindow() override;

    // After the controls are made, before the dialog shows (fill them here).
    std::function<void(DialogWindow&)> m_on_init;
    // A command (a button's id); true when handled.
    std::function<bool(DialogWindow&, int id)> m_on_command;

    // Opens the dialog with its client area's top-left corner at position
    // on the screen. False when the window cannot be made.
    bool Open(WindowSystem& system, const DialogTemplate& dialog, Point position);
    // Opens, runs the nested loop and answers the id the dialog ended with;
    // IDCANCEL when it cannot open, or when the loop returns without an end
    // (headless without a test's step hook).
    int DoModal(WindowSystem& system, const DialogTemplate& dialog, Point position);
    // Ends the dialog with an answer (its window goes; DoModal returns).
    void EndDialog(int result);
    bool Ended() const { return m_ended; }
    int Result() const { return m_result; }

    // The control of an id (null when none); typed: null when of another type.
    PlatformWindow* Control(int id) const;
    template <class T>
    T* ControlAs(int id) const {
        return dynamic_cast<T*>(Control(id));
    }
    // Runs a command as a click of its button does.
    void Command(int id);

    void OnPaint(Canvas& canvas, const Rect& clip) override;
    bool OnKeyDown(const KeyEvent& key) override;
    void OnClose() override;

private:
    std::vector<std::unique_ptr<PlatformWindow>> m_controls;
    int m_default_id = IDOK;
    bool m_ended = false;
    int m_result = IDCANCEL;
};

}  // namespace kv::platform
