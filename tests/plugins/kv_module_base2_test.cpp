// The newer module SDK's base class driven through its record: a probe
// module built on the SDK logs what reaches it, so the pin rules, the
// opcodes, the event entry and the process-routine switch can be checked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plugins/sdk2/kv_module_base2.h"

using namespace kv_sdk2;

namespace {

// Drives a module through the function pointers in its record, as a host would, and checks both
// directions of traffic. Make builds a Probe and keeps its record. Dispatch and Send then go
// through that record into the base class, which calls the overrides that append to m_log.
// Requests from the module arrive in ProbeCallback, which records them in the ProbeHost behind
// g_host. A test that needs pins sets pin_count before MOD_OPEN, and each test dispatches
// MOD_CLOSE itself because TearDown does not.
struct ProbeHost {
    int32_t pin_count = 0;
    float buffer[8] = {};
    std::vector<int32_t> opcodes;
    std::vector<int32_t> indexes;
};

// Global because the callback receives the module's record but nothing that leads back to the
// fixture. This allows one active fixture at a time.
ProbeHost* g_host = nullptr;

intptr_t ProbeCallback(module_record2*, int32_t opcode, int32_t index, intptr_t, void*, float) {
    if (!g_host)
        return 0;
    // Recorded before the opcode is examined, so Count also sees requests that are answered with
    // 0.
    g_host->opcodes.push_back(opcode);
    g_host->indexes.push_back(index);
    if (opcode == HOST_GET_PIN_COUNT)
        return g_host->pin_count;
    if (opcode == HOST_GET_PIN_BUFFER)
        return reinterpret_cast<intptr_t>(g_host->buffer);
    return 0;
}

struct PinSpec {
    int32_t datatype;
    int32_t flags = 0;
    // When false, GetPinProperties hands out a null variable, which is what makes an audio pin ask
    // for HOST_GET_PIN_BUFFER.
    bool own_variable = true;
};

class Probe : public KVModule_base2 {
public:
    Probe(std::vector<PinSpec> specs, std::string* log)
        : KVModule_base2(&ProbeCallback, nullptr), m_specs(std::move(specs)), m_log(log) {
        // Sized once, here. Pins keep the element addresses that GetPinProperties hands out, so
        // the vector must not grow afterwards. Eight bytes per element hold a float as well as a
        // pointer.
        m_variables.resize(m_specs.size());
    }
    bool GetPinProperties(int index, pin_description* d) override {
        // Sticky: once a negative index has been asked for, the flag stays set. With no
        // descriptions at all, a search for the last one could otherwise ask for index -1
        // unnoticed.
        m_negative_query |= index < 0;
        if (index < 0 || index >= static_cast<int>(m_specs.size()))
            return false;
        d->datatype = m_specs[index].datatype;
        d->flags = m_specs[index].flags;
        d->variable = m_specs[index].own_variable ? &m_variables[index] : nullptr;
        return true;
    }
    void Resume() override { *m_log += "Resume;"; }
    void OnResumeIndex(int index) override { *m_log += "OnResumeIndex(" + std::to_string(index) + ");"; }
    void OnInputStatusChange(KVPin2* pin) override {
        *m_log += "Status(" + std::to_string(pin->Index()) + "," + std::to_string(pin->State()) + ");";
    }
    void OnMidiData(int time, int message, short pin) override {
        *m_log += "Midi(" + std::to_string(time) + "," + std::to_string(message) + "," + std::to_string(pin) + ");";
    }
    void Command(int value, int index, void*) override {
        *m_log += "Command(" + std::to_string(value) + "," + std::to_string(index) + ");";
    }
    void Routine(int offset, int frames) {
        *m_log += "Routine(" + std::to_string(offset) + "," + std::to_string(frames) + ");";
    }
    // Routine is not virtual; it is bound as a template argument. Both Install calls therefore
    // pass the same function pointer, which is why the second one counts as no change.
    void Install() { SetProcessFunction(&ProcessEntry<Probe, &Probe::Routine>); }
    // The object arrives as a KVModule_base2 pointer turned into void*, so it must be cast back to
    // that type first and only then down to Probe.
    static void RunMember(void* object) { *static_cast<Probe*>(static_cast<KVModule_base2*>(object))->m_log += "Run;"; }

    std::vector<PinSpec> m_specs;
    std::vector<int64_t> m_variables;
    std::string* m_log;
    bool m_negative_query = false;
};

class KVModuleBase2Test : public ::testing::Test {
protected:
    void SetUp() override { g_host = &m_host; }
    void TearDown() override { g_host = nullptr; }

