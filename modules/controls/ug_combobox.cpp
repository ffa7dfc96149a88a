/*
 * Keeps one 16-bit list value and sends it to the connected inputs as one-off state changes.
 * RecallPatchValue takes the value from the document and SetNormalisedValue from a 0..1 position;
 * both store it through SetChoice and transmit only when UGF_OPEN is set. GetNormalisedValue maps
 * the value back to a position.
 */
#include "modules/controls/ug_combobox.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/conversions.h"
#include "document/containers/control.h"
#include "engine/core/uplug.h"

namespace kv {

ug_base* ug_combobox::CreateInstance() { return new (std::nothrow) ug_combobox(); }

ug_combobox::ug_combobox() { m_flags |= UGF_NEVER_SLEEP; }

void ug_combobox::ListInterface(std::vector<InterfaceObject>& pins) {
    ug_control::ListInterface(pins);
    pins.emplace_back(&m_choice, "Choice", DR_OUT, DT_ENUM, "", "", 0,
                      "Connect this to any input needing a list of values");
    // Options only the document reads: no variable.
    pins.emplace_back(nullptr, "Appearance", DR_PARAMETER, DT_ENUM, "0",
                      "Combo Box=0, LED Stack, Labeled LED Stack, Selector, Button Stack, Rotary Switch, Rotary (No "
                      "Text), Up/Down Select",
                      0, "Sets the appearance of the control");
    pins.emplace_back(nullptr, "Show Title On Panel", DR_PARAMETER, DT_BOOL, "1", "", 0,
                      "Leaves control's title blank on Control Panel");
}

void ug_combobox::Open() {
    ug_control::Open();
    SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

void ug_combobox::SetChoice(int16_t value) {
    // The atomic_ref lets m_choice stay a plain int16_t for the pin list while another thread
    // reads it without a data race.
    std::atomic_ref<int16_t>(m_choice).store(value, std::memory_order_relaxed);
}

void ug_combobox::RecallPatchValue(int32_t program, int32_t /*ramp*/) {
    // The document's stored integers, read without a lock (CControl keeps
    // them in atomics that are never reallocated while the engine runs).
    const auto* control = dynamic_cast<const CControl*>(m_cug);
    // Without a CControl behind the unit the choice becomes 0.
    SetChoice(static_cast<int16_t>(control ? control->ReadPatchIntForUnit(program) : 0));
    if (m_flags & UGF_OPEN) GetPlug(PN_CHOICE)->TransmitState(m_clock, ST_ONE_OFF);
}

bool ug_combobox::SetNormalisedValue(float normalised) {
    if (std::isnan(normalised)) return false;
    normalised = std::clamp(normalised, 0.0f, 1.0f);
    const float span = static_cast<float>(m_maximum - m_minimum);
    // Rounds to the nearest value, halves upward: for a range of 2 to 5, position 0.5 gives
    // floor(1.5 + 2 + 0.5) = 4.
    const auto value = static_cast<int16_t>(std::floor(span * normalised + static_cast<float>(m_minimum) + 0.5f));
    // Positions that round to the value already held send nothing, so a slow controller sweep
    // causes one change per list step.
    if (value == GetChoice()) return false;
    SetChoice(value);
    if (!(m_flags & UGF_OPEN)) return true;
    Resume();
    GetPlug(PN_CHOICE)->TransmitState(m_clock, ST_ONE_OFF);
    QueueGuiUpdate();
    return true;
}

float ug_combobox::GetNormalisedValue() {
    // Equal ends would make the divisor below zero.
    if (m_maximum == m_minimum) return 0.0f;
    return static_cast<float>(GetChoice() - m_minimum) / static_cast<float>(m_maximum - m_minimum);
}

std::string ug_combobox::GetValueText() { return IntToString(GetChoice()); }

}  // namespace kv
