#pragma once
// The running form of one module instance in one voice: the base class of
// every engine unit. It owns its plugs, its current process routine, its
// pending events (as an EventProcessor) and its activity state.
#include <cfenv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/event_processor.h"
#include "engine/core/interface_object.h"

namespace kv {

class UPlug;
class plug_connection;
class midi_input;
class VoiceList;
class Voice;
class ug_container;
class CUG;
class CUGLookupList;
class Refreshable;
class ULookup;
class ULookup_Integer;

enum ug_flags : int32_t {
    UGF_IO_UNIT = 0x1,           // the container's IO unit
    UGF_DISPLAY = 0x2,           // set by some display units, copied to voice mixers
    UGF_POLYPHONIC = 0x4,        // on a voice path, cloned per voice
    UGF_UPSTREAM_MARK = 0x8,
    UGF_DOWNSTREAM_MARK = 0x10,
    UGF_VOICE_AWAKE = 0x20,      // not put to sleep with its voice
    UGF_NO_PROPAGATE = 0x40,     // walks and voice numbering stop here
    UGF_SLEEPING = 0x80,         // out of the active list until Wake
    UGF_OPEN = 0x100,            // between Open and Close
    UGF_NEVER_SLEEP = 0x200,
    UGF_CLONE = 0x800,
    UGF_DEBUG = 0x1000,
    UGF_SORT_EARLY = 0x2000,     // sort order raised by 200
    UGF_FLAG_4000 = 0x4000,      // tested by the document side, set by no engine code
};

class ug_base;

// A process routine: routine(buffer index, sample count). Routines of
// derived units are installed with SET_PROCESS(&ug_x::ProcessSomething).
using process_func = void (ug_base::*)(int buffer_offset, int sample_frames);
#define SET_PROCESS(routine) SetProcess(static_cast<::kv::process_func>(routine))
// The same for a routine that computes in a rounding mode of its own
// (FE_DOWNWARD, FE_TOWARDZERO ...).
#define SET_PROCESS_ROUNDED(routine, mode) SetProcess(static_cast<::kv::process_func>(routine), mode)

class ug_base : public EventProcessor {
public:
    ug_base();
    // Deletes the plugs (each detaches its connections first), then the
    // queued events.
    ~ug_base() override;

