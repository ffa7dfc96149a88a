/*
 * Connects a module object to the host and runs its audio in slices cut at event times. The host
 * holds a module_record whose two function pointers lead to DispatcherEntry for commands and
 * ProcessEntry for audio; both find the object through the record. Events wait in m_events, sorted
 * by time stamp, until Process reaches their sample, and used nodes go back to m_spare_events.
 * m_sample_clock is the common time base: Open and Resume take it from the host, and Process
 * advances it by the frames it ran. MOD_CLOSE destroys the object, so nothing may use the record
 * afterwards.
 */
#include "plugins/sdk/kv_module_base.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace kv_sdk {

namespace {

// Spare event nodes made at Open, so that the usual handful of pending
// events never allocates on the audio thread.
constexpr int kSpareEventsAtOpen = 32;
// HOST_GET_PIN_COUNT answers above this are taken as this many pins.
constexpr int kMaxHostPins = 65536;

struct CheckText {
    uint32_t check;
    const char* expression;
    const char* file;
};

constexpr CheckText kCheckTexts[] = {
    {KVModule_base::CHECK_PINS_OPEN, "m_pins != 0", "kv_sdk\\KVModule_base"},
    {KVModule_base::CHECK_FRAMES_POSITIVE, "sampleFrames > 0", "kv_sdk\\KVModule_base"},
    {KVModule_base::CHECK_NEXT_EVENT_TIME, "next_event->time_stamp >= current_sample_clock",
     "kv_sdk\\KVModule_base"},
    {KVModule_base::CHECK_EVENT_AT_CLOCK, "e->time_stamp == SampleClock()", "kv_sdk\\KVModule_base"},
    {KVModule_base::CHECK_EVENT_NOT_PAST, "p_event->time_stamp >= SampleClock()",
     "kv_sdk\\KVModule_base"},
    {KVModule_base::CHECK_MIDI_NOT_PAST, "sampleclock >= m_module->SampleClock()", "kv_sdk\\KVPin"},
};

// Clamps before narrowing to int: a host answer of -1 gives 0 pins and 70000 gives 65536.
int ClampPinCount(intptr_t count) {
    return static_cast<int>(std::clamp<intptr_t>(count, 0, kMaxHostPins));
}

}  // namespace

// The instances `main` made that the engine has not opened. `main` may run
// on the audio thread (a voice added during play) while another instance
// opens on the thread that starts the sound, hence the lock; it is held only
// to link or unlink one instance.
class UnopenedInstances {
public:
    static UnopenedInstances& Get() {
        // Made on first use and destroyed when the library is unloaded (or
        // the process ends), after every instance made since.
        static UnopenedInstances list;
        return list;
    }

    void Add(KVModule_base* m) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m->m_listed_unopened)
            return;
        m->m_listed_unopened = true;
        m->m_prev_unopened = nullptr;
        m->m_next_unopened = m_head;
        if (m_head)
            m_head->m_prev_unopened = m;
        m_head = m;
    }

    // Does nothing for an instance that is not listed, so DispatcherEntry and the destructor can
    // both rely on it for the same object.
    void Remove(KVModule_base* m) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m->m_listed_unopened)
            return;
        if (m->m_prev_unopened)
            m->m_prev_unopened->m_next_unopened = m->m_next_unopened;
        else
            m_head = m->m_next_unopened;
        if (m->m_next_unopened)
            m->m_next_unopened->m_prev_unopened = m->m_prev_unopened;
        m->m_listed_unopened = false;
        m->m_prev_unopened = m->m_next_unopened = nullptr;
    }

    // The library goes: nothing can reach its instances any more.
    ~UnopenedInstances() {
        while (KVModule_base* m = m_head) {
            // Unlinking first clears m_listed_unopened, so the destructor does not call Get() for
            // a list that is itself being destroyed.
            Remove(m);
            delete m;
        }
    }

private:
    std::mutex m_mutex;
    KVModule_base* m_head = nullptr;
};

// Until a routine is set, m_process is EmptyRoutine, so an early Process call only handles events
// and advances the clock. The record points back at this object, so the object must keep its
// address while the host holds the record.
KVModule_base::KVModule_base(host_callback callback, const SdkOptions& options)
    : m_host_callback(callback), m_process(&KVModule_base::EmptyRoutine), m_options(options) {
    std::memset(&m_record, 0, sizeof m_record);
    m_record.magic = kModuleMagic;
    m_record.dispatcher = &KVModule_base::DispatcherEntry;
    m_record.object = this;
    m_record.version = 1;
    m_record.process = &KVModule_base::ProcessEntry;
}

