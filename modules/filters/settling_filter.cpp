/*
 * Runs rest detection as a chain of deferred checks: a signal change moves the deadline,
 * CheckIsDue tests it, and the derived filter answers with Settle or CheckAgainLater. Once
 * settled, its routine calls CountDownToSleep for each block.
 */
#include "modules/filters/settling_filter.h"

#include "engine/core/uplug.h"

namespace kv {

void ug_settling_filter::FeedUnwiredInputs(std::initializer_list<float**> inputs) {
    for (float** input : inputs) {
        if (*input) continue;
        // One block of zeros, allocated on first need, serves all unwired inputs.
        if (!m_silence) m_silence = std::make_unique<USampBlock>(SubBlockSize());
        *input = m_silence->GetSamples();
    }
}

void ug_settling_filter::OnSignalChanged(int output_pin) {
    GetPlug(output_pin)->TransmitState(m_clock, ST_RUN);
    // Integer sum: wraps with the clock.
    m_next_check = m_clock + static_cast<uint32_t>(SampleRate());
    if (m_settled) {
        m_settled = false;
        if (!m_check_queued) QueueSettleCheck(m_next_check);
    }
}

void ug_settling_filter::QueueSettleCheck(uint32_t time) {
    m_check_queued = true;
    QueueFunctionCall(time, static_cast<ug_func>(&ug_settling_filter::RunSettleCheck));
}

bool ug_settling_filter::CheckIsDue() {
    m_check_queued = false;
    if (m_settled) return false;
    // A check queued for 45100 still runs then if a change at 20000 moved the deadline to 64100
    // (at 44100 Hz); it only requeues itself for 64100.
    if (ClockBefore(m_clock, m_next_check)) {
        QueueSettleCheck(m_next_check);
        return false;
    }
    return true;
}

void ug_settling_filter::Settle(process_func settled_routine) {
    m_settled = true;
    ResetSleepCountdown();
    SetProcess(settled_routine);
}

void ug_settling_filter::CheckAgainLater() {
    m_next_check = m_clock + static_cast<uint32_t>(SampleRate());
    QueueSettleCheck(m_next_check);
}

void ug_settling_filter::CountDownToSleep(int sample_frames, int output_pin) {
    m_sleep_countdown -= sample_frames;
    if (m_sleep_countdown <= 0) {
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
        GetPlug(output_pin)->TransmitState(m_clock, ST_STOP);
    }
}

}  // namespace kv
