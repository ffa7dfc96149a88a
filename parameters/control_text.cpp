/*
 * Carries a text between a control and its bound variable_text. The cast yields null for an
 * unbound control, so a read then returns an empty string.
 */
#include "parameters/control_text.h"

namespace kv {

bool control_text::AcceptsFeature(generic_feature* feature) {
    return dynamic_cast<variable_text*>(feature) != nullptr;
}

void control_text::SetText(const std::string& text) {
    if (auto* variable = dynamic_cast<variable_text*>(m_feature)) variable->SetText(text);
}

std::string control_text::GetText() {
    auto* variable = dynamic_cast<variable_text*>(m_feature);
    return variable ? variable->GetText() : std::string{};
}

}  // namespace kv
