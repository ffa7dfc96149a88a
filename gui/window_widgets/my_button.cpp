/*
 * Wraps a native push button and turns holding it into 1 and letting go into 0. Mouse, space bar
 * and loss of focus all lead to Send, which passes the value on to its three receivers. The window
 * keeps one flag for the mouse and one for the space bar, so that a release is sent only after its
 * own press. Open creates the window with caption and font, and Close drops both window and font.
 */
#include "gui/window_widgets/my_button.h"

#include "gui/window_widgets/widget_window.h"
#include "parameters/generic_parameter.h"
#include "platform/x11/push_button.h"
#include "platform/x11/virtual_key.h"

namespace kv {

// The press goes out before the button's own handling, the release after
// it.
class CMyButton::Window : public WidgetWindow<platform::PushButton> {
public:
    Window(CMyButton& owner, int scale) : WidgetWindow(owner, scale), m_owner(owner) {}

    void OnButtonDown(int button, platform::Point point, uint32_t modifiers) override {
        if (button == 1) {
            m_held = true;
            m_owner.Send(1.0f);
        }
        WidgetWindow::OnButtonDown(button, point, modifiers);
        if (button == 1) m_owner.ClickSelect();
    }
    void OnButtonUp(int button, platform::Point point, uint32_t modifiers) override {
        platform::PushButton::OnButtonUp(button, point, modifiers);
        // The flag stops a button-up without an earlier press here from sending 0.
        if (button == 1 && m_held) {
            m_held = false;
            m_owner.Send(0.0f);
        }
    }
    bool OnKeyDown(const platform::KeyEvent& key) override {
        // A held key repeats its key-down; the flag lets only the first one send 1.
        if (key.vk == platform::VK_SPACE && !m_space) {
            m_space = true;
            m_owner.Send(1.0f);
        }
        return platform::PushButton::OnKeyDown(key);
    }
    bool OnKeyUp(const platform::KeyEvent& key) override {
        // The result is kept so that the button's own handling is over before the 0 goes out.
        const bool used = platform::PushButton::OnKeyUp(key);
        if (key.vk == platform::VK_SPACE && m_space) {
            m_space = false;
            m_owner.Send(0.0f);
        }
        return used;
    }
    bool OnChar(const platform::KeyEvent& key) override {
        m_owner.DefOnChar(int(key.character));
        return true;
    }
    void OnFocus(bool gained) override {
        // A button that loses the focus while held lets go, as it looks.
        if (!gained && m_space) {
            // Clearing the flag keeps the later key-up from sending a second 0. A mouse press is
            // not ended here; its 0 comes with the button-up.
            m_space = false;
            m_owner.Send(0.0f);
        }
        platform::PushButton::OnFocus(gained);
        if (gained) m_owner.SelectAndFocus();
    }

private:
    CMyButton& m_owner;
    bool m_held = false;
    bool m_space = false;
};

CMyButton::CMyButton(std::string caption, int left, int top, int right, int bottom, control_mapper_bmc* mapper)
    : m_caption(std::move(caption)), m_mapper(mapper) {
    SetFlags(VOF_CENTRE_X | VOF_MENU_TO_PARENT | VOF_TOOLTIP | VOF_PARENT_TOOLTIP, true);
    m_rect = platform::Rect{left, top, right, bottom};
    if (m_mapper != nullptr) m_mapper->SetWidget(this);
}

CMyButton::~CMyButton() {
    // The window goes first, so no press can reach Send while the mapper is being detached and
    // deleted.
    Close();
    SetParameter(nullptr);
    if (m_mapper != nullptr) m_mapper->SetWidget(nullptr);
    delete m_mapper;
}

generic_parameter* CMyButton::Parameter() const { return dynamic_cast<generic_parameter*>(GetParameter()); }

platform::PushButton* CMyButton::GetPushButton() const { return m_button; }

void CMyButton::Send(float value) {
    if (generic_parameter* p = Parameter()) p->SetNormalised(value);
    if (m_mapper != nullptr) m_mapper->OnWidgetValue(value);
    // The qualified name matters: a plain SetValue would reach this class's empty override, and
    // "Position" would not change.
    control_float_normalised::SetValue(value);
}

void CMyButton::Open() {
    const WidgetHost host = FindWidgetHost(*this);
    if (m_button == nullptr && host.window != nullptr) {
        auto window = std::make_unique<Window>(*this, host.scale);
        window->m_text = m_caption;
        // m_font keeps the font alive for as long as the window uses the raw pointer set below it.
        m_font = SkinEditFont(*this);
        window->m_font = &m_font->Font();
        if (window->CreateAt(host, GetRectInHost(), kControlId)) {
            m_button = window.get();
            SetWindowObject(std::move(window));
        }
    }
    CWndOb::Open();
}

void CMyButton::Close() {
    m_button = nullptr;
    CWndOb::Close();
    // Released only after the window is closed, since the window points into it.
    m_font.reset();
}

platform::Size CMyButton::GetMinSize() {
    if (m_caption.empty()) return {20, 15};
    const platform::Size extent = SkinEditFont(*this)->Font().GetTextExtent(m_caption);
    // A caption measuring 40 x 13 gives 48 x 17.
    return {extent.cx + 8, extent.cy + 4};
}

void CMyButton::OnCommand(int id, int /*x*/, int /*y*/) {
    if (m_mapper != nullptr) m_mapper->OnCommand(GetViewType(), id);
}

bool CMyButton::GetControlProperty(int id, std::string& name, generic_control*& control) {
    // For another id, name and control are left unset. For 0 the button hands out itself, being
    // the float control.
    if (id != 0) return false;
    name = "Position";
    control = this;
    return true;
}

// The chosen item goes through the view to this widget once; its
// OnCommand passes it to the mapper.
void CMyButton::ShowChoiceMenu(generic_parameter& parameter) { TrackMenuBelow(BuildChoiceMenu(parameter)); }

void CMyButton::ShowCommandMenu(const platform::Menu& menu) { TrackMenuBelow(menu); }

}  // namespace kv