    Probe* Make(std::vector<PinSpec> specs) {
        auto* probe = new Probe(std::move(specs), &m_log);
        // Overwrites the previous record without closing it, so a test that builds several probes
        // must dispatch MOD_CLOSE before calling Make again.
        m_record = probe->Record();
        return probe;
    }
    intptr_t Dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr) {
        // The dispatcher takes the record itself, whereas event and process take m_record->object.
        return m_record->dispatcher(m_record, opcode, index, value, pointer, 0.0f);
    }
    // The pointer field carries a pin index for UET_STAT_CHANGE and a function address for
    // UET_RUN_MEMBER, hence the integer parameter. The event is a local, so the module must be
    // done with it when the call returns.
    void Send(int32_t type, int32_t value1, int32_t value2, intptr_t pointer, uint32_t time = 0) {
        host_event e{time, type, value1, value2, reinterpret_cast<void*>(pointer)};
        m_record->event(m_record->object, &e);
    }
    int Count(int32_t opcode) const {
        int n = 0;
        for (int32_t op : m_host.opcodes)
            n += op == opcode;
        return n;
    }

    ProbeHost m_host;
    std::string m_log;
    module_record2* m_record = nullptr;
};

TEST_F(KVModuleBase2Test, ConstructionFillsTheRecord) {
    Probe* probe = Make({});
    EXPECT_EQ(m_record->magic, kModuleMagic);
    EXPECT_EQ(m_record->version, 1);
    EXPECT_EQ(m_record->object, static_cast<KVModule_base2*>(probe));
    EXPECT_EQ(m_record->process, &KVModule_base2::EmptyRoutine);
    EXPECT_NE(m_record->dispatcher, nullptr);
    EXPECT_NE(m_record->event, nullptr);
    EXPECT_EQ(probe->SampleRate(), 44100.0f);
    EXPECT_EQ(probe->BlockSize(), 1024);
    EXPECT_EQ(Dispatch(MOD_CLOSE), 1);
}

TEST_F(KVModuleBase2Test, AutoDuplicatingLastPinFillsTheHostsExtraPinsWithOwnStorage) {
    m_host.pin_count = 5;
    Probe* probe = Make({{kv_sdk::DT_MIDI}, {kv_sdk::DT_ENUM}, {kv_sdk::DT_FLOAT, kv_sdk::IOF_AUTODUPLICATE}});
    Dispatch(MOD_OPEN);
    ASSERT_EQ(probe->PinCount(), 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(probe->Pin(i)->Variable(), &probe->m_variables[i]) << i;
    for (int i = 3; i < 5; ++i) {
        KVPin2* pin = probe->Pin(i);
        EXPECT_EQ(pin->Index(), i);
        EXPECT_EQ(pin->Datatype(), kv_sdk::DT_FLOAT);
        ASSERT_NE(pin->Variable(), nullptr);
        // The copies must not write into the last described pin's variable, nor into one
        // another's, as the comparison of pins 3 and 4 below checks.
        EXPECT_NE(pin->Variable(), &probe->m_variables[2]);
        EXPECT_EQ(*static_cast<float*>(pin->Variable()), 0.0f);
    }
    EXPECT_NE(probe->Pin(3)->Variable(), probe->Pin(4)->Variable());
    Dispatch(MOD_CLOSE);
}

TEST_F(KVModuleBase2Test, PinSlotsFollowTheDescriptions) {
    struct Case {
        const char* what;
        std::vector<PinSpec> specs;
        int host_pins;
        std::vector<int32_t> datatypes;  // -1: left unbound
    };
    const int32_t kMidi = kv_sdk::DT_MIDI, kFloat = kv_sdk::DT_FLOAT, kAudio = kv_sdk::DT_AUDIO;
    const std::vector<Case> cases = {
        {"no auto-duplicate: extra slots stay unbound", {{kMidi}, {kFloat}}, 4, {kMidi, kFloat, -1, -1}},
        {"a slot-less description takes no slot", {{kMidi}, {kFloat, IOF_NO_SLOT}, {kAudio}}, 2, {kMidi, kAudio}},
        {"0x8000 keeps the slot", {{kMidi}, {kFloat, int32_t(IOF_NO_SLOT) | int32_t(IOF_TAKES_SLOT)}}, 2, {kMidi, kFloat}},
        {"a slot-less last description is not repeated",
         {{kMidi}, {kFloat, int32_t(IOF_NO_SLOT) | int32_t(kv_sdk::IOF_AUTODUPLICATE)}}, 3, {kMidi, -1, -1}},
        {"nothing described", {}, 2, {-1, -1}},
        {"fewer host pins than descriptions", {{kMidi}, {kFloat}, {kAudio}}, 2, {kMidi, kFloat}},
        {"DT_FOUR_BYTE gets four bytes", {{DT_FOUR_BYTE, kv_sdk::IOF_AUTODUPLICATE}}, 2, {DT_FOUR_BYTE, DT_FOUR_BYTE}},
    };
    // Each case gets a fresh probe. In the second one audio is described third, but the
    // description before it takes no slot, so audio lands on pin 1 and two host pins are enough.
    for (const Case& c : cases) {
        m_host.pin_count = c.host_pins;
        Probe* probe = Make(c.specs);
        Dispatch(MOD_OPEN);
        ASSERT_EQ(probe->PinCount(), c.host_pins) << c.what;
        for (int i = 0; i < c.host_pins; ++i)
            EXPECT_EQ(probe->Pin(i)->Datatype(), c.datatypes[i]) << c.what << ", pin " << i;
        EXPECT_FALSE(probe->m_negative_query) << c.what;
        Dispatch(MOD_CLOSE);
    }
}

TEST_F(KVModuleBase2Test, AnAudioPinWithoutVariableAsksTheHostForItsBuffer) {
    m_host.pin_count = 1;
    Probe* probe = Make({{kv_sdk::DT_AUDIO, 0, false}});
    Dispatch(MOD_OPEN);
    ASSERT_EQ(Count(HOST_GET_PIN_BUFFER), 1);
    // For an audio pin the variable holds a pointer to the samples, so it takes one dereference to
    // reach the buffer address.
    EXPECT_EQ(*static_cast<float**>(probe->Pin(0)->Variable()), m_host.buffer);
    Dispatch(MOD_CLOSE);
}

TEST_F(KVModuleBase2Test, ResumeCallsOnResumeIndexOnlyForAPositiveIndex) {
    Make({});
    EXPECT_EQ(Dispatch(MOD_RESUME, 3), 0);
    EXPECT_EQ(m_log, "Resume;OnResumeIndex(3);");
    m_log.clear();
    Dispatch(MOD_RESUME, 0);
    EXPECT_EQ(m_log, "Resume;");
    Dispatch(MOD_CLOSE);
}

TEST_F(KVModuleBase2Test, CommandAndUnansweredOpcodes) {
    Make({});
    // Dispatch takes the index before the value while Command receives the value first, so 4, 9 is
    // logged as Command(9,4).
    EXPECT_EQ(Dispatch(MOD_COMMAND, 4, 9), 0);
    EXPECT_EQ(m_log, "Command(9,4);");
    for (int32_t opcode : {4, 5, 7, 9, 10, 11, 99})
        EXPECT_EQ(Dispatch(opcode, 1, 1), 0) << opcode;
    Dispatch(MOD_CLOSE);
}

TEST_F(KVModuleBase2Test, SetProcessFunctionTellsTheHostOnlyOfAChange) {
    Probe* probe = Make({});
    probe->Install();
    EXPECT_EQ(Count(HOST_PROCESS_FUNCTION_CHANGED), 1);
    EXPECT_NE(m_record->process, &KVModule_base2::EmptyRoutine);
    probe->Install();
    EXPECT_EQ(Count(HOST_PROCESS_FUNCTION_CHANGED), 1);
    // Called straight through the record: offset 5 and 7 frames must reach Routine unchanged.
    m_record->process(m_record->object, 5, 7);
    EXPECT_EQ(m_log, "Routine(5,7);");

    // The answer is an address, so the dispatcher has to return a pointer-sized integer.
    auto* info = reinterpret_cast<process_function_info*>(Dispatch(MOD_GET_PROCESS_FUNCTION_INFO));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->version, 1);
    EXPECT_EQ(info->size, static_cast<int32_t>(sizeof(process_function_info)));
    EXPECT_EQ(info->reserved, 0);
    ASSERT_NE(info->routine, nullptr);
    // The routine field points to a function pointer, not to the function, so one dereference
    // gives the routine currently in use.
    EXPECT_EQ(*info->routine, m_record->process);
    Dispatch(MOD_CLOSE);
}

