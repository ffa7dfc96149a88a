#pragma once
// "OS Command": starts the "Command" line as an operating-system command
// each time "Trigger in" rises through the logic threshold (above 3.33 V
// after having been below 1.67 V). The level starts low, so a trigger that
// is high at the sound start runs the command at once. The audio thread
// only hands the line to the engine's command launcher, which starts it
// without a shell in the install folder and never waits for it.
//
// Static trigger: the unit sleeps one sub-block after its last level
// change and wakes on the next state change; a streaming trigger is
// scanned sample by sample.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "modules/utilities/ug_generic_1_1.h"

namespace kv {

class CommandLauncher;

class ug_system_command : public ug_generic_1_1 {
public:
    enum { PN_TRIGGER, PN_COMMAND };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_system_command(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Set-up thread: takes the engine's launcher, then the base opens.
    void Open() override;
    // Audio thread.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    void ProcessSignal(int start, int count) override;

private:
    // The trigger now reads x: on a rise the command starts.
    void RunCommand(float x);

    bool m_level = false;
    state_type m_trigger_state = ST_STOP;
    std::string m_command;
    CommandLauncher* m_launcher = nullptr;
};

}  // namespace kv
