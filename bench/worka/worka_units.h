#pragma once
// Bench-only units of the "subtractive poly" render. The engine has no math,
// pan or host-output units yet, so the patch gets these three small ones:
// the envelope-to-cutoff mapping, a key-tracked equal-power pan with the
// voice gain, and a stereo capture that hands the mixed sub-blocks to the
// bench's host loop. They follow the module rules: one routine per input
// case chosen on state changes, static outputs written for one sub-block
// before the unit sleeps.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv::bench {

// "Cutoff Map": the filter pitch for a cutoff of 1 kHz x (1 + 2 x envelope).
// Scale kKhz gives the filter's 1 V/kHz pitch (1 V + 2 V x envelope, a
// multiply-add); scale kOctave gives its 1 V/octave pitch (5 V + log2 of
// the cutoff over 440 Hz), through a polynomial log2 good to 3e-6 octave.
class CutoffMap : public ug_base {
public:
    enum { PN_ENVELOPE, PN_PITCH };
    enum class Scale { kKhz, kOctave };

    explicit CutoffMap(Scale scale = Scale::kKhz) : m_scale(scale) {}
    static ug_base* CreateInstance() { return new (std::nothrow) CutoffMap(); }
    ug_base* Create() override { return new (std::nothrow) CutoffMap(m_scale); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // The pitch signal (1.0 = 10 V) for an envelope level.
    static float MapKhz(float envelope) { return 0.1f + 0.2f * envelope; }
    static float MapOctave(float envelope);

    void ProcessStatic(int buffer_offset, int sample_frames);
    void ProcessKhz(int buffer_offset, int sample_frames);
    void ProcessOctave(int buffer_offset, int sample_frames);

private:
    float Map(float envelope) const { return m_scale == Scale::kKhz ? MapKhz(envelope) : MapOctave(envelope); }

    Scale m_scale;
    float* m_in = nullptr;
    float* m_out = nullptr;
};

// Which voices sound: one flag per voice, set by the voice's Key Pan when
// its signal is not silent. Clear() starts a new look; a voice whose flag
// is set no longer scans its samples, so the watch costs a load and a
// branch per call once every voice has been seen.
class VoiceMeter {
public:
    static constexpr int kSlots = 256;
    void Clear() { std::fill(std::begin(m_sounded), std::end(m_sounded), uint8_t{0}); }
    int Count() const {
        int n = 0;
        for (const uint8_t flag : m_sounded) n += flag;
        return n;
    }
    // Null for a voice number the meter has no slot for.
    uint8_t* Slot(int32_t voice) { return voice >= 0 && voice < kSlots ? &m_sounded[voice] : nullptr; }

private:
    uint8_t m_sounded[kSlots] = {};
};

// "Key Pan": Left = Signal x g x cos(p pi / 2), Right = Signal x g x
// sin(p pi / 2), with p = ((key - 36) mod 16) / 15 for the key that "Key
// Pitch" (the note source's pitch, bend included) carries and g the voice
// gain.
class KeyPan : public ug_base {
public:
    enum { PN_SIGNAL, PN_KEY_PITCH, PN_LEFT, PN_RIGHT };

    explicit KeyPan(float voice_gain = 1.0f, VoiceMeter* meter = nullptr) : m_voice_gain(voice_gain), m_meter(meter) {}
    static ug_base* CreateInstance() { return new (std::nothrow) KeyPan(); }
    ug_base* Create() override { return new (std::nothrow) KeyPan(m_voice_gain, m_meter); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // The two gains for a pitch signal (key 69 at 0.5, 1/120 per semitone).
    static std::pair<float, float> Gains(float key_pitch, float voice_gain);

    void ProcessStatic(int buffer_offset, int sample_frames);
    void ProcessStream(int buffer_offset, int sample_frames);

    float LeftGain() const { return m_left_gain; }
    float RightGain() const { return m_right_gain; }

private:
    // Marks this voice's slot of the meter when a span is not silent.
    void Watch(const float* in, int sample_frames) {
        if (!m_sounded || *m_sounded) return;
        for (int i = 0; i < sample_frames; ++i)
            if (in[i] != 0.0f) {
                *m_sounded = 1;
                return;
            }
    }

    float m_voice_gain;
    VoiceMeter* m_meter;
    uint8_t* m_sounded = nullptr;
    float m_left_gain = 0.0f;
    float m_right_gain = 0.0f;
    float* m_in = nullptr;
    float* m_left = nullptr;
    float* m_right = nullptr;
};

// Shared sink of the two mixed channels: each span is copied into the
// host's block buffers, at the span's place in the current host block.
class StereoCapture : public ug_base {
public:
    enum { PN_LEFT, PN_RIGHT };

    StereoCapture() { m_flags |= UGF_NEVER_SLEEP; }
    static ug_base* CreateInstance() { return new (std::nothrow) StereoCapture(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;

    // Host side, before Process: where this host block's samples go.
    void SetDestination(float* left, float* right) {
        m_dest_left = left;
        m_dest_right = right;
    }
    void ProcessCopy(int buffer_offset, int sample_frames);

private:
    float* m_dest_left = nullptr;
    float* m_dest_right = nullptr;
};


}  // namespace kv::bench
