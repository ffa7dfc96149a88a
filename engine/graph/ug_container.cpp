#include "engine/graph/ug_container.h"

#include <algorithm>

#include "engine/core/kv_audio_master.h"
#include "engine/core/ug_event.h"
#include "engine/core/uplug.h"
#include "engine/registry/module_info_list.h"
#include "engine/voices/automator_output.h"
#include "engine/voices/ug_control.h"

namespace kv {

namespace {

// Connections in which the plug is the target / the source.
std::vector<plug_connection*> Arriving(const UPlug* plug) {
    std::vector<plug_connection*> list;
    for (plug_connection* c : plug->m_connections)
        if (c->m_target == plug) list.push_back(c);
    return list;
}

std::vector<plug_connection*> Leaving(const UPlug* plug) {
    std::vector<plug_connection*> list;
    for (plug_connection* c : plug->m_connections)
        if (c->m_source == plug) list.push_back(c);
    return list;
}

// What feeds `entry` now feeds what `exit` feeds, directly. Both sides'
// connections are removed; nothing happens unless both sides have some.
void Splice(UPlug* entry, UPlug* exit) {
    const std::vector<plug_connection*> in = Arriving(entry);
    const std::vector<plug_connection*> out = Leaving(exit);
    if (in.empty() || out.empty()) return;
    std::vector<UPlug*> sources;
    std::vector<UPlug*> sinks;
    for (plug_connection* c : in) {
        sources.push_back(c->m_source);
        c->Detach();
        delete c;
    }
    for (plug_connection* c : out) {
        sinks.push_back(c->m_target);
        c->Detach();
        delete c;
    }
    for (UPlug* sink : sinks)
        for (UPlug* source : sources) ug_base::Connect(source, sink);
}

}  // namespace

// ---- ug_container -------------------------------------------------------

ug_container::ug_container() {
    for (auto& list : m_controller_lists) list.reserve(10);
    // The container unit itself produces nothing: it leaves the active list
    // as soon as it is idle.
    SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

ug_container::~ug_container() {
    for (auto& list : m_controller_lists) list.clear();
}

void ug_container::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Spare", DR_CONTAINER_IO, DT_AUDIO, "0", "", 0x4C, "Connection to a module inside");
    pins.emplace_back(&m_polyphony, "Polyphony", DR_PARAMETER, DT_ENUM, "6", "range 1,200", 0,
                      "Limits the number of notes you can play at once. (Changes take effect next time you re-start "
                      "the sound)");
    pins.emplace_back(&m_midi_automation, "MIDI Automation", DR_PARAMETER, DT_BOOL, "0", "", 0,
                      "Enables Automation of incoming MIDI Controllers to Knobs. Requires 'MIDI Automator' module "
                      "inside Container");
}

ug_base* ug_container::Clone() {
    ug_base* made = ug_base::Clone();
    auto* clone = dynamic_cast<ug_container*>(made);
    if (!clone) return made;
    Voice* own0 = m_voices[0];
    Voice* clone0 = clone->m_voices[0];
    clone0->CloneFrom(own0, clone->m_clone_lookup);
    // The inner clones belong to the new container.
    for (ug_base* u : clone0->m_units) {
        u->m_voice_list = clone;
        if (u->m_container == this) u->m_container = clone;
    }
    return clone;
}

void ug_container::ConnectLines(ug_base* original, CUGLookupList* lookup) {
    ug_base::ConnectLines(original, lookup);
    auto* from = dynamic_cast<ug_container*>(original);
    if (!from) return;
    m_voices[0]->ConnectClones(from->m_voices[0], m_clone_lookup);
    m_clone_lookup = CUGLookupList();
}

void ug_container::Open() {
    m_master->Activate(this);
    m_flags |= UGF_OPEN;
    OpenAll(m_master);
}

void ug_container::Close() {
    CloseAll();
    ug_base::Close();
}

ug_base* ug_container::GetIoModuleForParameters() {
    // The container's own settings take their fixed values from the
    // enclosing container; the root, which has none, from its own IO unit.
    return m_container ? m_container->GetIoModule() : GetIoModule();
}

ug_base* ug_container::AddUnit(ug_base* unit) {
    unit->m_voice_list = this;
    VoiceList::AddUnit(unit);
    return unit;
}

ug_base* ug_container::AddUnitToVoice(Voice* voice, ug_base* unit) {
    unit->m_voice_list = this;
    voice->AddUnit(unit);
    return unit;
}

ug_base* ug_container::GetIoModule() {
    if (ug_base* io = m_voices[0]->FindIoUnit()) return io;
    ug_base* io = ug_io_mod::CreateInstance();
    io->m_master = m_master;
    io->m_container = this;
    if (m_master) io->m_clock = m_master->SampleClock();
    return AddUnitToVoice(m_voices[0], io);
}

ug_base* ug_container::CreateAdder(int32_t type) {
    const char* name = type == DT_MIDI ? "MIDI Adder2" : type == DT_AUDIO ? "Float Adder" : nullptr;
    Module_Info_List* types = GetModuleDatabase();
    if (!name || !types) return nullptr;
    // Among the built-in types only: a module file of the same name must not
    // stand in for an adder.
    ug_base* adder = types->CreateBuiltInUnit(name);
    if (!adder) return nullptr;
    adder->m_master = m_master;
    adder->SetupFromInterface();
    AddUnit(adder);
    adder->m_container = this;
    adder->SetupPlugs();
    return adder;
}

void ug_container::PreparePolyphony() {
    PrepareContainers();
    AssignFixedVoices();
    JoinIoTwins();
}

// Every outer plug and its IO twin are replaced by direct connections, so
// that values, buffers and state changes pass the container's boundary like
// any wire and the execution order sees the real sources. Into the
// container: what feeds the outer plug feeds what the twin feeds; out of it:
// what feeds the twin feeds what the outer plug feeds.
void ug_container::JoinIoTwins() {
    for (UPlug* outer : m_plugs) {
        UPlug* twin = outer->GetLinkedPlug();
        if (!twin || !outer->IsConnected() || !twin->IsConnected()) continue;
        Splice(outer, twin);
        Splice(twin, outer);
    }
}

void ug_container::CalcSortOrders() {
    std::vector<ug_base*> work;
    CollectUnits(work);
    std::vector<ug_base*> queue;
    std::vector<ug_base*> marked;
    for (;;) {
        while (!work.empty() && work.back()->m_sort_order >= 0) work.pop_back();
        if (work.empty()) return;
        ug_base* seed = work.back()->FindSortStart();
        marked.clear();
        const int32_t depth = seed->CalcDepth(marked);
        for (ug_base* u : marked) u->m_sort_order = -1;
        seed->m_sort_order = depth + ((seed->m_flags & UGF_SORT_EARLY) ? 200 : 0);
        queue.clear();
        seed->CheckFeedback(queue);
        // The queue grows at its end while it is worked from its head.
        for (size_t head = 0; head < queue.size(); ++head) {
            ug_base* u = queue[head];
            if (u->CalcSortOrder(queue) == -2) u->m_sort_order = -1;
        }
    }
}

int ug_container::ControllerListIndex(int controller_id) {
    if (controller_id == 99 || controller_id == 101) return 9;  // NRPN and RPN controls
    if (controller_id < 0 || controller_id >= kControllerLists) return -1;
    return controller_id;
}

void ug_container::RegisterControl(ug_control* control) {
    const int n = ControllerListIndex(control->GetControllerId());
    if (n >= 0) m_controller_lists[n].push_back(control);
}

void ug_container::ReregisterControl(ug_control* control) {
    for (auto& list : m_controller_lists) {
        auto it = std::find(list.begin(), list.end(), control);
        if (it != list.end()) {
            list.erase(it);
            break;
        }
    }
    RegisterControl(control);
}

void ug_container::RouteController(uint32_t time, int32_t controller, int32_t rpn, int32_t nrpn,
                                   int32_t value_bits) {
    if (!m_midi_automation || controller < 0 || controller >= kControllerLists) return;
    for (ug_control* control : m_controller_lists[controller]) {
        const int id = control->GetControllerId();
        if (id == 99 && control->GetNrpn() != nrpn) continue;
        if (id == 101 && control->GetNrpn() != rpn) continue;
        control->AddEvent(control->NewEvent(time, UET_MIDI_CONTROLLER, controller, value_bits), true);
    }
}

void ug_container::SendToAutomator(uint32_t time, ug_control* control) {
    if (!m_midi_automator_out || !m_midi_automation) return;
    m_midi_automator_out->SendController(time, static_cast<int16_t>(control->GetControllerId()), control->GetNrpn(),
                                         control->GetNormalisedValue());
}

// ---- ug_io_mod ----------------------------------------------------------

ug_io_mod::ug_io_mod() { m_flags |= UGF_IO_UNIT | UGF_NO_PROPAGATE; }

void ug_io_mod::ListInterface(std::vector<InterfaceObject>& pins) {
    pins.emplace_back(nullptr, "Spare", DR_CONTAINER_IO, DT_AUDIO, "0", "", 0x4C,
                      "Connection to modules outside (at higher level of structure)");
}

void ug_io_mod::Open() {
    ug_base::Open();
    SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
}

}  // namespace kv
