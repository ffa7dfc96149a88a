#pragma once
// The base of the two-input arithmetic units ("Multiply", "Divide",
// "Subtract", and the quantiser, level adjuster and ring modulator of the
// signal family): "Input 1" and "Input 2" to "Output" through the member's
// formula, in one of three routines chosen from the inputs' states so that
// a static operand is read once per span. With both inputs static one
// sample is computed and held: the unit writes it for one sub-block, then
// sleeps until an input's state changes. A multiplying member (kind 1)
// treats a static zero on either input as a static zero output.
//
// Members list the three pins themselves (names and defaults differ), with
// the buffer variables m_in1, m_in2 and m_out, in the order PN_IN1, PN_IN2,
// PN_OUT.
#include <cstdint>

#include "engine/core/ug_base.h"
#include "modules/utilities/silent_input.h"

namespace kv {

class ug_math_base : public ug_base {
public:
    enum { PN_IN1, PN_IN2, PN_OUT };
    enum op_kind : uint8_t { OP_PLAIN = 0, OP_MULTIPLYING = 1 };

    // Set-up thread: null inputs read zeros; the static routine first.
    void Open() override;
    // Audio thread: picks the routine and sends the output's state.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    // Polyphony walk: cloned per voice only when both inputs lie on a voice
    // path; with one plain input the voices are mixed into one instance.
    bool HasPolyphonicInput() override;

    // The member's formula over samples start .. start + count - 1.
    virtual void ProcessBothStreaming(int start, int count) = 0;
    // Input 2 read once, at start.
    virtual void ProcessInput2Static(int start, int count) = 0;
    // Input 1 read once, at start.
    virtual void ProcessInput1Static(int start, int count) = 0;

    // One sample computed (through ProcessInput2Static) and held for the
    // rest of the span; ProcessStaticHold from then on.
    void ProcessStaticFirst(int start, int count);
    void ProcessStaticHold(int start, int count);

protected:
    void CountDown(int count);

    float* m_in1 = nullptr;
    float* m_in2 = nullptr;
    float* m_out = nullptr;
    uint8_t m_kind = OP_PLAIN;
    float m_held = 0.0f;
    silent_input m_silence;
};

}  // namespace kv