KVModule_base::~KVModule_base() {
    if (m_listed_unopened)
        UnopenedInstances::Get().Remove(this);
    FreeEventList(m_events);
    FreeEventList(m_spare_events);
}

void KVModule_base::ListUntilOpened() { UnopenedInstances::Get().Add(this); }

void KVModule_base::OnInputStatusChange(KVPin*) {}
void KVModule_base::Close() {}
void KVModule_base::Reserved() {}
void KVModule_base::OnMidiData(int, int, short) {}
void KVModule_base::EmptyRoutine(int, int) {}

void KVModule_base::SetSampleRate(float sampleRate) { m_sample_rate = sampleRate; }
void KVModule_base::SetBlockSize(int blockSize) { m_block_size = blockSize; }
float KVModule_base::SampleRate() { return m_sample_rate; }
int KVModule_base::BlockSize() { return m_block_size; }

bool KVModule_base::GetModuleProperties(module_properties*) { return false; }
bool KVModule_base::GetPinProperties(int, pin_description*) { return false; }
bool KVModule_base::GetName(char*) { return false; }
bool KVModule_base::GetUniqueId(char*) { return false; }

// Maps host opcodes to methods; unknown ones return 0. Sample rate and block size must arrive
// before MOD_OPEN to count there, since a module's Open may derive values from them, as Rediru's
// does.
int KVModule_base::Dispatcher(int opcode, int index, int value, void* pointer, float opt) {
    switch (opcode) {
    case MOD_OPEN:
        Open();
        return 0;
    case MOD_CLOSE:
        Close();
        return 1;
    case MOD_SET_SAMPLE_RATE:
        SetSampleRate(opt);
        return 0;
    case MOD_SET_BLOCK_SIZE:
        SetBlockSize(value);
        return 0;
    case MOD_GET_UNIQUE_ID:
    case MOD_GET_NAME: {
        if (!pointer)
            return 0;
        auto* text = static_cast<char*>(pointer);
        const bool answered = opcode == MOD_GET_NAME ? GetName(text) : GetUniqueId(text);
        // The engine's buffer is kModuleTextBufferSize bytes: keep it terminated.
        text[kModuleTextBufferSize - 1] = '\0';
        return answered ? 1 : 0;
    }
    case MOD_GET_PIN_PROPERTIES:
        if (!pointer || index < 0)
            return 0;
        return GetPinProperties(index, static_cast<pin_description*>(pointer)) ? 1 : 0;
    case MOD_ADD_EVENT:
        QueueFrame(static_cast<const event_frame*>(pointer));
        return 0;
    case MOD_RESUME:
        Resume();
        return 0;
    case MOD_GET_MODULE_PROPERTIES:
        if (!pointer)
            return 0;
        return GetModuleProperties(static_cast<module_properties*>(pointer)) ? 1 : 0;
    case MOD_QUERY_IDLE:
        return m_events == nullptr ? 1 : 0;
    case MOD_GET_SDK_VERSION:
        return m_options.sdk_version;
    default:
        return 0;
    }
}

// Builds the pin array in three steps: settle the count, describe pins until GetPinProperties
// returns false, then treat the rest by the last description. With 12 described pins and a host
// count of 14, DescribedOnly gives 12 pins and the other rules 14; with a host count of 10,
// HostCountAutoDuplicate gives 10 and HostOrDescribedCopyLast 12.
void KVModule_base::Open() {
    m_sample_clock = static_cast<uint32_t>(CallHost(HOST_GET_SAMPLE_CLOCK));

    pin_description description;
    int described = 0;
    if (m_options.pin_count != PinCountRule::HostCountAutoDuplicate) {
        while (described < kMaxModulePins && QueryPinProperties(described, &description))
            ++described;
    }
    int count = described;
    if (m_options.pin_count != PinCountRule::DescribedOnly) {
        const int host_count = ClampPinCount(CallHost(HOST_GET_PIN_COUNT));
        count = m_options.pin_count == PinCountRule::HostCountAutoDuplicate
                    ? host_count
                    : std::max(host_count, described);
    }

    m_pins.reset(new (std::nothrow) KVPin[static_cast<size_t>(count)]);
    m_pin_count = m_pins ? count : 0;

    int i = 0;
    for (; i < m_pin_count; ++i) {
        if (!QueryPinProperties(i, &description))
            break;
        m_pins[i].Init(this, i, description.datatype, description.variable);
    }
    // Pins past the described ones follow the last description. With no
    // pin described there is nothing to follow.
    if (i > 0 && i < m_pin_count && QueryPinProperties(i - 1, &description)) {
        // The last description had to be queried again because the failed query zeroed it. Under
        // this rule the extra pins share the last pin's variable; auto-duplicated ones get none.
        if (m_options.pin_count == PinCountRule::HostOrDescribedCopyLast) {
            for (int j = i; j < m_pin_count; ++j)
                m_pins[j].Init(this, j, description.datatype, description.variable);
        } else if (description.flags & IOF_AUTODUPLICATE) {
            for (int j = i; j < m_pin_count; ++j)
                m_pins[j].Init(this, j, description.datatype, nullptr);
        }
    }

    for (int n = 0; n < kSpareEventsAtOpen; ++n) {
        auto* e = new (std::nothrow) KvEvent{};
        if (!e)
            break;
        e->next = m_spare_events;
        m_spare_events = e;
    }
}

