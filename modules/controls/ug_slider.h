#pragma once
// The engine unit of the "Slider" module: it turns the control's voltage
// into a signal on "Signal Out" (1.0 = 10 V), moving to each new value with
// a short linear ramp so knob moves, program changes and automation do not
// click. Values arrive from the document (panel edits and program changes:
// the stored volts of a program), from MIDI controllers its container
// routes, and from host automation (a 0..1 position between "Lo Value" and
// "Hi Value"); the last two are reported back to the panel through the
// refresh queue.
//
// Audio thread, except Create/ListInterface and the recall of the first
// value before Open (set-up thread) and GetValueText (GUI thread, from the
// refresh).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/smart_output.h"
#include "engine/voices/ug_control.h"

namespace kv {

class ug_slider : public ug_control {
public:
    // After the six pins of every control (ug_control).
    enum {
        PN_SIGNAL_OUT = PN_CONTROL_COUNT,
        PN_LO_VALUE,
        PN_HI_VALUE,
        PN_APPEARANCE,
        PN_SHOW_READOUT,
        PN_SHOW_TITLE_ON_PANEL,
    };
    // Ramp of the button appearances, in samples.
    static constexpr int32_t kButtonRampSamples = 4;

    // The module-type table's unit creator; null when allocation fails.
    static ug_base* CreateInstance();

    // Never put to sleep with its voice (UGF_NEVER_SLEEP); it still parks
    // in ProcessSleepWhenIdle once a ramp has ended.
    ug_slider();

    ug_base* Create() override { return CreateInstance(); }
    // After ug_base::Wake the output writes its value for one more
    // sub-block, so a receiver that woke with it reads it.
    void Wake() override;
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // ug_control::Open, then the output is bound to "Signal Out" and jumps
    // to the value recalled before (button appearances snapped).
    void Open() override;
    // The document's stored volts of the program (-1: the current one),
    // snapped to Lo or Hi for button appearances, times 0.1: the output
    // ramps to it when ramp is set, else jumps. Before Open the value is
    // only kept.
    void RecallPatchValue(int32_t program, int32_t ramp) override;
    // A routed MIDI controller or the host: x is clamped to 0..1 (NaN keeps
    // the previous output), then the output becomes (Lo + (Hi - Lo) x) x 0.1
    // along the ramp, and the panel is asked to refresh. False (nothing
    // queued) when the value is unchanged, or for a value that is not a
    // number.
    bool SetNormalisedValue(float normalised) override;
    // "%.3f" of the output value in volts. Any thread.
    std::string GetValueText() override;
    // (volts - Lo) / (Hi - Lo), not limited; with Hi = Lo: 1 at or above
    // them, 0 below.
    float GetNormalisedValue() override;

    // The routine while the output writes: the smart output for the span;
    // once it is idle the unit parks in ProcessSleepWhenIdle.
    void ProcessRamp(int buffer_offset, int sample_frames);
    // 4 samples for the appearances Button, Button (toggle) and Plain
    // Button; otherwise the sample rate, truncated, divided by 32.
    int32_t RampLength() const;
    // The target value in signal units (volts x 0.1).
    float GetOutputValue() const { return m_output_value.load(std::memory_order_relaxed); }

private:
    float SnappedOutput(double volts) const;
    void SetOutput(float value, int32_t ramp_samples);

    // Written on the audio thread, read by the GUI thread's refresh.
    std::atomic<float> m_output_value{0.0f};
    // The document volts recalled before Open (snapped at Open, when the
    // pins hold their values).
    double m_recalled_volts = 0.0;
    bool m_recalled_before_open = false;
    float m_lo = 0.0f;          // "Lo Value", volts
    float m_hi = 0.0f;          // "Hi Value", volts
    int16_t m_appearance = 0;   // "Appearance"
    smart_output m_output{smart_output::RAMP_LINEAR, kButtonRampSamples};
};

}  // namespace kv
