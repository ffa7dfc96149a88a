#pragma once
// Base class of every classic module object. It owns the record the engine
// drives the instance through, turns the dispatcher's opcodes into virtual
// operations, keeps the instance's pending events in time order and splits
// each process call at them, so a module's process routine always runs
// between two events and sees each event exactly at its sample.
//
// Threads: no module has threads of its own. Set-up, Open and Close come from
// the thread that starts or stops the sound, events, Process, Resume and the
// idle query from the audio thread, never two at once for one instance.
#include <cstdint>
#include <memory>

#include "plugins/sdk/kv_event.h"
#include "plugins/sdk/kv_pin.h"
#include "plugins/sdk/module_interface.h"

namespace kv_sdk {

// How Open decides the number of pins and what the pins past the described
// ones become. Each module library picks the rule its modules were made for.
enum class PinCountRule {
    // HOST_GET_PIN_COUNT pins; when the last described pin has
    // IOF_AUTODUPLICATE, the rest repeat its datatype with storage of their own.
    HostCountAutoDuplicate,
    // The larger of HOST_GET_PIN_COUNT and the described count; the rest copy
    // the last description (datatype and variable) whatever its flags.
    HostOrDescribedCopyLast,
    // The described pins only; HOST_GET_PIN_COUNT is not asked.
    DescribedOnly,
};

// The per-library differences of the SDK, fixed by each module class.
struct SdkOptions {
    int32_t sdk_version;        // MOD_GET_SDK_VERSION answer (1000 or 0)
    PinCountRule pin_count;
};

class KVModule_base {
public:
    using ProcessRoutine = void (KVModule_base::*)(int bufferOffset, int sampleFrames);

    KVModule_base(host_callback callback, const SdkOptions& options);
    KVModule_base(const KVModule_base&) = delete;
    KVModule_base& operator=(const KVModule_base&) = delete;

    virtual void OnInputStatusChange(KVPin* pin);
    virtual ~KVModule_base();
    // Runs the current routine over sampleFrames samples, handling each
    // pending event at its sample. Audio thread.
    virtual void Process(int bufferOffset, int sampleFrames);
    virtual int Dispatcher(int opcode, int index, int value, void* pointer, float opt);
    // Builds the pins (see PinCountRule). Modules that override it call it.
    virtual void Open();
    virtual void Close();
    virtual void Reserved();
    virtual void SetSampleRate(float sampleRate);
    virtual void SetBlockSize(int blockSize);
    virtual float SampleRate();
    virtual int BlockSize();
    virtual void HandleEvent(KvEvent* e);
    virtual bool GetModuleProperties(module_properties* properties);
    virtual bool GetPinProperties(int index, pin_description* description);
    // Both write a terminated text of fewer than kModuleTextBufferSize bytes.
    virtual bool GetName(char* name);
    virtual bool GetUniqueId(char* id);
    // Re-reads the clock; pending events stamped before it move up to it,
    // in their order. Modules that override it call it first.
    virtual void Resume();
    virtual void OnMidiData(int timeStamp, int message, short pin);

    uint32_t SampleClock() const { return m_sample_clock; }
    // Pin by index. Before Open or out of range it reports the fault and
    // returns an inert pin that stores nothing and asks the host nothing.
    KVPin* Pin(int index);
    int PinCount() const { return m_pin_count; }
    // Calls the host with the instance's own record; 0 without a callback.
    intptr_t CallHost(int opcode, int index = 0, intptr_t value = 0, void* pointer = nullptr,
                      float opt = 0.0f);
    // Clears the description, then asks GetPinProperties.
    bool QueryPinProperties(int index, pin_description* description);
    // Queues an event the instance owns from now on: after every pending
    // event stamped at or before it. An event stamped before the clock is
    // reported and queued at the clock.
    void AddEvent(KvEvent* e);
    // An event node for AddEvent, from the instance's spare nodes when it has
    // one (so steady-state processing does not allocate); null when memory is out.
    KvEvent* NewEvent();
    module_record* Record() { return &m_record; }

    // Called by the library's `main` for each instance it hands out. Until
    // the engine opens it, the instance stays on the library's list of
    // unopened instances, and the library frees every instance still listed
    // when it is unloaded: the engine neither opens nor closes the instance
    // it makes only to ask for the type's properties and pins, and leaves
    // its object to the library.
    void ListUntilOpened();
    bool IsListedUnopened() const { return m_listed_unopened; }

    static int32_t DispatcherEntry(module_record* record, int32_t opcode, int32_t index,
                                   int32_t value, void* pointer, float opt);
    static void ProcessEntry(module_record* record, int32_t bufferOffset, int32_t sampleFrames);

    // The SDK's checks of what the engine and the module hand it.
    enum SdkCheck : uint32_t {
        CHECK_PINS_OPEN = 1u << 0,          // "m_pins != 0"
        CHECK_FRAMES_POSITIVE = 1u << 1,    // "sampleFrames > 0"
        CHECK_NEXT_EVENT_TIME = 1u << 2,    // "next_event->time_stamp >= current_sample_clock"
        CHECK_EVENT_AT_CLOCK = 1u << 3,     // "e->time_stamp == SampleClock()"
        CHECK_EVENT_NOT_PAST = 1u << 4,     // "p_event->time_stamp >= SampleClock()"
        CHECK_MIDI_NOT_PAST = 1u << 5,      // "sampleclock >= m_module->SampleClock()"
    };
    // Reports a failed check on stderr ("Assertion failed: " with the
    // expression, file and line), once per check and instance. The caller
    // then carries on with its safe fallback: a module never ends the host.
    void ReportCheck(SdkCheck check, int line);

protected:
    void SetProcessRoutine(ProcessRoutine routine) { m_process = routine; }
    void EmptyRoutine(int bufferOffset, int sampleFrames);

    host_callback m_host_callback;
    module_record m_record;
    float m_sample_rate = 44100.0f;
    int32_t m_block_size = 1024;
    std::unique_ptr<KVPin[]> m_pins;
    int32_t m_pin_count = 0;
    uint32_t m_sample_clock = 0;
    ProcessRoutine m_process;
    KvEvent* m_events = nullptr;

private:
    friend class UnopenedInstances;

    void QueueFrame(const event_frame* frame);
    void RecycleEvent(KvEvent* e);
    static void FreeEventList(KvEvent* list);

    SdkOptions m_options;
    KvEvent* m_spare_events = nullptr;
    KVPin m_inert_pin;
    uint32_t m_reported_checks = 0;
    // Links of the library's list of unopened instances.
    bool m_listed_unopened = false;
    KVModule_base* m_prev_unopened = nullptr;
    KVModule_base* m_next_unopened = nullptr;
};

// Defined once by each module library: a new instance of its module, or null
// when it cannot be allocated. Called by the library's `main`.
KVModule_base* NewModule(host_callback callback);

}  // namespace kv_sdk