// Runs the block in slices so that an event takes effect on its sample: at clock 1000 with 64
// frames and an event at 1020, 20 frames run, the event is handled, then 44 frames run. An event
// at 1064 stays queued and is handled at the start of the next call.
void KVModule_base::Process(int bufferOffset, int sampleFrames) {
    if (sampleFrames <= 0) {
        ReportCheck(CHECK_FRAMES_POSITIVE, __LINE__);
        return;
    }
    int remaining = sampleFrames;
    while (KvEvent* next_event = m_events) {
        // Clock comparisons use the wrapping difference, so a session longer
        // than 2^32 samples keeps its event order.
        int32_t ahead = int32_t(next_event->time_stamp - m_sample_clock);
        if (ahead < 0) {
            ReportCheck(CHECK_NEXT_EVENT_TIME, __LINE__);
            next_event->time_stamp = m_sample_clock;
            ahead = 0;
        }
        const int n = ahead < remaining ? static_cast<int>(ahead) : remaining;
        if (n > 0) {
            (this->*m_process)(bufferOffset, n);
            m_sample_clock += static_cast<uint32_t>(n);
            bufferOffset += n;
            remaining -= n;
            if (remaining == 0)
                return;
        }
        // Unlinked before it is handled, so a handler can queue new events without disturbing this
        // one. An event queued for the current clock is still handled in this call, before more
        // audio runs.
        m_events = next_event->next;
        next_event->next = nullptr;
        HandleEvent(next_event);
        RecycleEvent(next_event);
    }
    (this->*m_process)(bufferOffset, remaining);
    m_sample_clock += static_cast<uint32_t>(remaining);
}

void KVModule_base::HandleEvent(KvEvent* e) {
    if (e->time_stamp != m_sample_clock)
        ReportCheck(CHECK_EVENT_AT_CLOCK, __LINE__);
    switch (e->event_type) {
    case UET_STAT_CHANGE: {
        const intptr_t index = reinterpret_cast<intptr_t>(e->pointer);
        if (m_pins && index >= 0 && index < m_pin_count)
            m_pins[index].OnStatusUpdate(e->value1, e->value2);
        break;
    }
    case UET_MIDI:
        OnMidiData(static_cast<int>(e->time_stamp), e->value1, static_cast<short>(e->value2 & 0xFFFF));
        break;
    case UET_RUN_FUNCTION:
        if (auto* call = static_cast<deferred_call*>(e->pointer)) {
            if (call->function)
                call->function(call->data);
            delete call;
            // Keeps RecycleEvent from deleting the payload a second time.
            e->pointer = nullptr;
        }
        break;
    default:
        break;
    }
}

// Events that the new clock has already passed are moved up to it. They sit at the front of the
// sorted list, so the order holds.
void KVModule_base::Resume() {
    m_sample_clock = static_cast<uint32_t>(CallHost(HOST_GET_SAMPLE_CLOCK));
    for (KvEvent* e = m_events; e; e = e->next) {
        if (int32_t(e->time_stamp - m_sample_clock) < 0)
            e->time_stamp = m_sample_clock;
    }
}

// Does not return null, so callers can use the result at once, as Rediru's Open does; the inert
// pin stands in for a missing array or a bad index.
KVPin* KVModule_base::Pin(int index) {
    if (!m_pins) {
        ReportCheck(CHECK_PINS_OPEN, __LINE__);
        return &m_inert_pin;
    }
    if (index < 0 || index >= m_pin_count)
        return &m_inert_pin;
    return &m_pins[index];
}

intptr_t KVModule_base::CallHost(int opcode, int index, intptr_t value, void* pointer, float opt) {
    if (!m_host_callback)
        return 0;
    return m_host_callback(&m_record, opcode, index, value, pointer, opt);
}

