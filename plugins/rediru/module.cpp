/*
 * Delays one input through two taps of a shared ring, with optional feedback from the first tap.
 * Open allocates the ring and sets the scale factors, and OnInputStatusChange then picks the
 * process routine that fits the current inputs. The active routines are thin wrappers around the
 * ProcessTaps template; the inactive one writes silence and puts the module to sleep. Ring length
 * and mask belong together: the masking works only while the length is a power of two.
 */
#include "plugins/rediru/module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace rediru {

using namespace kv_sdk;

namespace {

constexpr SdkOptions kSdkOptions{1000, PinCountRule::HostCountAutoDuplicate};

// Indexed by the "Max Pre Delay(s)" choice. Each must stay a power of two, because m_mask is the
// length - 1; choice 4 holds 32768 / 48000 = 0.68 s at 48 kHz.
constexpr uint32_t kBaseLength[Module::kChoices] = {524288, 262144, 131072, 65536, 32768, 16384, 8192};

// A delay in samples made safe for integer conversion: NaN gives 0, and the
// range stays far inside int32 (the ring mask wraps anything larger anyway).
double SafeSamples(double samples) {
    if (!(samples == samples)) return 0.0;
    return std::clamp(samples, -1.0e9, 1.0e9);
}

// Reads between two neighbouring slots: base 10 and delay 3.25 give 0.75 * buffer[13] + 0.25 *
// buffer[14]. Masking both indices carries the pair across the end of the ring.
float Interpolated(const float* buffer, uint32_t mask, uint32_t base, double delay) {
    const double whole = std::trunc(delay);
    const uint32_t r = (base + static_cast<uint32_t>(static_cast<int32_t>(whole))) & mask;
    const float a = buffer[r];
    const float b = buffer[(r + 1) & mask];
    return static_cast<float>(a + (delay - whole) * (b - a));
}

}  // namespace

Module::Module(host_callback callback) : KVModule_base(callback, kSdkOptions) {}

bool Module::GetModuleProperties(module_properties* properties) {
    properties->name = "QX_2V_Rediru";
    properties->id = "2V_Rediru_QX2003_Pro";
    properties->about =
        "QX 2V Rediru v 1.01\n"
        "Two modulated delay taps:\n"
        "- a two-voice chorus with both outputs,\n"
        "- a flanger with feedback into tap 1 (\"Rediru\" mode),\n"
        "- a multi-tap delay feeding tap 1 back into the pre-delay (\"PreDly\" mode).\n"
        "Pre-delays in volts = seconds, depth in volts = milliseconds; the modulation "
        "inputs take -5..+5 V. \"Max Pre Delay(s)\" sets the longest delay.";
    properties->flags = 0;
    return true;
}

bool Module::GetPinProperties(int index, pin_description* d) {
    d->direction = DR_IN;
    d->datatype = DT_AUDIO;
    switch (index) {
    case PN_AUDIO_IN:
        d->variable = &m_in; d->name = "Audio_In"; d->default_value = "0"; d->flags = IOF_NO_POLY;
        return true;
    case PN_PRE_DELAY1: d->variable = &m_pre_delay1; d->name = "Pre_Dly1(s)"; d->default_value = "0.010"; return true;
    case PN_PRE_DELAY2: d->variable = &m_pre_delay2; d->name = "Pre_Dly2(s)"; d->default_value = "0.020"; return true;
    case PN_MOD1:
        d->variable = &m_mod1; d->name = "Mod_1 +/-5"; d->default_value = "-5.0"; d->type_text = "5,-5,5,-5";
        return true;
    case PN_MOD2:
        d->variable = &m_mod2; d->name = "Mod_2"; d->default_value = "-5.0"; d->type_text = "5,-5,5,-5";
        return true;
    case PN_MOD_DEPTH:
        d->variable = &m_mod_depth; d->name = "Mod Depth(ms:100)"; d->default_value = "4";
        d->type_text = "100,0,100,0";
        return true;
    case PN_FEEDBACK:
        d->variable = &m_feedback; d->name = "FBK (Cho1) +/-10"; d->default_value = "0";
        d->type_text = "10,-10,10,-10";
        return true;
    case PN_OUT1: d->variable = &m_out1; d->direction = DR_OUT; d->name = "Cho_Out1"; return true;
    case PN_OUT2: d->variable = &m_out2; d->direction = DR_OUT; d->name = "Cho_Out2"; return true;
    case PN_MAX_PRE_DELAY:
        d->variable = &m_max_pre_delay; d->direction = DR_PARAMETER; d->datatype = DT_ENUM;
        d->name = "Max Pre Delay(s)"; d->default_value = "4";
        d->type_text = "10.800=0,5.300,2.600,1.200,0.500,0.200,0.050";
        return true;
    case PN_FEEDBACK_MODE:
        d->variable = &m_feedback_mode; d->datatype = DT_ENUM; d->name = "FBK Mode"; d->default_value = "1";
        d->type_text = "PreDly,Rediru";
        return true;
    case PN_ACTIVE:
        d->variable = &m_active; d->datatype = DT_ENUM; d->name = "Active"; d->default_value = "1";
        d->type_text = "OFF,ON";
        return true;
    default:
        return false;
    }
}

