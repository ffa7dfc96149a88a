/*
 * Implements the capture as a chain of process routines that share m_count, the samples already in
 * the snapshot, and m_countdown, the samples left before a free run. A routine that finishes
 * inside a span sets its successor with SET_PROCESS and calls it directly on the rest, so a
 * trigger is found at its exact sample. One long span may thus hold several snapshots through
 * nested calls, which end because a snapshot uses up 102 samples. The document is asked to redraw
 * after a written snapshot, not after a skipped one.
 */
#include "modules/displays/ug_scope.h"

#include <algorithm>

#include "base/refresh_queue.h"
#include "engine/core/uplug.h"

namespace kv {

ug_scope::ug_scope() { m_flags |= UGF_DISPLAY | UGF_NO_PROPAGATE; }

void ug_scope::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Signal A", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "", &m_a);
    pins.emplace_back(nullptr, "Signal B", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "", &m_b);
}

void ug_scope::Open() {
    ug_base::Open();
    m_silence.Fill(this, {&m_a, &m_b});
    m_count = 0;
    SET_PROCESS(&ug_scope::ProcessCapture);
}

// The span is cut at the end of the snapshot: with m_count at 90 and 64 samples to process, 12 are
// stored and the other 52 go on to EndSnapshot. Without trace storage the count still advances, so
// the timing stays the same.
void ug_scope::ProcessCapture(int buffer_offset, int sample_frames) {
    const int n = std::min(kSnapshotLength - m_count, sample_frames);
    if (m_traces) {
        for (int i = 0; i < n; ++i) {
            m_traces[m_count + i].store(m_a[buffer_offset + i], std::memory_order_relaxed);
            m_traces[kTraceStride + m_count + i].store(m_b[buffer_offset + i], std::memory_order_relaxed);
        }
    }
    m_count += n;
    if (m_count < kSnapshotLength) return;
    QueueGuiUpdate();
    EndSnapshot(buffer_offset + n, sample_frames - n);
}

void ug_scope::ProcessSkip(int buffer_offset, int sample_frames) {
    const int n = std::min(kSnapshotLength - m_count, sample_frames);
    m_count += n;
    if (m_count < kSnapshotLength) return;
    EndSnapshot(buffer_offset + n, sample_frames - n);
}

void ug_scope::EndSnapshot(int buffer_offset, int sample_frames) {
    SET_PROCESS(&ug_scope::ProcessWaitLow);
    // One countdown covers both waits; the change to ProcessWaitTrigger does not renew it.
    m_countdown = Timeout();
    ProcessWaitLow(buffer_offset, sample_frames);
}

void ug_scope::ProcessWaitLow(int buffer_offset, int sample_frames) {
    for (int i = 0; i < sample_frames; ++i) {
        if (m_a[buffer_offset + i] <= 0.0f) {
            m_count = 0;
            SET_PROCESS(&ug_scope::ProcessWaitTrigger);
            ProcessWaitTrigger(buffer_offset + i, sample_frames - i);
            return;
        }
    }
    m_countdown -= sample_frames;
    // When A stays above zero, the low wait is given up here and the next span triggers on its
    // first positive sample. m_count may stay at 102 meanwhile, as each way into a snapshot clears
    // it.
    if (m_countdown < 0) SET_PROCESS(&ug_scope::ProcessWaitTrigger);
}

void ug_scope::StartSnapshot(int buffer_offset, int sample_frames) {
    m_count = 0;
    // The last snapshot has not been drawn yet: it is not overwritten.
    const bool drawing_pending = m_refresh_target && m_refresh_target->m_queued.load(std::memory_order_acquire);
    if (drawing_pending) {
        SET_PROCESS(&ug_scope::ProcessSkip);
        ProcessSkip(buffer_offset, sample_frames);
    } else {
        SET_PROCESS(&ug_scope::ProcessCapture);
        ProcessCapture(buffer_offset, sample_frames);
    }
}

void ug_scope::ProcessWaitTrigger(int buffer_offset, int sample_frames) {
    for (int i = 0; i < sample_frames; ++i) {
        if (m_a[buffer_offset + i] > 0.0f) {
            // A static input cannot cross zero inside a span: its state
            // was wrong.
            if (m_input_state_error)
                m_input_state_error->store(i != 0 && GetPlug(PN_SIGNAL_A)->m_state == ST_STOP,
                                           std::memory_order_relaxed);
            StartSnapshot(buffer_offset + i, sample_frames - i);
            return;
        }
    }
    m_countdown -= sample_frames;
    if (m_countdown < 0) {
        // Free run: the next span starts a snapshot untriggered.
        m_count = 0;
        const bool drawing_pending = m_refresh_target && m_refresh_target->m_queued.load(std::memory_order_acquire);
        if (drawing_pending)
            SET_PROCESS(&ug_scope::ProcessSkip);
        else
            SET_PROCESS(&ug_scope::ProcessCapture);
    }
}

}  // namespace kv