    // 0 the unit identifies itself (DebugIdentify); 1 resend values set from
    // text; 6 the master's unit hook. Subclasses handle their own codes and
    // pass the rest here.
    void OnUiNotify(int32_t code, int32_t value) override;
    // UET_STAT_CHANGE, UET_RUN_FUNCTION and UET_UI_NOTIFY; other types are
    // the subclasses' (they handle theirs first and pass the rest here).
    void HandleEvent(ug_event* e) override;
    // A new, unset-up unit of the same class.
    virtual ug_base* Create() { return nullptr; }
    // A unit for another voice (unit-graph set-up): Create, then InitClone.
    virtual ug_base* Clone();
    // A suspended unit is listed again.
    virtual void Resume();
    // Unless UGF_NEVER_SLEEP: off the active list, UGF_SLEEPING.
    virtual void Sleep();
    // Only when sleeping: catches up, listed again (a suspended unit only
    // when events wait), sleep countdown reset.
    virtual void Wake();
    // Audio thread, once per span for an active unit: runs the process
    // routine up to each queued event's time, handles the event, and so on.
    // An event at the span's end waits for the next span. A class that
    // overrides it calls UseOwnProcessBlock in its constructor; the master
    // calls every other unit through RunSpan, which skips this virtual call.
    virtual void ProcessBlock(int sample_frames);
    // Audio thread, the master's call of a unit without its own
    // ProcessBlock: the same as ProcessBlock, with the whole span in one
    // routine call when no event falls inside it. buffer_offset is the
    // span's place in the sub-block.
    void RunSpan(int buffer_offset, int sample_frames) {
        const uint32_t end = m_clock + static_cast<uint32_t>(sample_frames);
        const ug_event* e = PeekEvent();
        if (e && ClockBefore(e->m_time, end)) {
            ug_base::ProcessBlock(sample_frames);
            return;
        }
        (this->*m_process)(buffer_offset, sample_frames);
        m_clock = end;
    }
    // True for a class that overrides ProcessBlock (UseOwnProcessBlock).
    bool HasOwnProcessBlock() const { return m_own_process_block; }
    // Queues a UET_STAT_CHANGE carrying the source's current single-word
    // value. A sleeping unit first prunes stale changes of the connection
    // and is not resumed; an awake one is resumed.
    virtual void QueueStateChange(uint32_t time, plug_connection* connection, state_type state);
    // A module chooses its process routine here from its input states.
    virtual void InputStateChanged(uint32_t /*time*/, plug_connection* /*connection*/, state_type /*state*/) {}
    // Each module appends its pin descriptors, always in the same order.
    virtual void ListInterface(std::vector<InterfaceObject>& /*pins*/) {}
    // Set-up thread: listed by the master, buffer addresses handed to the
    // module, inputs initialised from their sources, UGF_OPEN. Subclasses
    // fetch tables and choose their first routine before calling it.
    virtual void Open();
    virtual void Close();
    // Unit-graph set-up (polyphony walks, voices, clone connections).
    // True when some input was reached by the downstream walk and lets
    // polyphony pass (PF_POLY_INPUT and PF_WALKED).
    virtual bool HasPolyphonicInput();
    // Marks this unit and, through its outputs, every unit it feeds; stops
    // at marked units and at UGF_NO_PROPAGATE.
    virtual void MarkDownstream();
    // On a downstream-marked unit: marks it and walks to its sources.
    virtual void MarkUpstream();
    // Voice numbering of fixed voices: an unset unit takes the voice, a unit
    // reached from two voices is shared (0); walks the fed units / the
    // sources (MIDI sources skipped).
    virtual void SetVoiceDownstream(int32_t voice);
    virtual void SetVoiceUpstream(int32_t voice);
    // Counts the audio plugs and makes their buffers.
    virtual void SetupPlugs();
    // Gives this voice clone the connections of the unit it was made from:
    // its outputs to the counterparts in this voice, and the inputs that
    // shared (non-polyphonic) units feed.
    virtual void ConnectLines(ug_base* original, CUGLookupList* lookup);
    // A program change of the unit's MIDI channel (-1 when it came from the
    // container or a patch select); controls recall that program's value.
    virtual void OnProgramChange(int32_t /*channel*/, int32_t /*program*/) {}
    virtual bool NoEventsPending() { return !EventsQueued(); }
    // The IO unit of the container this unit lives in, which holds the
    // fixed-value plugs of unconnected inputs (made when missing); null
    // outside a container.
    virtual ug_base* GetIoModuleForParameters();
    // The document module's name as the user gave it (SetModuleName); for a
    // unit without one its class name. Every unit message starts with it.
    virtual std::string GetModuleName();
    // Load thread, at set-up from the document module (voice clones copy
    // it): the name messages carry. A copy, so a unit may report on any
    // thread without reading the document.
    void SetModuleName(std::string name) { m_module_name = std::move(name); }

    // Set-up: one plug per pin descriptor, skipping document-made pins
    // (IOF_DYNAMIC, IOF_AUTODUPLICATE); each plug records its pin's index.
    // The master must be set.
    void SetupFromInterface();
    // Set-up from the document module the unit runs (defined with the
    // document modules, document/ug_base_from_cug.cpp): the master becomes
    // the application's engine master when there is one; then the plugs,
    // laid out by pin whatever order the module keeps its plugs in (units
    // pick their plugs by pin number), in pin order: one per fixed pin, made
    // for the module's first plug of that pin, or from the pin alone when
    // the module has none (further plugs of a fixed pin are left out); one
    // per copy of an auto-duplicating or dynamic pin, in the module's order,
    // from the document plug's own direction and datatype. Only document
    // plugs that have an engine plug count (CPlug2::HasEnginePlug: spare
    // auto-duplicates and plugs whose pin the type lacks have none). Each
    // plug records its document plug (UPlug::m_document_plug). The module
    // is stored; SetupPlugs.
    void SetupFromCug(CUG* module);
    // Every plug made for a document plug that takes a fixed value
    // (CPlug2::TakesFixedValue) gets its value text; a fixed pin the module
    // lacks gets the pin's default when it is an input, a parameter or a
    // value output.
    void LoadPlugValuesFromCug();
    // Every plug, last first, makes its value storage (units without module
    // variables: controls, module plug-ins).
    void CreateAllBuffers();
    void AddPlug(UPlug* plug) { m_plugs.push_back(plug); }
    // Null outside the plug array.
    UPlug* GetPlug(int index) const {
        return index >= 0 && static_cast<size_t>(index) < m_plugs.size() ? m_plugs[static_cast<size_t>(index)] : nullptr;
    }
    int PlugCount() const { return static_cast<int>(m_plugs.size()); }
    // The plug made from the first pin with exactly this name, whatever its
    // position among the plugs; null when none, and for a document-made
    // pin's name (such a pin has no plug of its own).
    UPlug* GetPlugByName(const std::string& name);
    void DeletePlugs();
    // Queues the current state (at least ST_ONE_OFF) and copies the value of
    // every input's sources.
    void InitInputsFromSources();

