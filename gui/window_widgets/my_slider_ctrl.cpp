/*
 * Couples a platform track bar of 0 to 100 to a parameter's normalised value. A scroll runs
 * through Scrolled into SetNormalised, and a change of the parameter comes back through
 * OnValueChanged, which moves the thumb. Both do nothing unless a parameter and an open window
 * exist, so Open sets the range first and then loads the value.
 */
#include "gui/window_widgets/my_slider_ctrl.h"

#include <cmath>

#include "gui/window_widgets/widget_window.h"
#include "parameters/generic_parameter.h"
#include "platform/x11/track_bar.h"

namespace kv {

class CMySliderCtrl::Window : public WidgetWindow<platform::TrackBar> {
public:
    Window(CMySliderCtrl& owner, int scale) : WidgetWindow(owner, scale), m_owner(owner) {
        m_on_scroll = [this](int, int) { m_owner.Scrolled(); };
    }
    void OnButtonDown(int button, platform::Point point, uint32_t modifiers) override {
        WidgetWindow::OnButtonDown(button, point, modifiers);
        if (button == 1) m_owner.ClickSelect();
    }
    void OnFocus(bool gained) override {
        platform::TrackBar::OnFocus(gained);
        if (gained) m_owner.SelectAndFocus();
    }
    bool OnChar(const platform::KeyEvent& key) override {
        // Characters go to the visual's default handling and not to the track bar; returning true
        // reports them as handled.
        m_owner.DefOnChar(int(key.character));
        return true;
    }

private:
    CMySliderCtrl& m_owner;
};

CMySliderCtrl::CMySliderCtrl() { SetFlags(VOF_CENTRE_X, true); }

CMySliderCtrl::~CMySliderCtrl() {
    Close();
    SetParameter(nullptr);
}

generic_parameter* CMySliderCtrl::Parameter() const { return dynamic_cast<generic_parameter*>(GetParameter()); }

platform::TrackBar* CMySliderCtrl::GetTrackBar() const { return m_track; }

int CMySliderCtrl::PositionOf(float normalised) {
    // Adding 0.5 before floor rounds halves up: 0.125 gives 87.5, then 88.
    return static_cast<int>(std::floor(100.0 - static_cast<double>(normalised) * 100.0 + 0.5));
}

void CMySliderCtrl::Open() {
    const WidgetHost host = FindWidgetHost(*this);
    if (m_track == nullptr && host.window != nullptr) {
        auto window = std::make_unique<Window>(*this, host.scale);
        if (window->CreateAt(host, GetRectInHost(), kControlId)) {
            window->SetRange(0, 100);
            window->SetTicFreq(10);
            m_track = window.get();
            SetWindowObject(std::move(window));
        }
    }
    CWndOb::Open();
    OnValueChanged();
}

void CMySliderCtrl::Close() {
    // Nulled before the base class closes, so late scroll or value notices find no track bar.
    m_track = nullptr;
    CWndOb::Close();
}

void CMySliderCtrl::OnValueChanged() {
    generic_parameter* p = Parameter();
    if (p == nullptr || m_track == nullptr) return;
    m_track->SetPos(PositionOf(p->GetNormalised()));
}

void CMySliderCtrl::Scrolled() {
    generic_parameter* p = Parameter();
    if (p == nullptr || m_track == nullptr) return;
    // Position 30 writes (100 - 30) * 0.01 = 0.7. Scrolling yields whole hundredths only, so a
    // value of 0.125 shown at 88 becomes 0.12 if written from there.
    p->SetNormalised(static_cast<float>(m_track->GetRangeMax() - m_track->GetPos()) * 0.01f);
}

}  // namespace kv
