/*
 * Copies audio between one fixed plug and whichever of several others the choice picks. In both
 * classes InputStateChanged first updates the selection or the stored input state, then chooses
 * the process routine from them, so the audio routines need no look at the choice. In ug_switch
 * the output just left is also zeroed, through m_left_samples and m_clear_countdown. Open makes
 * the first selection, after the base class has opened.
 */
#include "modules/switches/ug_switch.h"

#include <algorithm>

#include "engine/core/uplug.h"

namespace kv {

namespace {

// Choice pin's texts, shared by both switches as they always were.
constexpr const char* kChoiceNotes = "Chooses which output to route the input signal to.  Connect to a 'List Entry' module.";
// Renameable, auto-duplicating, made by the document.
constexpr int32_t kSpareFlags = IOF_RENAMEABLE | IOF_AUTODUPLICATE | IOF_DYNAMIC;

// The count must be at least 1, or the result is -1; both callers return earlier for 0. With 3
// plugs, choice 7 gives 2 and -1 gives 0.
int ClampChoice(int16_t choice, int count) { return std::min(std::max<int>(choice, 0), count - 1); }

}  // namespace

// ---- one to many -------------------------------------------------------

ug_switch::ug_switch() { SET_PROCESS(&ug_switch::ProcessCopy); }

void ug_switch::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_choice, "Choice", DR_IN, DT_ENUM, "0", "1,2,3", 0, kChoiceNotes);
    pins.emplace_back(nullptr, "Input", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "", &m_input);
    // No buffer variable is bound here, since the pin stands for a varying number of plugs;
    // ChooseOutput asks the chosen one for its samples.
    pins.emplace_back(nullptr, "Spare Output", DR_OUT, DT_AUDIO, "", "", kSpareFlags, "");
}

void ug_switch::Open() {
    ug_base::Open();
    // Without a buffer on the input, a block owned by this unit gives ProcessCopy something to
    // read from.
    if (!m_input) {
        m_silence = std::make_unique<USampBlock>(SubBlockSize());
        m_input = m_silence->GetSamples();
    }
    ChooseOutput();
}

void ug_switch::ChooseOutput() {
    const int count = OutputCount();
    if (count == 0) return;
    UPlug* chosen = GetPlug(PN_FIRST_OUTPUT + ClampChoice(m_choice, count));
    // Choosing the same output again must not clear it.
    if (chosen == m_current) return;
    if (m_current) {
        // Its receivers read the silence that follows.
        m_left_samples = m_current_samples;
        m_clear_countdown = SubBlockSize();
        m_current->TransmitState(m_clock, ST_ONE_OFF);
    }
    m_current = chosen;
    m_current_samples = chosen->GetSamplePtr();
    // The new output changes now even when the input is static, so a stopped state goes out as
    // ST_ONE_OFF.
    m_current->TransmitState(m_clock, m_input_state == ST_STOP ? ST_ONE_OFF : m_input_state);
}

void ug_switch::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type state) {
    const UPlug* changed = connection->m_target;
    if (changed == GetPlug(PN_CHOICE)) {
        ChooseOutput();
    } else if (changed == GetPlug(PN_INPUT)) {
        m_input_state = state;
        if (m_current) m_current->TransmitState(m_clock, state);
    }
    // Runs after the updates above, because ChooseOutput may just have set m_left_samples. The
    // static routine clears as well, so it needs no second form.
    if (OutputCount() == 0) {
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    } else if (m_input_state == ST_RUN) {
        if (m_left_samples)
            SET_PROCESS(&ug_switch::ProcessCopyClearLeft);
        else
            SET_PROCESS(&ug_switch::ProcessCopy);
    } else {
        SET_PROCESS(&ug_switch::ProcessCopyStatic);
        ResetSleepCountdown();
    }
}

void ug_switch::ProcessCopy(int buffer_offset, int sample_frames) {
    if (!m_current_samples || sample_frames <= 0) return;
    std::copy_n(m_input + buffer_offset, sample_frames, m_current_samples + buffer_offset);
}

