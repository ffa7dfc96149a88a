/*
 * Drives a module instance from the host's calls. The constructor fills a record with static
 * entries, which cast the object pointer back to the instance and pass opcodes to Dispatcher and
 * events to HandleEvent; these in turn call the virtual methods a module overrides. Pins exist
 * once Open has built them, and events for a pin that Pin cannot find are dropped. Closing through
 * DispatcherEntry also destroys the instance, and its record with it.
 */
#include "plugins/sdk2/kv_module_base2.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kv_sdk2 {

namespace {

// HOST_GET_PIN_COUNT answers above this are taken as this many pins.
constexpr intptr_t kMaxHostPins = 65536;

bool TakesNoSlot(const pin_description& description) {
    return (description.flags & IOF_NO_SLOT) && !(description.flags & IOF_TAKES_SLOT);
}

}  // namespace

KVModule_base2::KVModule_base2(host_callback2 callback, void* host_ptr) : m_host_callback(callback) {
    std::memset(&m_record, 0, sizeof m_record);
    m_record.magic = kModuleMagic;
    m_record.version = kRecordVersion2;
    m_record.host_ptr = host_ptr;
    // Stored as a KVModule_base2 pointer because the entries cast the void pointer back to exactly
    // this type.
    m_record.object = this;
    m_record.dispatcher = &KVModule_base2::DispatcherEntry;
    // Matches the initial m_process. SetProcessFunction compares with m_process alone, so the two
    // must stay in step.
    m_record.process = &KVModule_base2::EmptyRoutine;
    m_record.event = &KVModule_base2::EventEntry;
}

KVModule_base2::~KVModule_base2() = default;

void KVModule_base2::OnInputStatusChange(KVPin2*) {}
void KVModule_base2::Close() {}
void KVModule_base2::Reserved(int, int) {}
void KVModule_base2::SetSampleRate(float sampleRate) { m_sample_rate = sampleRate; }
void KVModule_base2::SetBlockSize(int blockSize) { m_block_size = blockSize; }
float KVModule_base2::SampleRate() { return m_sample_rate; }
int KVModule_base2::BlockSize() { return m_block_size; }
bool KVModule_base2::GetPinProperties(int, pin_description*) { return false; }
bool KVModule_base2::GetName(char*) { return false; }
bool KVModule_base2::GetUniqueId(char*) { return false; }
void KVModule_base2::Resume() {}
void KVModule_base2::OnResumeIndex(int) {}
void KVModule_base2::OnMidiData(int, int, short) {}
void KVModule_base2::Command(int, int, void*) {}
void KVModule_base2::EmptyRoutine(void*, int32_t, int32_t) {}

intptr_t KVModule_base2::Dispatcher(int opcode, int index, int value, void* pointer, float opt) {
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
    case MOD_GET_PIN_PROPERTIES:
        if (!pointer || index < 0)
            return 0;
        return GetPinProperties(index, static_cast<pin_description*>(pointer)) ? 1 : 0;
    case MOD_RESUME:
        Resume();
        if (index > 0)
            OnResumeIndex(index);
        return 0;
    case MOD_COMMAND:
        Command(value, index, pointer);
        return 0;
    case MOD_GET_PROCESS_FUNCTION_INFO:
        m_process_info.version = 1;
        m_process_info.size = static_cast<int32_t>(sizeof m_process_info);
        // The answer holds the address of m_process, not its value, so a read through it sees
        // later routine changes. It points into the instance and ends with it at MOD_CLOSE.
        m_process_info.routine = &m_process;
        m_process_info.reserved = 0;
        return reinterpret_cast<intptr_t>(&m_process_info);
    default:
        return 0;
    }
}

