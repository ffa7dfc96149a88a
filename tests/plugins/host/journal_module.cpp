// The journal module library (see journal_module.h).
#include "tests/plugins/host/journal_module.h"

#include <cstring>
#include <new>

#include "plugins/sdk/module_interface.h"

using namespace kv_sdk;
using namespace kvtest_journal;

namespace {

// Lets each call from the host leave an entry in one journal that the whole library shares. `main`
// prepares an Instance, logs it and may then call the host back; after that the host enters
// through the record's dispatcher and process pointers, which log before they act. An accepted
// instance stays in the live list until MOD_CLOSE takes it out. The test sets the config and reads
// the entries through kvtest_get_journal. Nothing here locks, so calls into the library must not
// overlap.
Journal g_journal{};

struct Instance {
    // Must stay the first member: Dispatcher and Process turn the record's address straight into
    // an Instance pointer.
    module_record record;
    PinVariables vars;
    host_callback callback;
    Instance* next_live;
};

// Refused records are never closed by a host: they are static, so nothing leaks.
Instance g_refused{};

// Every instance `main` made and no MOD_CLOSE ended. A host leaves the
// instance of its type query to the library, which frees it on unload.
struct LiveInstances {
    Instance* head = nullptr;
    void Add(Instance* self) {
        self->next_live = head;
        head = self;
        ++g_journal.live_instances;
    }
    // Walks the links themselves rather than the instances, so the head needs no special case. An
    // instance that is not listed changes neither the list nor the count.
    void Remove(Instance* self) {
        for (Instance** link = &head; *link; link = &(*link)->next_live)
            if (*link == self) {
                *link = self->next_live;
                --g_journal.live_instances;
                return;
            }
    }
    ~LiveInstances() {
        while (Instance* self = head) {
            // The next link is read before the delete, because it is stored inside the instance
            // being freed.
            head = self->next_live;
            delete self;
        }
    }
} g_live;

// Returns a zeroed entry for the caller to fill. Once 8192 entries are used it sets overflow and
// hands out a static spare, so callers can write without a check and those writes never reach the
// journal.
Entry& Append(const module_record* record, int32_t kind) {
    static Entry spare;
    if (g_journal.count >= Journal::kCapacity) {
        g_journal.overflow = true;
        spare = Entry{};
        return spare;
    }
    Entry& e = g_journal.entries[g_journal.count++];
    e = Entry{};
    e.record = record;
    e.kind = kind;
    return e;
}

// Pins with a variable give the host its address inside this instance, so it is valid only until
// the close; the MIDI pins have none. Indexes 0 to 7 succeed and 8, PIN_COUNT, fails, which ends a
// host's listing.
bool DescribePin(Instance* self, int index, pin_description* d) {
    switch (index) {
    case PIN_AUDIO_IN:
        *d = {&self->vars.audio_in, DR_IN, DT_AUDIO, "Audio In", "0", "10,-10,10,-10", 0, 0};
        return true;
    case PIN_AUDIO_OUT:
        *d = {&self->vars.audio_out, DR_OUT, DT_AUDIO, "Audio Out", "0", nullptr, 0, 0};
        return true;
    case PIN_TEXT_IN:
        *d = {&self->vars.text, DR_IN, DT_TEXT, "Text In", "hello", "txt", 0, 0};
        return true;
    case PIN_MIDI_IN_A:
        *d = {nullptr, DR_IN, DT_MIDI, "MIDI In A", "", nullptr, 0, 0};
        return true;
    case PIN_MIDI_OUT:
        *d = {nullptr, DR_OUT, DT_MIDI, "MIDI Out", "", nullptr, 0, 0};
        return true;
    case PIN_MIDI_IN_B:
        *d = {nullptr, DR_IN, DT_MIDI, "MIDI In B", "", nullptr, 0, 0};
        return true;
    case PIN_LEVEL:
        *d = {&self->vars.level, DR_IN, DT_FLOAT, "Level", "1", nullptr, IOF_NO_POLY, 0};
        return true;
    case PIN_MODE:
        *d = {&self->vars.mode, DR_PARAMETER, DT_ENUM, "Mode", "0", "Copy,Silent", 0, 0};
        return true;
    default:
        return false;
    }
}

int32_t Dispatcher(module_record* record, int32_t opcode, int32_t index, int32_t value, void* pointer,
                   float opt) {
    auto* self = reinterpret_cast<Instance*>(record);
    // Logged before the switch, so opcodes that get the default answer 0 are recorded too. The
    // entry is in the journal, not in the instance, and outlives a MOD_CLOSE.
    Entry& e = Append(record, ENTRY_DISPATCH);
    e.opcode = opcode;
    e.index = index;
    e.value = value;
    e.opt = opt;
    switch (opcode) {
    case MOD_CLOSE:
        // What the text variable held when the host closed the instance.
        e.value2 = reinterpret_cast<intptr_t>(self->vars.text);
        // The static instance was never listed or allocated with new, so it must not reach the
        // delete.
        if (self != &g_refused) {
            g_live.Remove(self);
            delete self;
        }
        return 1;
    case MOD_GET_MODULE_PROPERTIES: {
        if (!pointer)
            return 0;
        auto* properties = static_cast<module_properties*>(pointer);
        properties->name = "Journal";
        properties->id = "kvtest journal";
        properties->about = "Records what the engine sends";
        // Read from the shared config at the time of the query, not from the copy `main` took, so
        // a change also reaches instances that already exist. The idle answer below works the same
        // way.
        properties->flags = g_journal.config.unit_flags;
        return 1;
    }
    case MOD_GET_PIN_PROPERTIES:
        return pointer && DescribePin(self, index, static_cast<pin_description*>(pointer)) ? 1 : 0;
    case MOD_ADD_EVENT: {
        if (!pointer)
            return 0;
        const auto* frame = static_cast<const event_frame*>(pointer);
        e.time = frame->time_stamp;
        e.type = frame->event_type;
        e.value1 = frame->value1;
        e.value2 = frame->value2;
        e.pointer = reinterpret_cast<intptr_t>(frame->pointer);
        e.reserved = reinterpret_cast<intptr_t>(frame->reserved);
        // In this event the frame's pointer field carries a pin index, not an address, and value2
        // carries the address of the text.
        if (frame->event_type == UET_STAT_CHANGE && reinterpret_cast<intptr_t>(frame->pointer) == PIN_TEXT_IN &&
            frame->value2 != 0) {
            // Copies at most 47 of the 48 bytes; strncpy adds no terminator when the text is
            // longer, hence the next line.
            std::strncpy(e.text, reinterpret_cast<const char*>(frame->value2), sizeof e.text - 1);
            e.text[sizeof e.text - 1] = '\0';
        }
        return 0;
    }
    case MOD_QUERY_IDLE:
        return g_journal.config.idle_answer;
    default:
        return 0;
    }
}

void Process(module_record* record, int32_t buffer_offset, int32_t sample_frames) {
    auto* self = reinterpret_cast<Instance*>(record);
    Entry& e = Append(record, ENTRY_PROCESS);
    e.buffer_offset = buffer_offset;
    e.sample_frames = sample_frames;
    if (!self->vars.audio_out || sample_frames <= 0)
        return;
    // The offset counts samples and applies to both buffers: offset 32 with 16 frames copies
    // samples 32 to 47.
    float* out = self->vars.audio_out + buffer_offset;
    if (self->vars.audio_in)
        std::memcpy(out, self->vars.audio_in + buffer_offset, sizeof(float) * static_cast<size_t>(sample_frames));
    else
        std::memset(out, 0, sizeof(float) * static_cast<size_t>(sample_frames));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) Journal* kvtest_get_journal() { return &g_journal; }

// C++ does not accept an ordinary function of this signature called main, so the label sets the
// symbol name that a host looks up. It has to stand on a declaration ahead of the definition.
extern "C" __attribute__((visibility("default"))) module_record* kvtest_journal_main(host_callback callback)
    __asm__("main");

extern "C" module_record* kvtest_journal_main(host_callback callback) {
    const Config config = g_journal.config;
    // The nothrow form turns a failed allocation into a null answer instead of an exception that
    // would leave through a C entry point.
    Instance* self = config.bad_magic ? &g_refused : new (std::nothrow) Instance{};
    if (!self)
        return nullptr;
    // Needed for the static instance, which may still hold values from an earlier call.
    std::memset(&self->record, 0, sizeof self->record);
    self->record.magic = config.bad_magic ? kModuleMagic + 1 : kModuleMagic;
    self->record.dispatcher = &Dispatcher;
    self->record.process = &Process;
    self->record.object = &self->vars;
    self->record.version = 1;
    // Has to come before the callback, whose answer is stored in these variables.
    self->vars = PinVariables{};
    self->callback = callback;
    if (self != &g_refused)
        g_live.Add(self);
    // Logged ahead of the callback, so this is the instance's first entry. JournalLibrary::Of
    // drops what it found so far at such an entry, which separates this instance from a closed one
    // at the same address.
    Append(&self->record, ENTRY_MAIN);
    // The record's host pointer is still null: the host must route this to
    // the unit it is binding.
    if (config.main_host_opcode >= 0)
        self->vars.main_host_answer = callback(&self->record, config.main_host_opcode, 0, 0, nullptr, 0.0f);
    return &self->record;
}
