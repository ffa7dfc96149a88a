#include "parameters/variable_holders.h"

#include <algorithm>

namespace kv {

generic_feature::~generic_feature() {
    // One at a time off the list: an Unbind may look at the list.
    while (!m_controls.empty()) {
        generic_control* control = m_controls.front();
        m_controls.erase(m_controls.begin());
        control->Unbind();
    }
}

void generic_feature::Detach(generic_control* control) { std::erase(m_controls, control); }

void generic_variable::UpdateControls() {
    // A control may detach itself (or another) while it redraws: walk a
    // copy and skip the ones that left.
    const std::vector<generic_control*> controls = GetControls();
    for (generic_control* control : controls) {
        const auto& now = GetControls();
        if (std::find(now.begin(), now.end(), control) != now.end()) control->OnFeatureChanged();
    }
}

void variable_float_normalised2::SetValue(float value) {
    m_value = value;
    UpdateControls();
}

void variable_text::SetText(const std::string& text) {
    m_text = text;
    UpdateControls();
}

generic_control::~generic_control() {
    if (m_feature) m_feature->Detach(this);
}

bool generic_control::Bind(generic_feature* feature) {
    if (feature && !AcceptsFeature(feature)) return false;
    if (m_feature) m_feature->Detach(this);
    m_feature = feature;
    if (feature) feature->Attach(this);
    return true;
}

bool generic_event::AcceptsControl(generic_control* control) {
    return dynamic_cast<event_trigger_control*>(control) != nullptr;
}

bool event_trigger_control::AcceptsFeature(generic_feature* feature) {
    return dynamic_cast<generic_event*>(feature) != nullptr;
}

void event_trigger_control::Trigger() {
    if (auto* event = dynamic_cast<generic_event*>(m_feature)) event->Fire();
}

}  // namespace kv
