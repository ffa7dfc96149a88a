#pragma once
// Watches the audio outputs by which one voice reaches the shared part of
// the patch. Once none of them streams any more and the voice's note was
// released more than 30 samples ago, it asks the voice's note source to put
// the voice to sleep (UET_SUSPEND), so finished notes stop costing time.
// The voice set-up makes one per voice that reaches shared units (module
// type "VoiceMonitor") and feeds its "In" from those outputs.
#include <cstdint>
#include <new>

#include "engine/graph/ug_adder.h"

namespace kv {

class Voice;

class ug_voice_monitor : public ug_adder {
public:
    // Sort order 0: it runs after every unit that feeds it.
    ug_voice_monitor();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_voice_monitor(); }
    ug_base* Create() override { return CreateInstance(); }
    // The clone watches the voice being built: the container's last voice.
    ug_base* Clone() override;

    // Writes no samples; the first verdict comes 4 samples after open.
    void Open() override;
    // A state change only records the source's present state and renews
    // the verdict: the monitor sums nothing and sends no state.
    void HandleEvent(ug_event* e) override;
    // After the span: a released, silent voice is asked to sleep.
    void ProcessBlock(int sample_frames) override;

    // Counts a sub-block from now; streaming while any input streams.
    void UpdateActivity();

    // Set-up: the voice watched.
    void SetVoice(Voice* voice) { m_voice = voice; }
    Voice* WatchedVoice() const { return m_voice; }
    bool IsStreaming() const { return m_streaming != 0; }

private:
    int32_t m_countdown = 0;  // samples left before the voice may be suspended
    Voice* m_voice = nullptr;
    int32_t m_streaming = 0;  // 2 while an input is ST_RUN, else 0
};

}  // namespace kv
