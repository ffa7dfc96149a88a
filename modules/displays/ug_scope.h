#pragma once
// The engine unit of "Scope": captures snapshots of 102 samples of "Signal
// A" and "Signal B", each started when A rises above zero, writes them
// straight into its document module's trace storage (Ctl_Scope) and asks
// the panel to redraw. It produces no signal.
//
// Four routines take turns, each handing the rest of its span to the next:
// Capture, Skip (a capture that writes nothing, while the last snapshot
// still waits to be drawn), Wait-low (A at or below 0) and Wait-trigger (A
// above 0). Without a trigger a third of a second after the last snapshot,
// the next one starts untriggered, so a static or one-sided signal stays on
// the screen. The unit never sleeps.
//
// Audio thread.
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"
#include "modules/utilities/silent_input.h"

namespace kv {

class ug_scope : public ug_base {
public:
    enum { PN_SIGNAL_A, PN_SIGNAL_B };
    static constexpr int kSnapshotLength = 102;
    // Trace B starts this many floats after trace A.
    static constexpr int kTraceStride = 104;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_scope(); }

    // Display unit (flag 0x2); polyphony walks stop here.
    ug_scope();

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // The first snapshot starts at once, untriggered.
    void Open() override;

    // Set-up thread (the document's unit creation): the two traces, B
    // kTraceStride floats after A; null: nothing is written. The document
    // also hands the flag it shows when a static "Signal A" crossed zero.
    void SetTraceStorage(std::atomic<float>* traces, std::atomic<bool>* input_state_error) {
        m_traces = traces;
        m_input_state_error = input_state_error;
    }

    void ProcessCapture(int buffer_offset, int sample_frames);
    void ProcessSkip(int buffer_offset, int sample_frames);
    void ProcessWaitLow(int buffer_offset, int sample_frames);
    void ProcessWaitTrigger(int buffer_offset, int sample_frames);

    // Samples to wait for a trigger: the sample rate, truncated, over 3.
    int32_t Timeout() const { return static_cast<int32_t>(SampleRate()) / 3; }
    int32_t GetCount() const { return m_count; }

private:
    // Capture, or Skip while the document waits for its refresh.
    void StartSnapshot(int buffer_offset, int sample_frames);
    // After a snapshot (written or skipped): Wait-low with a fresh timeout.
    void EndSnapshot(int buffer_offset, int sample_frames);

    std::atomic<float>* m_traces = nullptr;
    std::atomic<bool>* m_input_state_error = nullptr;
    float* m_a = nullptr;
    float* m_b = nullptr;
    int32_t m_count = 0;
    int32_t m_countdown = 0;
    silent_input m_silence;
};

}  // namespace kv
