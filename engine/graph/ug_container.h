#pragma once
// The running form of a container module (a sub-patch, and the document's
// root): at the same time the voice list of its inner units and a unit in
// its parent. It holds the polyphony setting, opens and closes its inner
// units, drives the set-up of its graph (polyphony, execution order,
// voices), makes the automatic adders and the IO unit its inner plugs need,
// and routes incoming MIDI controller values to the controls registered
// for them.
//
// Set-up order, while the engine is stopped: every unit is made and added
// (AddUnit), the document's wires are connected (ug_base::Connect), then
// PreparePolyphony, CalcSortOrders and BuildVoices, in this order; the
// master's Start opens the root.
#include <cstdint>
#include <vector>

#include "engine/core/ug_base.h"
#include "engine/voices/voice_list.h"

namespace kv {

class ug_control;
class AutomatorOutput;

class ug_container : public VoiceList, public ug_base {
public:
    enum { PN_SPARE, PN_POLYPHONY, PN_MIDI_AUTOMATION };
    static constexpr int kControllerLists = 128;

    ug_container();
    // The controller lists, then the unit part, then the voices with their
    // units.
    ~ug_container() override;

    static ug_base* CreateInstance() { return new ug_container(); }
    ug_base* Create() override { return CreateInstance(); }
    // GetVoice(index): one of this container's own voices; GetVoice(): the
    // voice the container unit itself runs in (in its enclosing container).
    using VoiceList::GetVoice;
    using ug_base::GetVoice;
    // A new container whose voice 0 holds clones of the polyphonic units of
    // this container's voice 0; ConnectLines connects them.
    ug_base* Clone() override;
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Listed by the master, UGF_OPEN, then every unit of every voice is
    // opened. The container's own plugs carry nothing.
    void Open() override;
    void Close() override;
    // The container's own connections, then the clones inside connected
    // like the units they were cloned from.
    void ConnectLines(ug_base* original, CUGLookupList* lookup) override;
    // The container's own settings ("Polyphony", "MIDI Automation") take
    // their fixed values from the enclosing container's IO unit; the root's
    // from its own.
    ug_base* GetIoModuleForParameters() override;

    // Set-up: the unit joins this container (its voice list) in the last
    // voice / in the given voice. Returns the unit.
    ug_base* AddUnit(ug_base* unit);
    ug_base* AddUnitToVoice(Voice* voice, ug_base* unit);

    // The container's IO unit (the first unit of voice 0 with UGF_IO_UNIT);
    // one is made and added when there is none. Set-up or GUI thread while
    // the engine is stopped.
    ug_base* GetIoModule();
    // An automatic adder for DT_AUDIO ("Float Adder") or DT_MIDI ("MIDI
    // Adder2"), set up and added to this container; null for other
    // datatypes or when the module database offers no such unit.
    ug_base* CreateAdder(int32_t type);

    // Set-up step 1: inner containers first, then the polyphony marks and
    // fixed voices; then every outer plug is joined to its IO twin when both
    // are connected.
    void PreparePolyphony();
    // Set-up step 2: the execution order of every unit of every voice.
    // Throws KvException (KVE_FEEDBACK) for a feedback path.
    void CalcSortOrders();

    // Controller routing. Controls register under their controller id
    // (ids 99 and 101 under 9; ids outside 0..127 under none).
    void RegisterControl(ug_control* control);
    // Takes the control out of the first list that holds it, then
    // registers it again.
    void ReregisterControl(ug_control* control);
    // Audio thread, from the MIDI automator: only while "MIDI Automation" is
    // on, every control of the controller's list receives a
    // UET_MIDI_CONTROLLER {time, controller, value bits}; a control with id
    // 99 only when its NRPN equals nrpn, one with id 101 only when it equals
    // rpn. value_bits: the normalised value as float bits.
    void RouteController(uint32_t time, int32_t controller, int32_t rpn, int32_t nrpn, int32_t value_bits);
    // Audio thread: a control's value changed; with an automator output and
    // "MIDI Automation" on, the automator sends it out.
    void SendToAutomator(uint32_t time, ug_control* control);
    // Set by the MIDI automator's document module when it builds its units.
    void SetMidiAutomator(ug_base* automator, AutomatorOutput* output) {
        m_midi_automator = automator;
        m_midi_automator_out = output;
    }
    const std::vector<ug_control*>& ControllerList(int n) const { return m_controller_lists[n]; }

    ug_base* m_midi_automator = nullptr;
    AutomatorOutput* m_midi_automator_out = nullptr;
    bool m_midi_automation = false;  // "MIDI Automation"

private:
    // The list a controller id files under; -1 for none.
    static int ControllerListIndex(int controller_id);
    // Makes the signal pass through the container's boundary.
    void JoinIoTwins();

    std::vector<ug_control*> m_controller_lists[kControllerLists];
    // Between Clone and ConnectLines: the inner units of voice 0 of the
    // container this one was cloned from, and their clones here.
    CUGLookupList m_clone_lookup;
};

// The IO unit inside a container: its plugs mirror the container's outer
// plugs (each linked to its twin), and it carries the fixed-value plugs of
// unconnected inputs.
class ug_io_mod : public ug_base {
public:
    ug_io_mod();
    static ug_base* CreateInstance() { return new ug_io_mod(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    void Open() override;
};

}  // namespace kv