    // Connects two plugs (following proxies) and returns the connection.
    // A multi-input target adds the source to its input array. A second
    // source into a single input gets an automatic adder from the engine
    // container that holds the target's unit: both sources feed the adder,
    // the adder feeds the input, and the input's proxy becomes the adder's
    // input (std::logic_error outside a container). A fixed-value source
    // (UParameter) is replaced instead. The source's value is copied into
    // the target's variable; an audio or MIDI input reads the source's
    // buffer (a MIDI reader from the ring's current write index on); the
    // source's state is raised to at least ST_ONE_OFF unless the target is
    // MIDI or a parameter. Plugs of different datatypes are refused with a
    // message naming both modules: null.
    static plug_connection* Connect(UPlug* source, UPlug* target);

    // Unit-graph set-up (ug_base_graph.cpp).
    // The unit becomes polyphonic when both walks marked it.
    void SetPolyphonicFromMarks();
    // On a polyphonic unit: every output feeding a single input of a shared
    // unit gets a voice mixer in between, which every voice's clone feeds.
    void InsertVoiceMixers();
    // Prepares a new unit of this class as this unit's clone for another
    // voice: clone chain, document module, sort order, voice list,
    // container, master, plugs and flags (without UGF_SLEEPING and
    // UGF_OPEN, with UGF_CLONE).
    void InitClone(ug_base* clone);
    // The plugs of the pin list, then copies of the unit's further plugs.
    void CopyPlugsFrom(ug_base* unit);
    // The first unit fed by an output (last plug first) that has a document
    // module; null when none.
    ug_base* FindDownstreamModule();
    // Execution order (ug_container::CalcSortOrders): the unit to start
    // from, its depth, the feedback check of a seed and the order of a unit
    // whose receivers are ordered (-2: not ready). Throw KvException.
    ug_base* FindSortStart();
    int32_t CalcDepth(std::vector<ug_base*>& marked);
    void CheckFeedback(std::vector<ug_base*>& queue);
    int32_t CalcSortOrder(std::vector<ug_base*>& queue);

    // Queues an event (taking ownership); with wake, a unit that is not
    // sleeping is resumed first.
    void AddEvent(ug_event* e, bool wake = true);
    // Every pending entry of the reader that passes the channel filter (-1
    // all; system messages always pass) becomes a UET_MIDI event at its time.
    void QueueMidiEvents(midi_input* reader, int channel, int32_t tag);
    // Calls function on this unit at the given time, on the audio thread.
    void QueueFunctionCall(uint32_t time, ug_func function);
    void AddProgramChangeEvent(uint32_t time, int32_t program);

    // Off the active list when nothing is queued.
    void SuspendIfIdle();
    void ResetSleepCountdown();

    // The routines every unit may install.
    void ProcessNothing(int /*buffer_offset*/, int /*sample_frames*/) {}
    // Leaves the active list as soon as nothing is pending; produces nothing.
    void ProcessSleepWhenIdle(int buffer_offset, int sample_frames);
    // The only way to change the routine; may be called from inside it. A
    // routine computes in round-to-nearest unless it is installed with a
    // rounding mode of its own (FE_DOWNWARD, FE_TOWARDZERO ...): the master
    // and ProcessBlock put the unit's mode in force before every call, so no
    // unit sets the thread's mode itself and no unit's samples depend on the
    // mode the unit before it in the list computed in
    // (platform/fpu/rounding_mode.h).
    void SetProcess(process_func routine, int rounding_mode = FE_TONEAREST) {
        m_process = routine;
        m_rounding_mode = rounding_mode;
    }
    process_func GetProcess() const { return m_process; }
    // The mode the master sets before each call of this unit.
    int RoundingMode() const { return m_rounding_mode; }

    // GUI thread: a request that arrives as UET_UI_NOTIFY on the audio thread.
    void SendUiNotify(int32_t code, int32_t value);
    // Audio thread: asks the GUI thread to refresh the document module; at
    // most one refresh waits per module.
    void QueueGuiUpdate();
    // Audio thread: "<module name> : <text>" to the application's messages.
    void Message(const std::string& text);
    // Audio thread, on the user's request (a debugging aid, not for steady
    // state: it formats text): the unit names itself in the messages as
    // "<module name> : voice <n>, order <n>" followed by ", polyphonic" when
    // it is, ", clone" when it is a voice clone, and its activity: ", asleep"
    // (with its voice), ", suspended" (nothing to do) or ", running".
    void DebugIdentify();