// Doubles the base length once per threshold passed, so it stays a power of two: choice 4 gives
// 65536 at 96 kHz, which is above 48000 but not above 96000. Out-of-range choices are clamped to
// the ends of the table.
uint32_t Module::BufferLength(int choice, float sample_rate) {
    uint32_t length = kBaseLength[std::clamp(choice, 0, kChoices - 1)];
    if (sample_rate > 48000.0f) length *= 2;
    if (sample_rate > 96000.0f) length *= 2;
    if (sample_rate > 192000.0f) length *= 2;
    return length;
}

void Module::Open() {
    KVModule_base::Open();
    const double rate = SampleRate();
    // A pre-delay value of 0.1 becomes one second of samples, and a depth value of 0.1 becomes one
    // millisecond.
    m_k_pre = rate * 10.0;
    m_k_depth = rate * 0.01;
    m_block_size = BlockSize();
    // Every choice uses a part of one ring sized for the longest: choosing
    // another length later (the stored choice arrives after Open) never
    // allocates on the audio thread.
    m_capacity = BufferLength(0, SampleRate());
    m_buffer.reset(new (std::nothrow) float[m_capacity]);
    // Without memory the capacity of 0 makes SelectChoice use mask 0, and ProcessTaps outputs
    // silence.
    if (!m_buffer) m_capacity = 0;
    m_choice = -1;
    SelectChoice(4);
    m_out1_connected = Pin(PN_OUT1)->IsConnected();
    m_out2_connected = Pin(PN_OUT2)->IsConnected();
}

void Module::SelectChoice(int choice) {
    m_choice = choice;
    const uint32_t length = std::min(BufferLength(choice, SampleRate()), m_capacity);
    // Must be set before ClearBuffer, which takes the number of samples to clear from it.
    m_mask = length ? length - 1 : 0;
    ClearBuffer();
    m_write_index = 0;
}

void Module::ClearBuffer() {
    if (m_buffer) std::memset(m_buffer.get(), 0, sizeof(float) * (size_t{m_mask} + 1));
}

void Module::Resume() {
    KVModule_base::Resume();
    ClearBuffer();
}

void Module::OnInputStatusChange(KVPin* pin) {
    switch (pin->Index()) {
    case PN_MOD_DEPTH: m_depth_streams = pin->State() == ST_RUN; break;
    case PN_FEEDBACK: m_static_feedback = pin->State() == ST_RUN ? 1.0f : pin->GetValue(); break;
    case PN_MAX_PRE_DELAY:
        if (m_max_pre_delay != m_choice) SelectChoice(m_max_pre_delay);
        break;
    case PN_ACTIVE:
        if (m_active == 0) ClearBuffer();
        break;
    default: break;
    }

    // The order of the tests matters: off wins over everything, and a streaming depth comes next
    // because only ProcessModulated reads the depth per sample.
    ProcessRoutine routine;
    if (m_active == 0)
        routine = static_cast<ProcessRoutine>(&Module::ProcessInactive);
    else if (m_depth_streams)
        routine = static_cast<ProcessRoutine>(&Module::ProcessModulated);
    else if (Pin(PN_FEEDBACK)->State() != ST_RUN && m_static_feedback == 0.0f)
        routine = static_cast<ProcessRoutine>(&Module::ProcessNoFeedback);
    else if (m_feedback_mode == MODE_REDIRU)
        routine = static_cast<ProcessRoutine>(&Module::ProcessFeedbackRediru);
    else
        routine = static_cast<ProcessRoutine>(&Module::ProcessFeedbackPreDelay);
    SetProcessRoutine(routine);

    const int state = m_active ? ST_RUN : ST_STOP;
    Pin(PN_OUT1)->TransmitStatus(SampleClock(), state);
    Pin(PN_OUT2)->TransmitStatus(SampleClock(), state);
    m_sleep_countdown = m_block_size;
}

void Module::ProcessInactive(int bufferOffset, int sampleFrames) {
    if (m_out1) std::fill_n(m_out1 + bufferOffset, sampleFrames, 0.0f);
    if (m_out2) std::fill_n(m_out2 + bufferOffset, sampleFrames, 0.0f);
    m_sleep_countdown -= sampleFrames;
    // With a block size of 1024 and calls of 256 frames, sleep is requested on the fourth call. A
    // pending event puts it off; the countdown stays at or below 0, so the next call tries again.
    if (m_sleep_countdown <= 0 && !m_events) CallHost(HOST_SLEEP);
}