TEST_F(KVModuleBase2Test, EventsReachTheModuleAtTheirPins) {
    m_host.pin_count = 2;
    Probe* probe = Make({{kv_sdk::DT_MIDI}, {kv_sdk::DT_ENUM}});
    Dispatch(MOD_OPEN);
    Send(UET_STAT_CHANGE, kv_sdk::ST_ONE_OFF, 0, 1);
    EXPECT_EQ(m_log, "Status(1,1);");
    EXPECT_EQ(probe->Pin(1)->State(), kv_sdk::ST_STOP) << "a one-off state is seen only in the call";
    Send(UET_STAT_CHANGE, kv_sdk::ST_RUN, 0, 1);
    EXPECT_EQ(probe->Pin(1)->State(), kv_sdk::ST_RUN);
    m_log.clear();
    // Pin indexes the module does not have are ignored.
    Send(UET_STAT_CHANGE, kv_sdk::ST_RUN, 0, 2);
    Send(UET_STAT_CHANGE, kv_sdk::ST_RUN, 0, -1);
    EXPECT_EQ(m_log, "");
    // 0x403C90 is 4209808 in decimal. Of 0x70001 just the low 16 bits are the pin, giving 1; the 7
    // above them is dropped.
    Send(UET_MIDI, 0x403C90, 0x70001, 0, 17);
    EXPECT_EQ(m_log, "Midi(17,4209808,1);");
    m_log.clear();
    Send(UET_RUN_MEMBER, 0, 0, reinterpret_cast<intptr_t>(&Probe::RunMember));
    // A null function and the unknown type 77 are both ignored, so the log holds a single Run.
    Send(UET_RUN_MEMBER, 0, 0, 0);
    Send(77, 0, 0, 0);
    EXPECT_EQ(m_log, "Run;");
    Dispatch(MOD_CLOSE);
}

}  // namespace
