#include "document/containers/param_info.h"

#include <algorithm>
#include <cmath>

#include "document/containers/control.h"
#include "engine/voices/ug_control.h"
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
    if (!parameter) {
        m_state.store(Pack(GetValue(), false), std::memory_order_release);
        return;
    }
    parameter->AddNotifiable(this);
    m_state.store(Pack(parameter->GetNormalised(), false), std::memory_order_release);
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
            if (data == 1 || m_in_update) {
                // From the engine, a program change or the host's own value:
                // a host value still on its way to the unit is newer.
                CacheUnlessPending(value);
                return;
            }
            // The user moved it: newer than any host value still waiting,
            // which it replaces (the unit gets the user's value from the
            // document).
            const float before = ValueOf(m_state.exchange(Pack(value, false), std::memory_order_acq_rel));
            if (value == before || !m_parameter->IsAutomatable() || !m_effect) return;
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
    // Value and dirty in one store: a reader never pairs this value with
    // an old flag, nor the flag with an old value.
    m_state.store(Pack(value, true), std::memory_order_release);
    return true;
}

float param_info::TakeDirty() {
    uint64_t word = m_state.load(std::memory_order_acquire);
    while (DirtyOf(word) &&
           !m_state.compare_exchange_weak(word, Pack(ValueOf(word), false), std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
    }
    return ValueOf(word);
}

bool param_info::CacheUnlessPending(float value) {
    uint64_t word = m_state.load(std::memory_order_acquire);
    while (!DirtyOf(word) && ValueOf(word) != value) {
        if (m_state.compare_exchange_weak(word, Pack(value, false), std::memory_order_acq_rel,
                                          std::memory_order_acquire))
            return true;
    }
    return false;
}

void param_info::ApplyNow() {
    const float value = TakeDirty();
    if (!m_parameter) return;
    m_in_update = true;
    m_parameter->SetNormalised(value);
    m_in_update = false;
}

void param_info::StoreInDocument() {
    CControl* control = m_control.load(std::memory_order_acquire);
    if (!control) {
        ApplyNow();
        return;
    }
    m_in_update = true;
    control->StoreNormalisedQuietly(GetValue());
    m_in_update = false;
}

bool param_info::HandsValuesToUnit() const {
    CControl* control = m_control.load(std::memory_order_acquire);
    return control && dynamic_cast<ug_control*>(control->GetUnit()) != nullptr;
}

void param_info::ApplyPending() {
    uint64_t word = m_state.load(std::memory_order_acquire);
    if (!DirtyOf(word)) return;
    CControl* control = m_control.load(std::memory_order_acquire);
    auto* unit = control ? dynamic_cast<ug_control*>(control->GetUnit()) : nullptr;
    if (unit) unit->SetNormalisedValue(ValueOf(word));
    // Clean only now that the unit holds the value: a refresh the GUI runs
    // meanwhile reads a unit that is never older than a clean cache. A
    // value the host set since keeps the record dirty for the next block.
    m_state.compare_exchange_strong(word, Pack(ValueOf(word), false), std::memory_order_acq_rel,
                                    std::memory_order_relaxed);
}

void ApplyPendingParameters(std::span<param_info> records) {
    for (auto it = records.rbegin(); it != records.rend(); ++it) it->ApplyPending();
}

}  // namespace kv
