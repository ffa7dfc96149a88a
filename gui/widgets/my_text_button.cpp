/*
 * Turns a press and a release, by mouse or space bar, into values for the watched parameter first
 * and the mapper second. Colour travels the other way: OnValueChanged reads the parameter and
 * passes it to SetValue, so Press and Release leave the colour alone. Menus open below the button,
 * and the chosen command returns through OnCommand.
 */
#include "gui/widgets/my_text_button.h"

#include "parameters/generic_parameter.h"
#include "platform/x11/virtual_key.h"

namespace kv {

CMyTextButton::CMyTextButton(std::string text, int left, int top, int right, int bottom,
                             platform::COLORREF on_colour, platform::COLORREF off_colour, control_mapper_bmc* mapper)
    : CMyTextLabel(std::move(text), left, top, right, bottom, false),
      m_off_colour(off_colour),
      m_on_colour(on_colour),
      m_mapper(mapper) {
    SetFlags(VOF_CHILDREN_ONLY, false);
    // The mapper points back at this widget until the destructor detaches it.
    if (m_mapper != nullptr) m_mapper->SetWidget(this);
}

CMyTextButton::~CMyTextButton() {
    // The watcher stops before the mapper goes, so no late value reaches it.
    SetParameter(nullptr);
    if (m_mapper != nullptr) m_mapper->SetWidget(nullptr);
    delete m_mapper;
}

void CMyTextButton::SetValue(float normalised) { SetTextColour(normalised > 0.5f ? m_on_colour : m_off_colour); }

void CMyTextButton::OnValueChanged() {
    if (generic_parameter* parameter = WatchedParameter()) SetValue(parameter->GetNormalised());
}

// The chosen item goes through the view to this widget once; its
// OnCommand passes it to the mapper.
void CMyTextButton::ShowChoiceMenu(generic_parameter& parameter) { TrackMenuBelow(BuildChoiceMenu(parameter)); }

void CMyTextButton::ShowCommandMenu(const platform::Menu& menu) { TrackMenuBelow(menu); }

void CMyTextButton::OnCommand(int id, int /*x*/, int /*y*/) {
    if (m_mapper != nullptr) m_mapper->OnCommand(GetViewType(), id);
}

void CMyTextButton::Press() {
    if (generic_parameter* parameter = WatchedParameter()) {
        if (m_latching) {
            // Only exactly 0 toggles to 1; another value, such as 0.3, goes to 0.
            parameter->SetNormalised(parameter->GetNormalised() != 0.0f ? 0.0f : 1.0f);
        } else {
            parameter->SetNormalised(1.0f);
        }
    }
    // The mapper gets 1 on a latching press too, even when the parameter has just toggled to 0.
    if (m_mapper != nullptr) m_mapper->OnWidgetValue(1.0f);
}

void CMyTextButton::Release() {
    if (m_latching) return;
    if (generic_parameter* parameter = WatchedParameter()) parameter->SetNormalised(0.0f);
    if (m_mapper != nullptr) m_mapper->OnWidgetValue(0.0f);
}

void CMyTextButton::DoLButtonDown(unsigned flags, int x, int y) {
    // Without the capture taken here, the matching button-up sends no release.
    if (!TestFlags(VOF_NO_MOUSE)) {
        SetCapture();
        Press();
    }
    CMyTextLabel::DoLButtonDown(flags, x, y);
}

void CMyTextButton::DoLButtonUp(unsigned flags, int x, int y) {
    // Read before ReleaseMouse: the capture tells whether the press began on this button.
    const bool pressed = GetCaptureVisual() == this;
    ReleaseMouse();
    if (pressed) Release();
    CMyTextLabel::DoLButtonUp(flags, x, y);
}

void CMyTextButton::DoKeyDown(int key, int repeat, unsigned flags) {
    CMyTextLabel::DoKeyDown(key, repeat, flags);
    if (key == platform::VK_SPACE) Press();
}

void CMyTextButton::DoKeyUp(int key, int repeat, unsigned flags) {
    CMyTextLabel::DoKeyUp(key, repeat, flags);
    if (key == platform::VK_SPACE) Release();
}

}  // namespace kv
