/*
 * Runs the arrows that step a number in a neighbouring edit box. The platform control changes the
 * box's text itself; Stepped then has the box commit it, so the parameter is written by the box
 * and not here. The arrows and the box point at each other, and SetBuddy keeps both ends in
 * agreement. Because attaching the control or moving its position rewrites the box, the code saves
 * and restores the box's text around these steps.
 */
#include "gui/window_widgets/my_spin_button_ctrl.h"

#include <algorithm>
#include <charconv>

#include "gui/window_widgets/my_edit.h"
#include "gui/window_widgets/widget_window.h"
#include "parameters/generic_parameter.h"
#include "platform/x11/edit_box.h"
#include "platform/x11/up_down.h"

namespace kv {

class CMySpinButtonCtrl::Window : public WidgetWindow<platform::UpDown> {
public:
    Window(CMySpinButtonCtrl& owner, int scale) : WidgetWindow(owner, scale), m_owner(owner) {
        m_on_change = [this](int) { m_owner.Stepped(); };
    }
    void OnButtonDown(int button, platform::Point point, uint32_t modifiers) override {
        // Disabled arrows swallow the press before the control sees it, so no step starts.
        if (!m_owner.m_enabled) return;
        WidgetWindow::OnButtonDown(button, point, modifiers);
    }

private:
    CMySpinButtonCtrl& m_owner;
};

CMySpinButtonCtrl::~CMySpinButtonCtrl() {
    Close();
    SetParameter(nullptr);
    SetBuddy(nullptr);
}

generic_parameter* CMySpinButtonCtrl::Parameter() const {
    return dynamic_cast<generic_parameter*>(GetParameter());
}

platform::UpDown* CMySpinButtonCtrl::GetUpDown() const { return m_spin; }

void CMySpinButtonCtrl::SetBuddy(CMyEdit* buddy) {
    if (buddy == m_buddy) return;
    // The old box's window is let go before m_buddy changes, and the new one is attached only
    // after both pointers are set. SetBuddy(nullptr) ends with no link on either side.
    DetachBuddyWindow();
    if (m_buddy != nullptr) m_buddy->SetSpin(nullptr);
    m_buddy = buddy;
    if (m_buddy != nullptr) m_buddy->SetSpin(this);
    AttachBuddyWindow();
}

void CMySpinButtonCtrl::DetachBuddyWindow() {
    if (m_spin != nullptr) m_spin->SetBuddy(nullptr);
}

void CMySpinButtonCtrl::AttachBuddyWindow() {
    if (m_spin == nullptr || m_buddy == nullptr || m_buddy->GetEditBox() == nullptr) return;
    // Attaching shows the position in the box: keep the box's own text.
    const std::string text = m_buddy->GetEditBox()->Text();
    m_spin->SetBuddy(m_buddy->GetEditBox());
    m_buddy->GetEditBox()->SetText(text);
}

void CMySpinButtonCtrl::Stepped() {
    // Forces the write, so a step reaches the parameter even if the box does not count as
    // modified.
    if (m_buddy != nullptr) m_buddy->CommitText(true);
}

void CMySpinButtonCtrl::Open() {
    const WidgetHost host = FindWidgetHost(*this);
    if (m_spin == nullptr && host.window != nullptr) {
        auto window = std::make_unique<Window>(*this, host.scale);
        if (window->CreateAt(host, GetRectInHost(), kControlId)) {
            m_spin = window.get();
            SetWindowObject(std::move(window));
        }
    }
    CWndOb::Open();
    OnEnableChanged();
    if (m_spin == nullptr) return;
    // Range and position first: the box keeps its own text when attached.
    if (generic_parameter* p = Parameter()) {
        m_spin->SetRange(p->GetMinimum(), p->GetMaximum());
        OnValueChanged();
    } else {
        m_spin->SetRange(1, 128);
        m_spin->SetPos(1);
    }
    AttachBuddyWindow();
}

void CMySpinButtonCtrl::Close() {
    // Must precede clearing m_spin, through which it reaches the control.
    DetachBuddyWindow();
    m_spin = nullptr;
    CWndOb::Close();
}

platform::Size CMySpinButtonCtrl::GetMinSize() {
    const std::shared_ptr<const FontCache> font = SkinEditFont(*this);
    // A 7 x 13 character gives 18 x 20; a 20 x 24 one gives 20 x 24.
    return {std::max(18, font->CharWidth()), std::max(20, font->CharHeight())};
}

void CMySpinButtonCtrl::OnValueChanged() {
    generic_parameter* p = Parameter();
    if (p == nullptr || m_spin == nullptr) return;
    const std::string text = p->GetValueText();
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be an integer that fits an int: "12" gives 12, while "1.5", "12 dB" and
    // empty text give 0.
    if (error != std::errc() || end != text.data() + text.size()) value = 0;
    // The box keeps what it shows; the arrows only take the number.
    platform::EditBox* box = m_spin->Buddy();
    if (box == nullptr) {
        m_spin->SetPos(value);
        return;
    }
    const std::string shown = box->Text();
    // Detached while the position moves, so the number does not replace the box's text. Attaching
    // again shows the position, hence the restored text afterwards.
    m_spin->SetBuddy(nullptr);
    m_spin->SetPos(value);
    m_spin->SetBuddy(box);
    box->SetText(shown);
}

void CMySpinButtonCtrl::OnEnableChanged() {
    generic_parameter* p = Parameter();
    // Without a parameter the arrows stay enabled.
    m_enabled = p == nullptr || p->IsEditable();
}

}  // namespace kv