bool KVModule_base::QueryPinProperties(int index, pin_description* description) {
    // GetPinProperties need set only the fields a pin uses; whatever it leaves alone reads as 0.
    std::memset(description, 0, sizeof *description);
    return GetPinProperties(index, description);
}

// Takes over the node and inserts it in time order. The <= in the search puts it after events with
// the same stamp, so equal times are handled first in, first out. The signed difference survives
// clock wraparound: stamp 5 against clock 4294967280 is 21 samples ahead.
void KVModule_base::AddEvent(KvEvent* e) {
    if (!e)
        return;
    if (int32_t(e->time_stamp - m_sample_clock) < 0) {
        ReportCheck(CHECK_EVENT_NOT_PAST, __LINE__);
        e->time_stamp = m_sample_clock;
    }
    KvEvent** link = &m_events;
    while (*link && int32_t((*link)->time_stamp - e->time_stamp) <= 0)
        link = &(*link)->next;
    e->next = *link;
    *link = e;
}

// Takes a spare node and goes to the heap only when none is left; null means that failed too. The
// reset clears what the node's last event left behind.
KvEvent* KVModule_base::NewEvent() {
    KvEvent* e = m_spare_events;
    if (e)
        m_spare_events = e->next;
    else
        e = new (std::nothrow) KvEvent;
    if (e)
        *e = KvEvent{};
    return e;
}

void KVModule_base::QueueFrame(const event_frame* frame) {
    // A deferred call of the engine's own is not a function of this library:
    // running or deleting it here would corrupt the engine. Only run-function
    // events the module queues on itself are run.
    if (!frame || frame->event_type == UET_RUN_FUNCTION)
        return;
    // The fields are copied, so the frame need not outlive the call; without a node the event is
    // dropped.
    KvEvent* e = NewEvent();
    if (!e)
        return;
    e->time_stamp = frame->time_stamp;
    e->event_type = frame->event_type;
    e->value1 = frame->value1;
    e->value2 = frame->value2;
    e->pointer = frame->pointer;
    AddEvent(e);
}

void KVModule_base::RecycleEvent(KvEvent* e) {
    // Only a run-function event owns what its pointer holds; for a status change it is a pin
    // index, which must not be deleted.
    if (e->event_type == UET_RUN_FUNCTION)
        delete static_cast<deferred_call*>(e->pointer);
    e->pointer = nullptr;
    e->next = m_spare_events;
    m_spare_events = e;
}

// Deferred calls still waiting are deleted without being run.
void KVModule_base::FreeEventList(KvEvent* list) {
    while (list) {
        KvEvent* next = list->next;
        if (list->event_type == UET_RUN_FUNCTION)
            delete static_cast<deferred_call*>(list->pointer);
        delete list;
        list = next;
    }
}

// Prints each check at most once per instance, with one bit per check, so a condition that recurs
// in every block does not flood stderr. The caller then carries on.
void KVModule_base::ReportCheck(SdkCheck check, int line) {
    if (m_reported_checks & check)
        return;
    m_reported_checks |= check;
    for (const CheckText& text : kCheckTexts) {
        if (text.check == check) {
            std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", text.expression, text.file,
                         line);
            return;
        }
    }
}

int32_t KVModule_base::DispatcherEntry(module_record* record, int32_t opcode, int32_t index,
                                       int32_t value, void* pointer, float opt) {
    if (!record || !record->object)
        return 0;
    auto* self = static_cast<KVModule_base*>(record->object);
    // From here on the host ends the instance with MOD_CLOSE, so the unload cleanup must not
    // delete it as well.
    if (opcode == MOD_OPEN && self->m_listed_unopened)
        UnopenedInstances::Get().Remove(self);
    // An exception from Close does not stop the delete: the object and its record are gone either
    // way.
    if (opcode == MOD_CLOSE) {
        try {
            self->Dispatcher(opcode, index, value, pointer, opt);
        } catch (...) {
        }
        // The record lives inside the object: it ends here, as the engine expects.
        delete self;
        return 1;
    }
    try {
        return self->Dispatcher(opcode, index, value, pointer, opt);
    } catch (...) {
        return 0;
    }
}

// Exceptions stop here instead of crossing into the host. One thrown by the process routine ends
// the block early, and the clock is not advanced for the unfinished slice.
void KVModule_base::ProcessEntry(module_record* record, int32_t bufferOffset, int32_t sampleFrames) {
    if (!record || !record->object)
        return;
    try {
        static_cast<KVModule_base*>(record->object)->Process(bufferOffset, sampleFrames);
    } catch (...) {
    }
}

}  // namespace kv_sdk
