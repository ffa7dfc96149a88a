#pragma once
// The up-down arrows beside an edit box (its buddy): each step writes the
// new number into the box, and the box writes it to its parameter at once.
// The range is the watched parameter's minimum to maximum; without a
// parameter the arrows count 1 to 128.
//
// GUI thread only.
#include "gui/visuals/wnd_ob.h"
#include "parameters/param_watcher.h"

namespace kv {

class CMyEdit;
class generic_parameter;

namespace platform {
class UpDown;
}

class CMySpinButtonCtrl : public CWndOb, public ParamWatcher {
public:
    static constexpr int kControlId = 1023;

    CMySpinButtonCtrl() = default;
    ~CMySpinButtonCtrl() override;

    // The box the arrows step (not owned; null: none). The builder adds the
    // box before the arrows, so the box's window exists when they open.
    void SetBuddy(CMyEdit* buddy);
    CMyEdit* GetBuddy() const { return m_buddy; }
    // The buddy's window goes (it closes): the arrows let go of it.
    void DetachBuddyWindow();
    // The platform control while open, else null.
    platform::UpDown* GetUpDown() const;
    bool IsEnabled() const { return m_enabled; }

    // ---- visual ----
    void Open() override;
    void Close() override;
    // The "control_edit" character size, at least 18 x 20.
    platform::Size GetMinSize() override;

    // ---- parameter ----
    // The position becomes the value text's number (0 when it is none).
    void OnValueChanged() override;
    // Enabled while the parameter is editable.
    void OnEnableChanged() override;

private:
    class Window;
    friend class Window;
    generic_parameter* Parameter() const;
    void AttachBuddyWindow();
    void Stepped();

    CMyEdit* m_buddy = nullptr;
    Window* m_spin = nullptr;  // owned by the window-object part
    bool m_enabled = true;
};

}  // namespace kv