void ug_switch::ProcessCopyClearLeft(int buffer_offset, int sample_frames) {
    if (m_left_samples && sample_frames > 0) {
        std::fill_n(m_left_samples + buffer_offset, sample_frames, 0.0f);
        m_clear_countdown -= sample_frames;
        // Ends once more than one sub-block is counted: with 96 samples and a switch at offset 32,
        // a call of 64 leaves 32 and the next 96 gives -64, by when the whole buffer is zero.
        if (m_clear_countdown < 0) {
            m_left_samples = nullptr;
            // ProcessCopyStatic calls this too and must stay in place, or its sleep countdown
            // would stop.
            if (GetProcess() == static_cast<process_func>(&ug_switch::ProcessCopyClearLeft))
                SET_PROCESS(&ug_switch::ProcessCopy);
        }
    }
    ProcessCopy(buffer_offset, sample_frames);
}

void ug_switch::ProcessCopyStatic(int buffer_offset, int sample_frames) {
    ProcessCopyClearLeft(buffer_offset, sample_frames);
    m_sleep_countdown -= sample_frames;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

// ---- many to one -------------------------------------------------------

ug_switch2::ug_switch2() { SET_PROCESS(&ug_switch2::ProcessCopy); }

void ug_switch2::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(&m_choice, "Choice", DR_IN, DT_ENUM, "0", "1,2,3", 0, kChoiceNotes);
    pins.emplace_back(nullptr, "Output", DR_OUT, DT_AUDIO, "", "", 0, "", &m_output);
    pins.emplace_back(nullptr, "Spare Input", DR_IN, DT_AUDIO, "", "", IOF_NO_POLY | kSpareFlags, "");
}

void ug_switch2::Open() {
    ug_base::Open();
    // Must come before SelectInput, which indexes the vector. An input counts as stopped until its
    // state change arrives.
    m_input_states.assign(static_cast<size_t>(InputCount()), ST_STOP);
    SelectInput();
}

void ug_switch2::SelectInput() {
    const int count = InputCount();
    if (count == 0) return;
    m_selected = static_cast<int16_t>(ClampChoice(m_choice, count));
    m_selected_samples = GetPlug(PN_FIRST_INPUT + m_selected)->GetSamplePtr();
    const state_type state = m_input_states[static_cast<size_t>(m_selected)];
    // A static input still goes out as one change, since the output moves to another signal.
    GetPlug(PN_OUTPUT)->TransmitState(m_clock, state == ST_RUN ? ST_RUN : ST_ONE_OFF);
}

void ug_switch2::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type state) {
    const UPlug* changed = connection->m_target;
    if (changed == GetPlug(PN_CHOICE)) {
        SelectInput();
    } else {
        const int count = std::min(InputCount(), static_cast<int>(m_input_states.size()));
        for (int k = 0; k < count; ++k) {
            if (GetPlug(PN_FIRST_INPUT + k) != changed) continue;
            // Stored for unselected inputs as well, so that SelectInput knows the state of the one
            // it switches to.
            m_input_states[static_cast<size_t>(k)] = state;
            if (k == m_selected) GetPlug(PN_OUTPUT)->TransmitState(m_clock, state);
            break;
        }
    }
    if (InputCount() == 0 || m_input_states.empty()) {
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    } else if (m_input_states[static_cast<size_t>(m_selected)] == ST_RUN) {
        SET_PROCESS(&ug_switch2::ProcessCopy);
    } else {
        SET_PROCESS(&ug_switch2::ProcessCopyStatic);
        ResetSleepCountdown();
    }
}

void ug_switch2::ProcessCopy(int buffer_offset, int sample_frames) {
    if (!m_selected_samples || !m_output || sample_frames <= 0) return;
    std::copy_n(m_selected_samples + buffer_offset, sample_frames, m_output + buffer_offset);
}

void ug_switch2::ProcessCopyStatic(int buffer_offset, int sample_frames) {
    ProcessCopy(buffer_offset, sample_frames);
    // The copy repeats until the countdown ends, so the output buffer holds the static value
    // before the unit sleeps.
    m_sleep_countdown -= sample_frames;
    if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

}  // namespace kv
