/*
 * Keeps a platform edit box and a parameter's value text in step. Open creates the box in the host
 * window and loads the text; typing only sets m_modified, and CommitText carries the text to the
 * parameter when the focus leaves, the box closes or the spin button steps. In the other direction
 * OnValueChanged overwrites the box and drops the flag. m_edit is borrowed and null while there is
 * no window, so methods test it before touching the box.
 */
#include "gui/window_widgets/my_edit.h"

#include "engine/core/interface_object.h"
#include "gui/window_widgets/my_spin_button_ctrl.h"
#include "gui/window_widgets/widget_window.h"
#include "parameters/generic_parameter.h"
#include "platform/x11/edit_box.h"

namespace kv {

// The platform edit box as the widget's window: Tab and Enter move the
// focus instead of reaching the box; the focus leaving writes the text.
class CMyEdit::Window : public WidgetWindow<platform::EditBox> {
public:
    Window(CMyEdit& owner, int scale) : WidgetWindow(owner, scale), m_owner(owner) {
        m_on_change = [this] { m_owner.m_modified = true; };
    }

    void OnButtonDown(int button, platform::Point point, uint32_t modifiers) override {
        WidgetWindow::OnButtonDown(button, point, modifiers);
        if (button == 1) m_owner.ClickSelect();
    }
    bool OnChar(const platform::KeyEvent& key) override {
        // Characters stay with the widget: none reaches the windows behind.
        if (key.character == 9 || key.character == 13) {
            m_owner.DefOnChar(int(key.character));
        } else {
            platform::EditBox::OnChar(key);
        }
        return true;
    }
    void OnFocus(bool gained) override {
        platform::EditBox::OnFocus(gained);
        if (gained) {
            // The qualified call goes past CMyEdit::SetFocus, which would select the whole text
            // each time the box gains the focus.
            m_owner.CVisualOb::SetFocus();
        } else {
            m_owner.CommitText(false);
        }
    }

private:
    CMyEdit& m_owner;
};

CMyEdit::CMyEdit(const platform::Rect* rect, int datatype) : m_datatype(datatype) {
    SetFlags(datatype == DT_TEXT ? VOF_STRETCH_X : VOF_CENTRE_X, true);
    if (rect != nullptr) m_rect = *rect;
}

CMyEdit::~CMyEdit() {
    // Close comes first, while the parameter is still attached, because it may have typed text to
    // write.
    Close();
    SetParameter(nullptr);
    if (m_spin != nullptr) m_spin->SetBuddy(nullptr);
}

generic_parameter* CMyEdit::Parameter() const { return dynamic_cast<generic_parameter*>(GetParameter()); }

platform::EditBox* CMyEdit::GetEditBox() const { return m_edit; }

std::string CMyEdit::GetWindowText() const { return m_edit != nullptr ? m_edit->Text() : std::string(); }

void CMyEdit::SetParameter(Notifier* parameter) {
    if (parameter != nullptr) SetFlags(VOF_TOOLTIP, true);
    ParamWatcher::SetParameter(parameter);
    if (generic_parameter* p = Parameter()) m_datatype = p->GetDatatype();
}

void CMyEdit::Open() {
    const WidgetHost host = FindWidgetHost(*this);
    if (m_edit == nullptr && host.window != nullptr) {
        auto window = std::make_unique<Window>(*this, host.scale);
        window->m_read_only = TestFlags(VOF_NO_MOUSE);
        m_font = SkinEditFont(*this);
        window->m_font = &m_font->Font();
        // If creation fails, the unique_ptr destroys the window and m_edit stays null; the visual
        // still opens, without a box.
        if (window->CreateAt(host, GetRectInHost(), kControlId)) {
            m_edit = window.get();
            SetWindowObject(std::move(window));
        }
    }
    CWndOb::Open();
    OnEnableChanged();
    OnValueChanged();
}

void CMyEdit::Close() {
    // A window closed with typed text still writes it, as losing the focus
    // would.
    if (IsOpen()) CommitText(false);
    if (m_spin != nullptr) m_spin->DetachBuddyWindow();
    // Cleared before the base class closes, so a focus loss reported during the teardown finds no
    // box and writes nothing. The font is released last because the window holds a bare pointer to
    // it.
    m_edit = nullptr;
    CWndOb::Close();
    m_font.reset();
}

void CMyEdit::CommitText(bool always) {
    const bool write = m_modified || always;
    // The flag drops before the write, so a CommitText(false) reached from inside SetValueText
    // does not write again.
    m_modified = false;
    if (m_edit == nullptr || !write) return;
    if (generic_parameter* p = Parameter()) p->SetValueText(m_edit->Text());
}

void CMyEdit::OnValueChanged() {
    generic_parameter* p = Parameter();
    if (p == nullptr) return;
    if (m_edit != nullptr) m_edit->SetText(p->GetValueText());
    // Cleared after SetText, so a change the box reports for this text does not count as typing.
    m_modified = false;
}

void CMyEdit::OnEnableChanged() {
    generic_parameter* p = Parameter();
    if (p == nullptr) return;
    const bool editable = p->IsEditable();
    SetFlags(VOF_NO_MOUSE, !editable);
    if (m_edit != nullptr) m_edit->m_read_only = !editable;
}

platform::Size CMyEdit::GetMinSize() {
    const std::shared_ptr<const FontCache> font = SkinEditFont(*this);
    // With characters 7 pixels wide, an unset width gives a text box 6 * 7 + 2 = 44 pixels and
    // other boxes 4 * 7 + 2 = 30.
    const int chars = m_width_chars >= 0 ? m_width_chars : (m_datatype == DT_TEXT ? 6 : 4);
    return {chars * font->CharWidth() + 2, font->CharHeight()};
}

std::string CMyEdit::GetTooltipText() {
    generic_parameter* p = Parameter();
    return p != nullptr ? p->GetHint() : std::string();
}

void CMyEdit::OnKillFocus() {
    CommitText(false);
    CWndOb::OnKillFocus();
}

void CMyEdit::SetFocus() {
    CWndOb::SetFocus();
    if (m_edit != nullptr) m_edit->SetSel(0, m_edit->Text().size());
}

void CMyEdit::OnChar(int character, int /*repeat*/, unsigned /*flags*/) { DefOnChar(character); }

}  // namespace kv
