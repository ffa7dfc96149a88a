#pragma once
// A vertical track bar bound to a parameter's normalised value, shown
// upside down so that the top is 1.0: positions run 0..100 from the top,
// every move writes (100 - position) / 100, and a value v puts the thumb
// at 100 - 100 v, rounded half up.
//
// GUI thread only.
#include "gui/visuals/wnd_ob.h"
#include "parameters/param_watcher.h"

namespace kv {

class generic_parameter;

namespace platform {
class TrackBar;
}

class CMySliderCtrl : public CWndOb, public ParamWatcher {
public:
    static constexpr int kControlId = 33;

    CMySliderCtrl();
    ~CMySliderCtrl() override;

    // The platform control while open, else null.
    platform::TrackBar* GetTrackBar() const;
    // The thumb position a normalised value shows.
    static int PositionOf(float normalised);

    // ---- visual ----
    void Open() override;
    void Close() override;
    // 30 x 56.
    platform::Size GetMinSize() override { return {30, 56}; }

    // ---- parameter ----
    void OnValueChanged() override;

private:
    class Window;
    friend class Window;
    generic_parameter* Parameter() const;
    void Scrolled();

    Window* m_track = nullptr;  // owned by the window-object part
};

}  // namespace kv
