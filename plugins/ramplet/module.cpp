/*
 * Generates one envelope segment each time the gate rises, moving a level from start to end along
 * a line or a precomputed curve, and pulses its gate output at the end so that another segment can
 * follow. Open fills the curve tables, and ProcessSegment does all per-sample work, calling
 * StartSegment for gate rises and loops. After a segment ends, a one-block countdown runs before
 * ProcessSegment hands over to ProcessThenSleep, which may put the module to sleep.
 * OnInputStatusChange picks between the two routines again whenever an input's status changes.
 */
#include "plugins/ramplet/module.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

namespace ramplet {

using namespace kv_sdk;

namespace {

constexpr SdkOptions kSdkOptions{0, PinCountRule::HostCountAutoDuplicate};

}  // namespace

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
double RoundHalfEven(double x) {
    const double below = std::floor(x);
    const double diff = x - below;
    if (diff < 0.5) return below;
    if (diff > 0.5) return below + 1.0;
    return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

// NaN differs from every number, so the first sample processed is sure to compute the level
// difference.
Module::Module(host_callback callback)
    : KVModule_base(callback, kSdkOptions),
      m_previous_start(std::numeric_limits<float>::quiet_NaN()),
      m_previous_end(std::numeric_limits<float>::quiet_NaN()) {}

bool Module::GetModuleProperties(module_properties* properties) {
    properties->name = "Ramplet";
    properties->id = "zrmaker Ramplet2 module";
    properties->about = "Ramplet v 1.3.1\nOne envelope segment: a ramp from a start level to an end "
                        "level along a linear, exponential, logarithmic or S-shaped curve. Chain "
                        "several through their gate outputs to build an envelope.";
    properties->flags = 0;
    return true;
}

bool Module::GetPinProperties(int index, pin_description* d) {
    struct PinRow {
        float** audio;
        int32_t direction;
        const char* name;
        const char* default_value;
        int32_t flags;
    };
    // The row order is the pin numbering and must stay in step with the PN_ constants. The rows
    // hold addresses of this object's members, so the table cannot be shared between instances.
    // The curve row has no audio buffer because its variable is the enum set below.
    const PinRow rows[] = {
        {&m_gate_in, DR_IN, "Gate In", "0", 0},
        {&m_start_level, DR_IN, "Start Level", "0", IOF_NO_POLY},
        {&m_end_level, DR_IN, "End Level", "0", IOF_NO_POLY},
        {&m_rate, DR_IN, "Rate", "0", IOF_NO_POLY},
        {&m_release_gate, DR_IN, "Release Gate", "1", 0},
        {&m_loop, DR_IN, "Loop", "0", IOF_NO_POLY},
        {nullptr, DR_IN, "Response Curve", "0", 0},
        {&m_gate_out, DR_OUT, "Gate Out", "0", 0},
        {&m_level_out, DR_OUT, "Level Out", "0", 0},
        {&m_envelope_out, DR_OUT, "Envelope Out", "0", 0},
    };
    if (index < 0 || index >= static_cast<int>(std::size(rows))) return false;
    const PinRow& row = rows[index];
    d->direction = row.direction;
    d->name = row.name;
    d->default_value = row.default_value;
    d->flags = row.flags;
    if (index == PN_CURVE) {
        d->variable = &m_curve;
        d->datatype = DT_ENUM;
        d->type_text = "Linear,Exp,Log,S-curve";
    } else {
        d->variable = row.audio;
        d->datatype = DT_AUDIO;
    }
    return true;
}

void Module::Open() {
    SetProcessRoutine(static_cast<ProcessRoutine>(&Module::ProcessSegment));
    KVModule_base::Open();
    const double e10 = std::exp(10.0) - 1.0;
    const double ln11 = std::log(11.0);
    // Each entry advances x by 0.01, so position 1000, the end of a segment, stands for x = 10.
    // The exponential and logarithmic curves reach 1 there; halfway they stand at about 0.007 and
    // 0.747. The S-curve only comes close to its limits, running from about 0.0001 to 0.9998.
    for (int i = 0; i < kTableSize; ++i) {
        const double x = 0.01 * i;
        m_exp[i] = static_cast<float>((std::exp(x) - 1.0) / e10);
        m_log[i] = static_cast<float>(std::log(x + 1.0) / ln11);
        m_s_curve[i] = static_cast<float>(0.25 * (std::tanh(x - 5.0) - std::cos(x / std::numbers::pi)) + 0.50005);
    }
}

// The default also serves the linear curve, which never reads the table, so the caller gets a
// valid reference for any value of the pin.
const std::array<float, Module::kTableSize>& Module::Table(int curve) const {
    switch (curve) {
    case CURVE_LOG: return m_log;
    case CURVE_S: return m_s_curve;
    default: return m_exp;
    }
}

// Both callers run after this sample's rate and level checks, so the step sizes are already
// current. Zeroing the remembered inputs makes the next sample compute them afresh unless the
// inputs are 0 themselves. Clearing the countdown cancels the shutdown of an earlier segment.
void Module::StartSegment(float start_level, uint32_t clock) {
    m_level = start_level;
    m_running = true;
    m_count = 0;
    m_previous_rate = 0.0f;
    m_previous_start = 0.0f;
    m_previous_end = 0.0f;
    m_end_countdown = 0;
    Pin(PN_ENVELOPE_OUT)->TransmitStatus(clock, ST_RUN);
    Pin(PN_LEVEL_OUT)->TransmitStatus(clock, ST_RUN);
}

void Module::ProcessSegment(int bufferOffset, int sampleFrames) {
    if (!m_gate_in || !m_start_level || !m_end_level || !m_rate || !m_release_gate || !m_loop ||
        !m_gate_out || !m_level_out || !m_envelope_out)
        return;
    const float* gate = m_gate_in + bufferOffset;
    const float* start = m_start_level + bufferOffset;
    const float* end = m_end_level + bufferOffset;
    const float* rate = m_rate + bufferOffset;
    const float* release = m_release_gate + bufferOffset;
    const float* loop = m_loop + bufferOffset;
    float* gate_out = m_gate_out + bufferOffset;
    float* level_out = m_level_out + bufferOffset;
    float* envelope_out = m_envelope_out + bufferOffset;
    const std::array<float, kTableSize>& table = Table(m_curve);

    if (m_first_call) {
        m_level = start[0];
        m_first_call = false;
    }
    for (int i = 0; i < sampleFrames; ++i) {
        const uint32_t clock = SampleClock() + static_cast<uint32_t>(i);
        if (rate[i] != m_previous_rate && m_rate_connected) {
            // Each 0.1 of rate doubles the time: 0 gives about 9.8 ms, or 434 samples at 44100 Hz,
            // and 1 gives about 10 s. The upper limit keeps the conversion to float finite.
            const double length = std::exp2(10.0 * rate[i] - 6.6666665) * SampleRate();
            // At least one sample; a rate that gives no number at all counts as the shortest.
            m_length = length >= 1.0 ? static_cast<float>(std::min(length, 1e30)) : 1.0f;
            m_table_step = 1000.0f / m_length;
            m_linear_step = m_delta / m_length;
            m_previous_rate = rate[i];
        }
        // Comes after the rate check so that the slope uses the new length. When a level changes
        // in mid-segment, the linear ramp goes on from where it is with a new slope, while the
        // table curves jump to the new curve.
        if (start[i] != m_previous_start || end[i] != m_previous_end) {
            m_delta = end[i] - start[i];
            m_linear_step = m_delta / m_length;
            m_previous_start = start[i];
            m_previous_end = end[i];
        }
        // Only a rise from exactly 0 starts a segment; one already running starts over. A gate
        // that stays high has no further effect.
        if (gate[i] > 0.0f && m_previous_gate == 0.0f) StartSegment(start[i], clock);
        m_previous_gate = gate[i];
        level_out[i] = m_level;

        if (m_running) {
            // Without a connected rate the segment never completes by itself: it holds the start
            // level until the release gate reads 0.
            const bool complete = m_rate_connected && static_cast<double>(m_count) >= m_length;
            // A release gate of 0 ends the segment even when looping is on.
            if ((complete && loop[i] <= 0.0f) || release[i] == 0.0f) {
                m_running = false;
                gate_out[i] = 1.0f;
                // Counts one more block of normal processing, so the settled output values fill a
                // whole buffer before the module may sleep.
                m_end_countdown = BlockSize();
            } else {
                if (complete) StartSegment(start[i], clock);
                gate_out[i] = 0.0f;
            }
        } else {
            gate_out[i] = 0.0f;
            if (m_end_countdown > 0 && --m_end_countdown == 0) {
                Pin(PN_LEVEL_OUT)->TransmitStatus(clock, ST_RUN);
                Pin(PN_ENVELOPE_OUT)->TransmitStatus(clock, ST_ONE_OFF);
                SetProcessRoutine(static_cast<ProcessRoutine>(&Module::ProcessThenSleep));
            }
        }

        // Tested again because the block above may just have ended the segment; the envelope then
        // drops to 0 in the same sample, while the level output keeps its last value.
        if (m_running) {
            envelope_out[i] = m_level;
            if (m_rate_connected) {
                ++m_count;
                if (m_curve == CURVE_LINEAR) {
                    m_level += m_linear_step;
                } else {
                    const double m = static_cast<double>(m_count) * m_table_step;
                    // The length is rarely a whole number, so the last step can pass the table's
                    // end: with 434.08 samples, step 435 lies near position 1002 and takes the end
                    // level itself.
                    if (m > 1000.0) {
                        m_level = end[i];
                    } else {
                        // Splits the position into entry and fraction: 2.3 gives entry 2 and 0.3.
                        // Whole positions come out right on either side of a tie: 3 gives entry 2
                        // with fraction 1, and 4 gives entry 4 with fraction 0. The clamp keeps
                        // index + 1 inside the table.
                        const double k = RoundHalfEven(m - 0.5);
                        const double f = m - k;
                        const int index = std::clamp(static_cast<int>(k), 0, kTableSize - 2);
                        m_level = static_cast<float>(start[i] + m_delta * ((1.0 - f) * table[index] +
                                                                           f * table[index + 1]));
                    }
                }
            }
        } else {
            envelope_out[i] = 0.0f;
        }

        if (gate_out[i] != m_previous_gate_out) {
            m_previous_gate_out = gate_out[i];
            Pin(PN_GATE_OUT)->TransmitStatus(clock, ST_ONE_OFF);
        }
    }
}

// Processes first, so the block is written even when sleep follows, and a gate rise within it sets
// m_running and keeps the module awake.
void Module::ProcessThenSleep(int bufferOffset, int sampleFrames) {
    ProcessSegment(bufferOffset, sampleFrames);
    if (!m_running && m_end_countdown <= 0 && !m_events) CallHost(HOST_SLEEP);
}

void Module::OnInputStatusChange(KVPin* /*pin*/) {
    int state = ST_ONE_OFF;
    // Taking the maximum relies on ST_RUN ranking highest, so one streaming input is enough to
    // keep the full routine.
    for (int i = PN_GATE_IN; i <= PN_CURVE; ++i) state = std::max(state, Pin(i)->State());
    SetProcessRoutine(state == ST_RUN || m_running
                          ? static_cast<ProcessRoutine>(&Module::ProcessSegment)
                          : static_cast<ProcessRoutine>(&Module::ProcessThenSleep));
    // Cached here so that the sample loop need not query the pin.
    m_rate_connected = Pin(PN_RATE)->IsConnected();
    // A running segment changes its outputs even while all inputs stand still.
    const int out_state = m_running ? ST_RUN : state;
    Pin(PN_LEVEL_OUT)->TransmitStatus(SampleClock(), out_state);
    Pin(PN_ENVELOPE_OUT)->TransmitStatus(SampleClock(), out_state);
}

}  // namespace ramplet

namespace kv_sdk {

// Gives null instead of throwing when memory runs out.
KVModule_base* NewModule(host_callback callback) {
    return new (std::nothrow) ramplet::Module(callback);
}

}  // namespace kv_sdk
