#include "plugins/zintone/module.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace zintone {

using namespace kv_sdk;

namespace {

// This library's build of the SDK: no SDK version answer, and exactly the
// pins it describes.
constexpr SdkOptions kSdkOptions{0, PinCountRule::DescribedOnly};

}  // namespace

Module::Module(host_callback callback) : KVModule_base(callback, kSdkOptions) {}

bool Module::GetModuleProperties(module_properties* properties) {
    properties->name = "Zintone";
    properties->id = "zrmaker Zintone v 1.0";
    properties->about = "Zintone v 1.0\nA cheap sine oscillator: a two-term recurrence, "
                        "with phase-continuous pitch changes.";
    properties->flags = 0;
    return true;
}

bool Module::GetPinProperties(int index, pin_description* description) {
    switch (index) {
    case PN_PITCH:
        description->variable = &m_pitch;
        description->direction = DR_IN;
        description->datatype = DT_AUDIO;
        description->name = "Pitch";
        description->default_value = "5";
        return true;
    case PN_SIGNAL_OUT:
        description->variable = &m_signal_out;
        description->direction = DR_OUT;
        description->datatype = DT_AUDIO;
        description->name = "Signal Out";
        description->default_value = "0";
        return true;
    case PN_FREQ_SCALE:
        description->variable = &m_freq_scale;
        description->direction = DR_PARAMETER;
        description->datatype = DT_ENUM;
        description->name = "Freq Scale";
        description->default_value = "0";
        description->type_text = "1 Volt/Octave,1 Volt/kHz";
        return true;
    default:
        return false;
    }
}

void Module::Open() {
    SetProcessRoutine(static_cast<ProcessRoutine>(&Module::ProcessSine));
    KVModule_base::Open();
    m_previous_pitch = -999.0f;
    m_period = 1.0 / SampleRate();
    m_y1 = 0.0;
    m_first_time = true;
    Pin(PN_SIGNAL_OUT)->TransmitStatus(SampleClock(), ST_RUN);
}

void Module::OnInputStatusChange(KVPin* pin) {
    // A new scale must take effect even while the pitch holds still: make
    // the next sample count as a pitch change (the phase is kept).
    if (pin->Index() == PN_FREQ_SCALE)
        m_previous_pitch = std::nanf("");
}

void Module::SetPitch(float pitch) {
    m_freq_hz = m_freq_scale == FREQ_SCALE_VOLT_PER_KHZ ? 10000.0 * pitch
                                                        : 440.0 * std::exp2(10.0 * pitch - 5.0);
    double w = 2.0 * std::numbers::pi * m_freq_hz * m_period;
    // A pitch or sample rate that gives no usable step holds the output
    // where it is rather than poisoning the recurrence for good. A step
    // beyond half the sample rate aliases anyway: folding it into [-pi, pi]
    // gives the same samples and keeps cos w and sin(phi + w) consistent
    // for absurdly high pitches.
    w = std::isfinite(w) ? std::remainder(w, 2.0 * std::numbers::pi) : 0.0;
    const double previous_w = m_w;
    m_w = w;
    m_k = 2.0 * std::cos(w);
    if (m_first_time || !std::isfinite(m_y1) || !std::isfinite(m_y2)) {
        m_y1 = 0.0;
        m_y2 = -std::sin(w);
        m_first_time = false;
    } else {
        // Keep the phase: y1 = sin(theta); step back from it at the new rate.
        // Which side of the wave theta is on (rising: cos theta > 0) follows
        // exactly from the last two samples and the step that made them:
        // y1 cos w0 - y2 = cos(theta) sin w0. (Comparing y1 with y2 alone
        // misjudges the side whenever a peak lies between them, and reflects
        // the phase.) The recurrence drifts a little, so clamp y1 for the
        // arcsine.
        const double phi = std::asin(std::clamp(m_y1, -1.0, 1.0));
        const double side = (m_y1 * std::cos(previous_w) - m_y2) * std::sin(previous_w);
        const bool falling = side < 0.0 || (side == 0.0 && m_y2 > m_y1);
        m_y2 = falling ? std::sin(phi + w) : std::sin(phi - w);
    }
    m_previous_pitch = pitch;
}

void Module::ProcessSine(int bufferOffset, int sampleFrames) {
    if (!m_pitch || !m_signal_out)
        return;
    const float* pitch = m_pitch + bufferOffset;
    float* out = m_signal_out + bufferOffset;
    double k = m_k;
    double y1 = m_y1;
    double y2 = m_y2;
    for (int i = 0; i < sampleFrames; ++i) {
        if (pitch[i] != m_previous_pitch) {
            m_y1 = y1;
            m_y2 = y2;
            SetPitch(pitch[i]);
            k = m_k;
            y1 = m_y1;
            y2 = m_y2;
        }
        const double y = k * y1 - y2;
        y2 = y1;
        y1 = y;
        out[i] = static_cast<float>(0.5 * y);
    }
    m_y1 = y1;
    m_y2 = y2;
}

}  // namespace zintone

namespace kv_sdk {

KVModule_base* NewModule(host_callback callback) {
    return new (std::nothrow) zintone::Module(callback);
}

}  // namespace kv_sdk
