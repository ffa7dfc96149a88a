/*
 * Outputs the pitch input plus a whole multiple of the detune input, where the multiple is fixed
 * when the gate opens. At that moment OnInputStatusChange walks the host's chain of clones and
 * counts those with an open gate and the same stored pitch; ProcessDetune then applies the count
 * to each sample. The instances cooperate only by reading each other's m_gate_state and m_pitch,
 * so both must be kept current for the count to hold.
 */
#include "plugins/detune/module.h"

#include <new>

namespace detune {

using namespace kv_sdk;

namespace {

constexpr SdkOptions kSdkOptions{0, PinCountRule::HostOrDescribedCopyLast};

// A clone chain longer than this is broken (a cycle): stop counting.
constexpr int kMaxClones = 4096;

}  // namespace

Module::Module(host_callback callback) : KVModule_base(callback, kSdkOptions) {}

bool Module::GetModuleProperties(module_properties* properties) {
    properties->name = "QX_Unison_Detune";
    properties->id = "Detune_Unison_QX2003aPUB";
    properties->about =
        "QX Unison Detune v 1.0\n"
        "Insert directly after the MIDI to CV module's gate and pitch outputs. Voices that "
        "start on a pitch other voices already hold are detuned by one more step each.";
    properties->flags = 0;
    return true;
}

bool Module::GetPinProperties(int index, pin_description* d) {
    d->direction = DR_IN;
    d->datatype = DT_AUDIO;
    switch (index) {
    case PN_GATE_IN: d->variable = &m_gate_in; d->name = "Gate_In"; return true;
    case PN_PITCH_IN: d->variable = &m_pitch_in; d->name = "Pitch_In"; return true;
    case PN_DETUNE: d->variable = &m_detune; d->name = "Unison Detune"; d->default_value = "0.000"; return true;
    case PN_OUT: d->variable = &m_out; d->direction = DR_OUT; d->name = "Det.Pitch Out>"; return true;
    default: return false;
    }
}

void Module::Open() {
    KVModule_base::Open();
    m_gate_state = 0.0f;
    m_multiplier = 0.0f;
    m_block_size = BlockSize();
    SetProcessRoutine(static_cast<ProcessRoutine>(&Module::ProcessDetune));
    // Announces a running output at once, before any input change has told whether it is static.
    Pin(PN_OUT)->TransmitStatus(SampleClock(), ST_RUN);
}

void Module::OnInputStatusChange(KVPin* pin) {
    if (pin->Index() == PN_PITCH_IN) m_pitch_streams = pin->State() > ST_ONE_OFF;
    if (pin->Index() == PN_DETUNE) m_detune_streams = pin->State() == ST_RUN;
    if (pin->Index() == PN_GATE_IN) {
        if (pin->GetValue() != 0.0f) {
            // The pitch is stored at gate opening and compared exactly, so later pitch movement
            // does not alter what other voices compare with.
            const float pitch = Pin(PN_PITCH_IN)->GetValue();
            m_pitch = pitch;
            int same = 0;
            module_record* clone = nullptr;
            CallHost(HOST_GET_FIRST_CLONE, 0, 0, &clone);
            for (int n = 0; clone && n < kMaxClones; ++n) {
                // Every clone is an instance of this library's module.
                if (const auto* other = static_cast<const Module*>(clone->object))
                    if (other->m_gate_state != 0.0f && other->m_pitch == pitch) ++same;
                module_record* next = nullptr;
                // The call must be made on behalf of the clone reached so far, not this module, so
                // it uses the callback directly. A failed call ends the count.
                if (!m_host_callback || !m_host_callback(clone, HOST_GET_NEXT_CLONE, 0, 0, &next, 0.0f)) break;
                clone = next;
            }
            m_multiplier = static_cast<float>(same);
            // Set after the loop, so a voice whose gate was closed does not count itself if the
            // chain includes it.
            m_gate_state = 1.0f;
        } else {
            // Pitch and multiplier stay as they are, so the voice keeps its detuning after the
            // gate closes; it merely stops counting for others.
            m_gate_state = 0.0f;
        }
    }
    const int state = m_pitch_streams || m_detune_streams ? ST_RUN : ST_ONE_OFF;
    Pin(PN_OUT)->TransmitStatus(SampleClock(), state);
    m_static = state != ST_RUN;
    // Every input change restarts the countdown, so a full block of the new value is written
    // before sleeping.
    m_sleep_countdown = m_block_size;
}

void Module::ProcessDetune(int bufferOffset, int sampleFrames) {
    if (!m_pitch_in || !m_detune || !m_out) return;
    const float* pitch = m_pitch_in + bufferOffset;
    const float* detune = m_detune + bufferOffset;
    float* out = m_out + bufferOffset;
    const float n = m_multiplier;
    // With two matching voices, a pitch of 0.400 and a detune of 0.001 give 0.402.
    for (int i = 0; i < sampleFrames; ++i) out[i] = detune[i] * n + pitch[i];
    if (m_static) {
        m_sleep_countdown -= sampleFrames;
        if (m_sleep_countdown <= 0 && !m_events) CallHost(HOST_SLEEP);
    }
}

}  // namespace detune

namespace kv_sdk {

KVModule_base* NewModule(host_callback callback) {
    return new (std::nothrow) detune::Module(callback);
}

}  // namespace kv_sdk
