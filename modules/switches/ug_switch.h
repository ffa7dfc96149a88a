#pragma once
// The switches: "Switch (1->Many)" (ug_switch) sends its one input to one
// of several outputs and silences the output it leaves; "Switch (Many->1)"
// (ug_switch2) passes one of several inputs to its one output. The outputs
// (inputs) are the copies of the last, auto-duplicating pin, which the
// document makes as they are wired: the unit's plugs 2 and up. "Choice"
// picks one, counted from 0 and clamped to the plugs there are.
//
// Both copy samples only while the chosen signal streams; with a static
// one they copy for one sub-block and then sleep until an input changes.
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/samp_block.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_switch : public ug_base {
public:
    enum { PN_CHOICE, PN_INPUT, PN_FIRST_OUTPUT };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_switch(); }

    ug_switch();
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // The outputs the document wired (plugs 2 and up).
    int OutputCount() const { return PlugCount() > PN_FIRST_OUTPUT ? PlugCount() - PN_FIRST_OUTPUT : 0; }
    // The output in use; null before open and without outputs.
    UPlug* CurrentOutput() const { return m_current; }

    // Process routines (audio thread).
    void ProcessCopy(int buffer_offset, int sample_frames);
    // Zeros on the output just left until one sub-block past the switch,
    // and the copy.
    void ProcessCopyClearLeft(int buffer_offset, int sample_frames);
    // As ProcessCopyClearLeft, then sleeps once the countdown has run out.
    void ProcessCopyStatic(int buffer_offset, int sample_frames);

private:
    // The output "Choice" names becomes current; the one left is cleared.
    void ChooseOutput();

    int16_t m_choice = 0;
    float* m_input = nullptr;
    UPlug* m_current = nullptr;
    float* m_current_samples = nullptr;
    float* m_left_samples = nullptr;
    int32_t m_clear_countdown = 0;
    state_type m_input_state = ST_STOP;
    std::unique_ptr<USampBlock> m_silence;
};

class ug_switch2 : public ug_base {
public:
    enum { PN_CHOICE, PN_OUTPUT, PN_FIRST_INPUT };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_switch2(); }

    ug_switch2();
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: sizes the input states (one per wired input).
    void Open() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    int InputCount() const { return PlugCount() > PN_FIRST_INPUT ? PlugCount() - PN_FIRST_INPUT : 0; }
    int Selected() const { return m_selected; }

    void ProcessCopy(int buffer_offset, int sample_frames);
    // The same copy, then sleeps once the countdown has run out.
    void ProcessCopyStatic(int buffer_offset, int sample_frames);

private:
    void SelectInput();

    float* m_selected_samples = nullptr;
    float* m_output = nullptr;
    std::vector<state_type> m_input_states;
    int16_t m_selected = 0;
    int16_t m_choice = 0;
};

}  // namespace kv
