/*
 * Turns a voltage into one of the values of a list. Open takes the values from the document's list
 * plug, and SetFromInput rounds the input to an item and sends its value if it differs. The bounds
 * m_lower and m_upper spare ProcessStreaming that work while the input stays between them.
 */
#include "modules/switches/ug_voltage_to_enum.h"

#include <cmath>
#include <string>

#include "base/enum_list.h"
#include "document/modules/cug.h"
#include "document/modules/plug2.h"
#include "engine/core/uplug.h"

namespace kv {

namespace {
constexpr float kThird = 0.33333334f;
}

ug_voltage_to_enum::ug_voltage_to_enum() { SET_PROCESS(&ug_voltage_to_enum::ProcessStreaming); }

void ug_voltage_to_enum::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal in", DR_IN, DT_AUDIO, "0", "", 0x200, "Input signal", &m_input);
    pins.emplace_back(&m_value, "List Out", DR_OUT, DT_ENUM, "0", "", 0, "");
}

void ug_voltage_to_enum::Open() {
    ug_base::Open();
    auto* first = static_cast<ug_voltage_to_enum*>(FirstOfCloneChain());
    if (first != this) {
        // Clones copy the list of the first unit in the chain, which must have filled it before
        // they open.
        m_item_values = first->m_item_values;
    } else if (m_cug) {
        for (CPlug2* plug : m_cug->GetPlugs()) {
            if (plug->GetPinIndex() != PN_LIST_OUT) continue;
            m_item_values.clear();
            it_enum_list items(plug->GetEnumList());
            for (; !items.IsDone(); items.Next()) m_item_values.push_back(static_cast<int16_t>(items.CurrentItem()->value));
            break;
        }
    }
    m_steps = static_cast<float>(m_item_values.size()) - 1.0f;
    m_lower = -1e8f;
    // These are the bounds SetFromInput gives item 0; with fewer than two items they are wide
    // open.
    m_upper = m_steps > 0.0f ? 1.0f / m_steps + (1.0f / m_steps) * kThird : 1e8f;
}

void ug_voltage_to_enum::InputStateChanged(uint32_t time, plug_connection* connection, state_type state) {
    UPlug* input = GetPlug(PN_SIGNAL_IN);
    if (connection->m_target != input) return;
    if (state == ST_RUN) {
        SET_PROCESS(&ug_voltage_to_enum::ProcessStreaming);
    } else {
        // A static input is rounded without a look at the bounds, and one lookup is enough, so the
        // unit can sleep at once.
        SetFromInput(time, input->GetCurrentValue());
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    }
}

void ug_voltage_to_enum::ProcessStreaming(int buffer_offset, int sample_frames) {
    const float* in = m_input ? m_input + buffer_offset : nullptr;
    if (!in) return;
    for (int k = 0; k < sample_frames; ++k) {
        const float x = in[k];
        // NaN fails both tests and is never looked up.
        if (x < m_lower || x > m_upper) SetFromInput(m_clock + static_cast<uint32_t>(k), x);
    }
}

void ug_voltage_to_enum::SetFromInput(uint32_t time, float x) {
    // An empty list has no item to choose.
    if (m_item_values.empty()) return;
    // A non-finite input reads as 0 V.
    if (!std::isfinite(x)) x = 0.0f;
    // With 5 items m_steps is 4, so 0.4 (4 V) gives floor(1.6 + 0.5) = 2, the third item. The
    // limits below keep the index inside the list before the cast.
    float d = std::floor(x * m_steps + 0.5f);
    if (d < 0.0f) d = 0.0f;
    if (d > m_steps) d = m_steps;
    const int16_t v = m_item_values[static_cast<size_t>(d)];
    if (v == m_value) return;
    // Set before the state goes out, as the pin is bound to m_value.
    m_value = v;
    GetPlug(PN_LIST_OUT)->TransmitState(time, ST_ONE_OFF);
    const float b = 1.0f / m_steps;
    // The end items have wide bounds on their outer side, so an input somewhat beyond the range is
    // not looked up at each sample.
    m_lower = d > 0.0f ? b * d - b * kThird : -1e8f;
    m_upper = d < m_steps ? b * kThird + b * (d + 1.0f) : 1e8f;
}

}  // namespace kv
