#include "modules/controls/ug_slider.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "base/conversions.h"
#include "document/containers/control.h"
#include "engine/core/uplug.h"
#include "modules/controls/ctl_slider.h"

namespace kv {

ug_base* ug_slider::CreateInstance() { return new (std::nothrow) ug_slider(); }

ug_slider::ug_slider() { m_flags |= UGF_NEVER_SLEEP; }

void ug_slider::ListInterface(std::vector<InterfaceObject>& pins) {
    ug_control::ListInterface(pins);
    pins.emplace_back(nullptr, "Signal Out", DR_OUT, DT_AUDIO, "", "", 0, "");
    pins.emplace_back(&m_lo, "Lo Value", DR_PARAMETER, DT_FLOAT, "0", "", 0, "Minimum output value");
    pins.emplace_back(&m_hi, "Hi Value", DR_PARAMETER, DT_FLOAT, "10", "", 0, "Maximum output value");
    pins.emplace_back(&m_appearance, "Appearance", DR_PARAMETER, DT_ENUM, "1",
                      "None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button (toggle),Plain "
                      "Button, Small Knob, Small Button, Small Button (Toggle)",
                      0, "Sets the appearance of the control");
    // Options only the document reads: no variable.
    pins.emplace_back(nullptr, "Show Readout", DR_PARAMETER, DT_BOOL, "1", "", 0, "Adds text readout of value");
    pins.emplace_back(nullptr, "Show Title On Panel", DR_PARAMETER, DT_BOOL, "1", "", 0,
                      "Leaves control's title blank on Control Panel");
}

int32_t ug_slider::RampLength() const {
    switch (m_appearance) {
        case SA_BUTTON:
        case SA_BUTTON_TOGGLE:
        case SA_PLAIN_BUTTON: return kButtonRampSamples;
        default: return static_cast<int32_t>(SampleRate()) / 32;
    }
}

float ug_slider::SnappedOutput(double volts) const {
    if (IsButtonAppearance(m_appearance)) volts = SnapToNearerEnd(volts, m_lo, m_hi);
    // Held to the float range; unlike ClampToFloat, a NaN (a snapped end
    // whose Lo or Hi pin is wired) passes through unchanged.
    constexpr double kMax = std::numeric_limits<float>::max();
    const double value = volts * 0.1;
    return static_cast<float>(value > kMax ? kMax : value < -kMax ? -kMax : value);
}

void ug_slider::SetOutput(float value, int32_t ramp_samples) {
    m_output_value.store(value, std::memory_order_relaxed);
    m_output.SetValueRamped(m_clock, value, ramp_samples);
    SET_PROCESS(&ug_slider::ProcessRamp);
}

void ug_slider::Open() {
    ug_control::Open();
    // The first value came (UI event 2) before the pins held their values:
    // snapped now.
    if (m_recalled_before_open) m_output_value.store(SnappedOutput(m_recalled_volts), std::memory_order_relaxed);
    m_output.SetPlug(GetPlug(PN_SIGNAL_OUT));
    SetOutput(GetOutputValue(), 0);
}

void ug_slider::Wake() {
    ug_base::Wake();
    m_output.ResetCountdown();
}

void ug_slider::RecallPatchValue(int32_t program, int32_t ramp) {
    // The document's stored volts, read without a lock (CControl keeps them
    // in atomics that are never reallocated while the engine runs).
    const auto* control = dynamic_cast<const CControl*>(m_cug);
    const double volts = control ? control->ReadPatchDoubleForUnit(program) : 0.0;
    if (!(m_flags & UGF_OPEN)) {
        m_recalled_volts = volts;
        m_recalled_before_open = true;
        m_output_value.store(SnappedOutput(volts), std::memory_order_relaxed);
        return;
    }
    SetOutput(SnappedOutput(volts), ramp ? RampLength() : 0);
}

bool ug_slider::SetNormalisedValue(float normalised) {
    // A position outside 0..1 would drive the output past Lo or Hi (an
    // infinite one to an infinite signal): it is taken as the nearer end.
    // NaN is no position: the output keeps its value.
    if (std::isnan(normalised)) return false;
    normalised = std::clamp(normalised, 0.0f, 1.0f);
    const float value = (m_lo + (m_hi - m_lo) * normalised) * 0.1f;
    if (std::isnan(value) || value == GetOutputValue()) return false;
    if (!(m_flags & UGF_OPEN)) {
        m_recalled_before_open = false;
        m_output_value.store(value, std::memory_order_relaxed);
        return true;
    }
    Resume();
    SetOutput(value, RampLength());
    QueueGuiUpdate();
    return true;
}

float ug_slider::GetNormalisedValue() {
    const float volts = GetOutputValue() * 10.0f;
    if (m_hi == m_lo) return volts >= m_lo ? 1.0f : 0.0f;
    return (volts - m_lo) / (m_hi - m_lo);
}

std::string ug_slider::GetValueText() { return FormatDecimals(static_cast<double>(GetOutputValue() * 10.0f), 3); }

void ug_slider::ProcessRamp(int buffer_offset, int sample_frames) {
    bool idle = true;
    m_output.Process(buffer_offset, sample_frames, idle);
    if (idle) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

}  // namespace kv