// One sample loop for all active routines; the template arguments remove the branches a routine
// does not need. Writing moves down through the ring, so a higher slot holds an older sample: with
// mask 7 and write slot 2, a delay of 3 reads slot 5, written three samples earlier.
template <bool kModulated, Module::Feedback kFeedback>
void Module::ProcessTaps(int bufferOffset, int sampleFrames) {
    if (!m_in || !m_pre_delay1 || !m_pre_delay2 || !m_mod1 || !m_mod2 || !m_mod_depth || !m_feedback ||
        !m_out1 || !m_out2)
        return;
    float* buffer = m_buffer.get();
    if (!buffer) {
        std::fill_n(m_out1 + bufferOffset, sampleFrames, 0.0f);
        std::fill_n(m_out2 + bufferOffset, sampleFrames, 0.0f);
        return;
    }
    const float* in = m_in + bufferOffset;
    const float* mod1 = m_mod1 + bufferOffset;
    const float* mod2 = m_mod2 + bufferOffset;
    const float* depth_in = m_mod_depth + bufferOffset;
    const float* feedback = m_feedback + bufferOffset;
    float* out1 = m_out1 + bufferOffset;
    float* out2 = m_out2 + bufferOffset;
    const uint32_t mask = m_mask;
    const bool tap2 = m_out2_connected;
    // Whole samples: truncated toward zero.
    const uint32_t pre1 = static_cast<uint32_t>(
        static_cast<int32_t>(std::trunc(SafeSamples(m_pre_delay1[bufferOffset] * m_k_pre))));
    const uint32_t pre2 = static_cast<uint32_t>(
        static_cast<int32_t>(std::trunc(SafeSamples(m_pre_delay2[bufferOffset] * m_k_pre))));
    double depth = SafeSamples(depth_in[0] * m_k_depth);
    uint32_t write = m_write_index;

    for (int i = 0; i < sampleFrames; ++i) {
        if constexpr (kModulated) depth = SafeSamples(depth_in[i] * m_k_depth);
        const uint32_t w = write & mask;
        buffer[w] = in[i];
        // Modulation values from -0.5 to 0.5 sweep the delay from 0 to depth: at 44.1 kHz a depth
        // value of 0.4 is 176.4 samples, and a mod1 value of 0 gives 88.2.
        const double d1 = SafeSamples(depth * (0.5 + static_cast<double>(mod1[i])));
        const float o1 = Interpolated(buffer, mask, w + pre1, d1);
        out1[i] = o1;
        if constexpr (kFeedback != FEEDBACK_NONE) {
            // Subtracting and adding 1e-18 turns tiny products into exact 0 (1e-30 vanishes next
            // to 1e-18), so a fading feedback loop does not keep circulating denormals, which are
            // slow on many processors.
            const float added = (o1 * feedback[i] - 1e-18f) + 1e-18f;
            // Rediru mode adds the feedback at the base slot of tap 1, so it returns after d1
            // samples alone; the other mode adds it to the newest sample, so it returns after pre1
            // + d1.
            if constexpr (kFeedback == FEEDBACK_REDIRU)
                buffer[(w + pre1) & mask] += added;
            else
                buffer[w] += added;
        }
        if (tap2) {
            const double d2 = SafeSamples(depth * (0.5 + static_cast<double>(mod2[i])));
            out2[i] = Interpolated(buffer, mask, w + pre2, d2);
        }
        // Below slot 0 the unsigned index wraps to 4294967295, which the mask turns into the last
        // slot of the ring.
        write = w - 1;
    }
    m_write_index = write;
}

void Module::ProcessModulated(int bufferOffset, int sampleFrames) {
    if (m_feedback_mode == MODE_REDIRU)
        ProcessTaps<true, FEEDBACK_REDIRU>(bufferOffset, sampleFrames);
    else
        ProcessTaps<true, FEEDBACK_NONE>(bufferOffset, sampleFrames);
}

// Chosen only while the depth pin is not streaming, so one depth reading per call is enough.
void Module::ProcessNoFeedback(int bufferOffset, int sampleFrames) {
    ProcessTaps<false, FEEDBACK_NONE>(bufferOffset, sampleFrames);
}

void Module::ProcessFeedbackRediru(int bufferOffset, int sampleFrames) {
    ProcessTaps<false, FEEDBACK_REDIRU>(bufferOffset, sampleFrames);
}

void Module::ProcessFeedbackPreDelay(int bufferOffset, int sampleFrames) {
    ProcessTaps<false, FEEDBACK_PRE_DELAY>(bufferOffset, sampleFrames);
}

}  // namespace rediru

namespace kv_sdk {

KVModule_base* NewModule(host_callback callback) {
    return new (std::nothrow) rediru::Module(callback);
}

}  // namespace kv_sdk
