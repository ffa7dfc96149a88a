/*
 * Links one parameter to one host automation index, with a cached normalised value between them. A
 * host value is cached and marked pending, then goes either to the control's unit or into the
 * parameter itself. In the other direction, a parameter notification refreshes the cache and, for
 * a user's change, is reported to the host.
 */
#include "parameters/param_info.h"

#include <algorithm>
#include <cmath>

#include "engine/ug_control.h"
#include "parameters/control.h"
#include "parameters/generic_parameter.h"

namespace kv {

param_info::~param_info() {
    if (m_parameter) m_parameter->RemoveNotifiable(this);
}

void param_info::Attach(HostAutomation* effect, generic_parameter* parameter, int index) {
    if (m_parameter && m_parameter != parameter) m_parameter->RemoveNotifiable(this);
    m_effect = effect;
    m_parameter = parameter;
    m_control.store(dynamic_cast<CControl*>(parameter), std::memory_order_release);
    m_index = index;
    // A host value still pending for the previous parameter is dropped, not applied to the new
    // one.
    m_dirty.store(false, std::memory_order_release);
    if (!parameter) return;
    parameter->AddNotifiable(this);
    m_value.store(parameter->GetNormalised(), std::memory_order_relaxed);
}

void param_info::OnNotify(Notifier* source, int code, intptr_t data) {
    if (!m_parameter || source != static_cast<Notifier*>(m_parameter)) return;
    switch (code) {
        case NC_DELETED:
            m_parameter = nullptr;
            m_control.store(nullptr, std::memory_order_release);
            return;
        case NC_VALUE_CHANGED: {
            const float value = m_parameter->GetNormalised();
            // A change that ends at the cached value stops here, so a position the host has just
            // set is not reported back to it.
            if (value == GetValue()) return;
            m_value.store(value, std::memory_order_relaxed);
            // The cache is already updated by now, so quiet changes and those made by ApplyNow
            // still show in GetValue.
            if (data == 1 || m_in_update || !m_parameter->IsAutomatable() || !m_effect) return;
            m_effect->setParameterAutomated(m_index, value);
            return;
        }
        default: return;
    }
}

bool param_info::SetFromHost(float value) {
    // NaN and the infinities are no position: ignored. A finite value beyond
    // the ends is taken as the end, so the host, the display and the unit
    // never see a position outside 0..1.
    if (!std::isfinite(value)) return false;
    value = std::clamp(value, 0.0f, 1.0f);
    if (value == GetValue()) return false;
    m_value.store(value, std::memory_order_relaxed);
    // Stored after the value with release order, so a thread that sees the flag in ApplyPending
    // also sees this value or a newer one.
    m_dirty.store(true, std::memory_order_release);
    return true;
}

void param_info::ApplyNow() {
    m_dirty.store(false, std::memory_order_release);
    if (!m_parameter) return;
    // Applying can round the value: on a list of 0..3 the base SetNormalised turns 0.4 into item
    // 1, which reads back as 0.333. The flag lets the cache take 0.333 without reporting it to the
    // host.
    m_in_update = true;
    m_parameter->SetNormalised(GetValue());
    m_in_update = false;
}

bool param_info::HandsValuesToUnit() const {
    CControl* control = m_control.load(std::memory_order_acquire);
    return control && dynamic_cast<ug_control*>(control->GetUnit()) != nullptr;
}

void param_info::ApplyPending() {
    // Test and clear are one step, so a value arriving afterwards sets the flag anew and waits for
    // the next call.
    if (!m_dirty.exchange(false, std::memory_order_acq_rel)) return;
    CControl* control = m_control.load(std::memory_order_acquire);
    if (!control) return;
    if (auto* unit = dynamic_cast<ug_control*>(control->GetUnit())) unit->SetNormalisedValue(GetValue());
}

void ApplyPendingParameters(std::span<param_info> records) {
    for (auto it = records.rbegin(); it != records.rend(); ++it) it->ApplyPending();
}

}  // namespace kv
