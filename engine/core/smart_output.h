#pragma once
// An audio output driven by a value that changes now and then (a gate, a
// velocity, a slider, a controller). It writes the value into the output's
// sample block only while that is needed: for one sub-block after a jump, or
// while a ramp runs and one sub-block after it. The block is the same memory
// in every span and only its unit writes it, so once every index holds the
// value the receivers read it from there. Its unit learns through the idle
// flag when nothing is left to write, and may then sleep.
//
// The unit's side: its process routine starts with idle := true, calls
// Process for each smart output (and clears idle itself when it wrote
// anything), and installs ug_base::ProcessSleepWhenIdle while idle stays
// true. When it sets a new value it installs its writing routine again.
// After ug_base::Wake it calls ResetCountdown on each smart output.
//
// Audio thread only, except SetPlug (at the unit's Open).
#include <cstdint>

#include "engine/core/interface_object.h"
#include "engine/core/output_ramp.h"

namespace kv {

class UPlug;

class smart_output {
public:
    enum ramp_shape : int32_t { RAMP_JUMP = 0, RAMP_LINEAR = 1, RAMP_SMOOTH = 2 };

    smart_output(int32_t shape, int32_t ramp_samples) : m_ramp_samples(ramp_samples), m_ramp_shape(shape) {}
    smart_output(const smart_output&) = delete;
    smart_output& operator=(const smart_output&) = delete;

    // At the unit's Open: the DT_AUDIO output driven; the first sub-block
    // is written.
    void SetPlug(UPlug* plug);
    // Sets a new value at time: with samples > 0 along the stored ramp
    // shape, else as a jump. A value equal to the one the output is heading
    // for (a running ramp's end value, else the value held) changes nothing
    // and sends nothing. A jump sends ST_ONE_OFF and ends a running ramp; a
    // ramp sends ST_RUN when it starts and ST_STOP at its last sample, and a
    // running ramp is retargeted from the value it has reached. Before
    // SetPlug it only stores the value.
    void SetValueRamped(uint32_t time, float value, int32_t samples);
    // SetValueRamped with the stored ramp length.
    void SetValue(uint32_t time, float value) { SetValueRamped(time, value, m_ramp_samples); }
    // Writes samples buffer_index .. buffer_index + count - 1 when needed;
    // clears idle when it wrote anything.
    void Process(int buffer_index, int count, bool& idle);
    // A countdown still running starts again (after the unit woke).
    void ResetCountdown();

    // The value reached (a running ramp's value at the end of the last span).
    float GetValue() const { return m_value; }
    bool IsRamping() const { return m_ramp.IsRunning(); }
    UPlug* GetPlug() const { return m_plug; }

private:
    int SubBlockSize() const;

    float m_value = 0.0f;
    output_ramp m_ramp;
    UPlug* m_plug = nullptr;
    int32_t m_ramp_samples;
    int32_t m_ramp_shape;
    int32_t m_countdown = 0;  // samples still to fill with the value
};

// The text of a plug state: "ST_STOP", "ST_ONE_OFF", "ST_RUN", or
// "GetStatString ERROR" for any other value.
const char* GetStatString(int32_t state);

// Byte order of MIDI file chunks (big-endian) on this little-endian engine.
// The pointers need no alignment.
// Reverses the bytes of each of the two 32-bit words at p (a chunk header:
// tag and length) in place; returns the first word as swapped.
uint32_t ByteSwapPair32(void* p);
void ByteSwapPair32NoResult(void* p);
// Reverses the bytes of the 32-bit word at p in place.
void ByteSwap32(void* p);

}  // namespace kv
