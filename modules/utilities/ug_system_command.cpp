/*
 * Watches a trigger with hysteresis and posts a command line on each rise. A streaming trigger is
 * scanned by ProcessSignal, a static one is tested once per state change, and both end in
 * RunCommand, which keeps the level.
 */
#include "modules/utilities/ug_system_command.h"

#include "engine/jobs/command_launcher.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"

namespace kv {

void ug_system_command::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Trigger in", DR_IN, DT_AUDIO, "0", "", 0x1,
                      "Whenever this input exceeds 3.33 Volts, the DOS command is executed.", &m_in);
    pins.emplace_back(&m_command, "Command", DR_IN, DT_TEXT, "", "", 0, "The DOS command to execute.");
}

void ug_system_command::Open() {
    // Without an engine master the launcher stays null, and rises then change the level only.
    m_launcher = m_master ? m_master->Launcher() : nullptr;
    ug_generic_1_1::Open();
}

void ug_system_command::InputStateChanged(uint32_t /*time*/, plug_connection* connection, state_type state) {
    Resume();
    // An edit of "Command" also arrives here with its own state, so the trigger's state is
    // remembered separately.
    if (connection->m_target == GetPlug(PN_TRIGGER)) m_trigger_state = state;
    if (m_trigger_state == ST_RUN) {
        SET_PROCESS(&ug_system_command::ProcessSignal);
        ResetSleepCountdown();
    } else {
        RunCommand(GetPlug(PN_TRIGGER)->GetCurrentValue());
    }
}

void ug_system_command::RunCommand(float x) {
    if (!LogicLevelFromVolts(x, m_level)) return;
    // A line that can't be queued (too long, launcher busy) is dropped:
    // the unit carries on, as with a command that fails to start.
    if (m_level && m_launcher) m_launcher->Post(m_command);
    SET_PROCESS(&ug_system_command::ProcessSignal);
    ResetSleepCountdown();
}

void ug_system_command::ProcessSignal(int start, int count) {
    const float* in = m_in;
    const uint32_t clock = m_clock;
    for (int i = start; i < start + count; ++i) {
        const float x = in[i];
        // NaN crosses nothing.
        if (m_level ? x < 0.16666667f : x > 0.33333334f) {
            // The clock stands at the crossing sample during the call and is put back to the
            // span's start after the loop.
            m_clock = clock + uint32_t(i - start);
            RunCommand(x);
        }
    }
    m_clock = clock;
    if (m_trigger_state != ST_RUN) {
        m_sleep_countdown -= count;
        if (m_sleep_countdown <= 0) SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    }
}

}  // namespace kv
