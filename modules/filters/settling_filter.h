#pragma once
// The rest detection the one-pole, four-pole and equaliser filters share
// (the all-pass uses only the once-a-second check).
//
// One second after the last "Signal" change, and every second after that, a
// deferred check (SettleCheck, on the audio thread) clears states that are
// not finite and, when "Signal" no longer streams and the filter has reached
// it, settles the filter: it then holds its resting output for one sleep
// countdown, sends ST_STOP and leaves the active list. A later "Signal"
// change wakes it and schedules the checks again. A "Pitch" change while
// settled re-installs a processing routine but schedules no check.
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "engine/core/samp_block.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_settling_filter : public ug_base {
public:
    bool IsSettled() const { return m_settled; }
    // Audio thread, as a deferred call: the unit's check.
    virtual void SettleCheck() = 0;

protected:
    // Inputs that no source feeds (a unit outside a container) read a block
    // of zeros instead of null.
    void FeedUnwiredInputs(std::initializer_list<float**> inputs);
    // "Signal" changed: the output streams from the unit clock and the
    // first check moves to one second from now (queued when at rest).
    void OnSignalChanged(int output_pin);
    // At the start of SettleCheck, after the repair: true when the filter
    // should test for rest now (not settled, and no "Signal" change moved
    // the check on; then it is queued again for the new time).
    bool CheckIsDue();
    // The filter is at rest: the settled routine from now on.
    void Settle(process_func settled_routine);
    // Not at rest yet: checks again one second later.
    void CheckAgainLater();
    // The settled routine's end: counts the samples down and, at 0 or
    // below, sleeps and sends ST_STOP on the output at the unit clock.
    void CountDownToSleep(int sample_frames, int output_pin);
    // Queues the check at the given time.
    void QueueSettleCheck(uint32_t time);

    bool m_settled = true;  // at rest, or not yet started by its input

private:
    void RunSettleCheck() { SettleCheck(); }

    bool m_check_queued = false;
    uint32_t m_next_check = 0;  // one second after the last "Signal" change
    std::unique_ptr<USampBlock> m_silence;
};

}  // namespace kv