void KVModule_base2::Open() {
    // Clamped while still pointer-sized, before narrowing to int: -1 becomes 0 pins and 70000
    // becomes 65536.
    const int count = static_cast<int>(std::clamp<intptr_t>(CallHost(HOST_GET_PIN_COUNT), 0, kMaxHostPins));
    if (count > 0)
        m_pins.reset(new (std::nothrow) KVPin2[static_cast<size_t>(count)]);
    // If the allocation failed the count is 0, so the loops below do nothing and Pin returns null.
    m_pin_count = m_pins ? count : 0;

    // Descriptions fill the slots in order; a slot-less one is skipped. The
    // walk is bounded so a module that never answers false cannot hang Open.
    pin_description description;
    // The two counters part at a slot-less description. With four pins and descriptions A, B
    // (slot-less) and C, A takes slot 0 and C slot 1, leaving described at 3 and slot at 2. Pin
    // indexes are therefore slots, not description indexes.
    int slot = 0;
    int described = 0;
    while (slot < m_pin_count && described < kMaxModulePins && QueryPinProperties(described, &description)) {
        ++described;
        if (TakesNoSlot(description))
            continue;
        m_pins[slot].Init(this, slot, description.datatype, description.variable);
        ++slot;
    }
    // The remaining slots repeat an auto-duplicating last description, with
    // storage of their own. With nothing described there is nothing to repeat.
    if (described > 0 && slot < m_pin_count && QueryPinProperties(described - 1, &description) &&
        !TakesNoSlot(description) && (description.flags & kv_sdk::IOF_AUTODUPLICATE)) {
        // The condition above asks for the last description again because a query that ended the
        // walk had already cleared it. The null variable keeps the repeats from sharing the
        // described pin's variable.
        for (; slot < m_pin_count; ++slot)
            m_pins[slot].Init(this, slot, description.datatype, nullptr);
    }
}

void KVModule_base2::HandleEvent(host_event* e) {
    switch (e->event_type) {
    case UET_STAT_CHANGE: {
        // The pointer field carries the pin index. Clamping before the cast keeps a large value
        // from being cut down to a valid index: 0x100000000 would turn into pin 0, but becomes
        // 65536, which is past the highest possible pin, 65535.
        KVPin2* pin = Pin(static_cast<int>(std::clamp<intptr_t>(reinterpret_cast<intptr_t>(e->pointer), -1,
                                                                kMaxHostPins)));
        if (!pin)
            break;
        pin->SetState(e->value1);
        OnInputStatusChange(pin);
        // A one-off state lasts just for the handler call above. The state is read again here, so
        // one the handler has changed to something else is kept.
        if (pin->State() == kv_sdk::ST_ONE_OFF)
            pin->SetState(kv_sdk::ST_STOP);
        break;
    }
    case UET_MIDI:
        OnMidiData(static_cast<int>(e->time_stamp), e->value1, static_cast<short>(e->value2 & 0xFFFF));
        break;
    case UET_RUN_MEMBER:
        // Here the pointer field is a function to call with this instance; null is ignored.
        if (auto member = reinterpret_cast<run_member_entry>(e->pointer))
            member(this);
        break;
    default:
        break;
    }
}

KVPin2* KVModule_base2::Pin(int index) {
    if (!m_pins || index < 0 || index >= m_pin_count)
        return nullptr;
    return &m_pins[index];
}

intptr_t KVModule_base2::CallHost(int opcode, int index, intptr_t value, void* pointer, float opt) {
    if (!m_host_callback)
        return 0;
    return m_host_callback(&m_record, opcode, index, value, pointer, opt);
}

bool KVModule_base2::QueryPinProperties(int index, pin_description* description) {
    // Fields the module leaves unset then read as zero or null. Without this, Open's loop would
    // carry flags or a variable over from the previous description.
    std::memset(description, 0, sizeof *description);
    return GetPinProperties(index, description);
}

void KVModule_base2::SetProcessFunction(process_entry2 routine) {
    if (!routine || routine == m_process)
        return;
    // Both copies are updated before the host is told, so a host that reads the record during the
    // call finds the new routine.
    m_process = routine;
    m_record.process = routine;
    CallHost(HOST_PROCESS_FUNCTION_CHANGED);
}

intptr_t KVModule_base2::DispatcherEntry(module_record2* record, int32_t opcode, int32_t index,
                                         int32_t value, void* pointer, float opt) {
    if (!record || !record->object)
        return 0;
    auto* self = static_cast<KVModule_base2*>(record->object);
    if (opcode == MOD_CLOSE) {
        try {
            // The answer is dropped and an exception swallowed, so the instance is deleted even
            // when Close throws. The caller must not use the record after this.
            self->Dispatcher(opcode, index, value, pointer, opt);
        } catch (...) {
        }
        // The record lives inside the object: it ends here.
        delete self;
        return 1;
    }
    try {
        return self->Dispatcher(opcode, index, value, pointer, opt);
    } catch (...) {
        // An exception must not cross into the host, so a failed call gives the same 0 as an
        // unknown opcode.
        return 0;
    }
}

void KVModule_base2::EventEntry(void* object, host_event* e) {
    if (!object || !e)
        return;
    try {
        // Unlike the dispatcher, this entry is given the object itself, the pointer kept in the
        // record's object field.
        static_cast<KVModule_base2*>(object)->HandleEvent(e);
    } catch (...) {
    }
}

}  // namespace kv_sdk2