    // The document module this unit runs and the object the GUI refreshes
    // for it (the document module itself).
    void SetDocumentModule(CUG* module, Refreshable* refresh_target) {
        m_cug = module;
        m_refresh_target = refresh_target;
    }
    // The first unit of this unit's clone chain (voice 0's unit): the unit
    // itself unless it is a voice clone.
    ug_base* FirstOfCloneChain() { return m_chain_head ? m_chain_head : this; }
    // The document module's main unit (the first of its clone chain) when
    // the unit runs a document module, else this unit.
    ug_base* GetPrimary() { return m_cug ? FirstOfCloneChain() : this; }
    // The voice of this unit's voice number in its voice list; null before
    // the unit is in a container or while its voice number is unassigned.
    Voice* GetVoice() const;
    void SetPolyphonic(bool on) { on ? m_flags |= UGF_POLYPHONIC : m_flags &= ~UGF_POLYPHONIC; }
    bool HasFlag4000() const { return (m_flags & UGF_FLAG_4000) != 0; }
    bool IsSleeping() const { return (m_flags & UGF_SLEEPING) != 0; }

    // Shared tables of the application's pool (see LookupTablePool), fetched
    // at open: the table of this name (key: the sample rate truncated, or
    // -1), marked unfilled when its key changed. The caller fills a table
    // that is not filled and then marks it. Null only when the name belongs
    // to a table of the other kind.
    void GetSharedTable(std::string_view name, ULookup** table, int32_t key);
    void GetSharedIntTable(std::string_view name, ULookup_Integer** table, int32_t key);
    // The "Sine-C Interpolation" table (key -1), filled on first use: its
    // kSineCInterpolationSize samples.
    float* GetInterpolationTable();

    // The owning engine's sub-block size and the application's sample rate.
    int SubBlockSize() const;
    float SampleRate() const;

protected:
    // Constructor of a class that overrides ProcessBlock: the master calls
    // it every span instead of running the routine itself. Without this
    // call the override is never reached.
    void UseOwnProcessBlock() { m_own_process_block = true; }

private:
    // What the master's loop reads of every unit it calls (with the event
    // processor's clock, events and flags before it) shares the object's
    // first two cache lines, which the loop prefetches for the next unit.
    process_func m_process;
    int m_rounding_mode = FE_TONEAREST;
    bool m_own_process_block = false;

public:
    ug_base* m_next_active = nullptr;  // links of the master's active list
    ug_base* m_prev_active = nullptr;
    int32_t m_sort_order = -1;      // -1 unset, -2 being visited, else execution order
    int32_t m_voice_num = -1;       // -1 unassigned, 0 shared by several voices
    std::vector<UPlug*> m_plugs;    // owned, in pin order
    VoiceList* m_voice_list = nullptr;
    ug_container* m_container = nullptr;  // null for the root
    ug_base* m_next_clone = nullptr;
    ug_base* m_chain_head = nullptr;  // on a clone: the first unit of its chain
    int32_t m_sleep_countdown = 0;  // samples before an idle static unit may sleep
    bool m_suspended = false;       // left the active list with nothing to do
    int32_t m_audio_inputs = 0;
    int32_t m_audio_outputs = 0;
    CUG* m_cug = nullptr;           // null for units the engine makes itself
    std::string m_module_name;      // the document module's name; "" without one
    Refreshable* m_refresh_target = nullptr;

private:
    void CopyStateValue(UPlug* input, const plug_connection* connection, int32_t value);
};

// Copies a source's current value into an input's variable, by datatype
// (ENUM, BOOL, FLOAT, DOUBLE, TEXT under the value lock); nothing between
// plugs of different datatypes, into multi-inputs, or for audio and MIDI.
void CopyPlugValue(KvAudioMaster* master, const UPlug* source, UPlug* input);

// The 33 phases of 8 taps of the windowed-sinc interpolator that sample
// players use ("Sine-C Interpolation"), into a table of
// kSineCInterpolationSize floats (entries beyond the phases are 0 except
// entry 264, the last tap of phase 0 moved on).
constexpr int kSineCInterpolationSize = 320;
void FillSineCInterpolation(float* table);

}  // namespace kv
