// The module SDK's base class driven through its record, as the engine
// drives it: a probe module built on the SDK logs what reaches it (routine
// calls, status changes, MIDI, deferred calls) so the event split, the pin
// rules and the per-library options can be checked exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/sdk/kv_module_base.h"

using namespace kv_sdk;

namespace {

// Drives a module through its record and compares exact logs of what reaches it. MakeOpen builds a
// ProbeModule and opens it. Status and AddEvent queue events that wait until Process runs a block
// and splits it at their stamps. The probe's callbacks append to m_log together with the module's
// clock, so one string shows both order and timing. Requests to the host land in m_host through
// g_host; its clock, pin count and buffer are set before MOD_OPEN, which reads them. TearDown
// closes a record that is still open, then clears g_host.
struct PinSpec {
    int32_t direction;
    int32_t datatype;
    int32_t flags = 0;
    bool own_variable = true;  // false: described without a variable
};

// Answers and records host requests for one probe instance.
struct ProbeHost {
    uint32_t sample_clock = 0;
    uint32_t block_start_clock = 0;
    int32_t pin_count = 0;
    float* pin_buffer = nullptr;
    std::vector<int32_t> opcodes;
    std::vector<int32_t> indexes;
    std::vector<intptr_t> values;
    // Also holds time stamps: HOST_SET_PIN_STATUS and HOST_SEND_MIDI pass the sample clock cast to
    // a pointer.
    std::vector<void*> pointers;
};

ProbeHost* g_host = nullptr;

intptr_t ProbeCallback(module_record*, int32_t opcode, int32_t index, intptr_t value, void* pointer, float) {
    if (!g_host)
        return 0;
    // The four vectors grow together, so one position describes one request. A test that clears
    // some of them may compare positions only among those it cleared.
    g_host->opcodes.push_back(opcode);
    g_host->indexes.push_back(index);
    g_host->values.push_back(value);
    g_host->pointers.push_back(pointer);
    switch (opcode) {
    case HOST_GET_SAMPLE_CLOCK:
        return g_host->sample_clock;
    case HOST_GET_BLOCK_START_CLOCK:
        return g_host->block_start_clock;
    case HOST_GET_PIN_COUNT:
        return g_host->pin_count;
    case HOST_GET_PIN_BUFFER:
        return reinterpret_cast<intptr_t>(g_host->pin_buffer);
    default:
        return 0;
    }
}

class ProbeModule : public KVModule_base {
public:
    ProbeModule(const SdkOptions& options, std::vector<PinSpec> pins, std::string* log, bool* deleted,
                host_callback callback = &ProbeCallback)
        : KVModule_base(callback, options), m_specs(std::move(pins)), m_log(log), m_deleted(deleted) {
        // Sized once so that the addresses given to the pins stay valid. The elements start
        // zeroed.
        m_variables.resize(m_specs.size());
    }
    ~ProbeModule() override {
        // Lets a test see that the module was destroyed without touching the dead object; the flag
        // lives in the fixture.
        if (m_deleted)
            *m_deleted = true;
    }

    void Open() override {
        // The cast turns a ProbeModule member pointer into one on the base class, which is valid
        // because the object it is called on is a ProbeModule.
        SetProcessRoutine(static_cast<ProcessRoutine>(&ProbeModule::Routine));
        KVModule_base::Open();
    }
    bool GetPinProperties(int index, pin_description* description) override {
        // Noted before the range check, so a query outside the described pins is visible to tests
        // as well.
        m_queried.push_back(index);
        if (index < 0 || index >= static_cast<int>(m_specs.size()))
            return false;
        const PinSpec& spec = m_specs[index];
        description->variable = spec.own_variable ? &m_variables[index] : nullptr;
        description->direction = spec.direction;
        description->datatype = spec.datatype;
        description->name = "probe";
        description->flags = spec.flags;
        return true;
    }
    void OnInputStatusChange(KVPin* pin) override {
        // The state is read during the call, so a one-off shows as 1 here although the pin reads
        // ST_STOP afterwards.
        Log("status " + std::to_string(pin->Index()) + " state " + std::to_string(pin->State()));
    }
    void OnMidiData(int timeStamp, int message, short pin) override {
        Log("midi " + std::to_string(timeStamp) + " " + std::to_string(message) + " " + std::to_string(pin));
    }
    void Close() override { Log("close"); }

    virtual void Routine(int bufferOffset, int sampleFrames) {
        Log("run " + std::to_string(bufferOffset) + "+" + std::to_string(sampleFrames));
    }

    void Log(const std::string& line) {
        *m_log += (m_log->empty() ? "" : "; ") + line + " @" + std::to_string(SampleClock());
    }

    // Storage big enough for any datatype's variable.
    struct Variable {
        // The members share one address, so a test can fill and compare raw bytes while the module
        // writes a float, an enum or a pointer.
        union {
            float* audio;
            float real;
            int16_t choice;
            uint8_t flag;
            char* text;
            unsigned char bytes[8];
        };
    };
    std::vector<Variable> m_variables;
    std::vector<int> m_queried;

private:
    std::vector<PinSpec> m_specs;
    std::string* m_log;
    bool* m_deleted;
};

// The number is the answer to MOD_GET_SDK_VERSION; the rule decides how many pins Open makes. Here
// the host's count decides, and extra pins are set up only if the last description has
// IOF_AUTODUPLICATE.
constexpr SdkOptions kChorusOptions{1000, PinCountRule::HostCountAutoDuplicate};
// The larger of the host's count and the described count wins: with three described, 6 gives 6 and
// 1 gives 3. Extra pins share the last pin's variable, without needing a flag.
constexpr SdkOptions kArpeggiatorOptions{0, PinCountRule::HostOrDescribedCopyLast};
// The host is not asked for a count at all, so three descriptions give three pins even if it holds
// eight.
constexpr SdkOptions kZintoneOptions{0, PinCountRule::DescribedOnly};

class ModuleBaseTest : public ::testing::Test {
protected:
    void SetUp() override { g_host = &m_host; }
    void TearDown() override {
        // Must come before g_host is cleared, so that requests made while closing still find their
        // host. Close resets m_record, so a test that closed its module is not closed twice.
        if (m_record)
            Close();
        g_host = nullptr;
    }

    ProbeModule* Make(const SdkOptions& options, std::vector<PinSpec> pins) {
        // Never deleted by the fixture: MOD_CLOSE destroys the module. A test that calls Make
        // twice must call Close in between, or the first module is lost.
        m_module = new ProbeModule(options, std::move(pins), &m_log, &m_deleted);
        m_record = m_module->Record();
        return m_module;
    }
    ProbeModule* MakeOpen(const SdkOptions& options, std::vector<PinSpec> pins) {
        Make(options, std::move(pins));
        Dispatch(MOD_OPEN, 0, 1);
        return m_module;
    }
    int32_t Dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr,
                     float opt = 0.0f) {
        return m_record->dispatcher(m_record, opcode, index, value, pointer, opt);
    }
    // Here process takes the record, while in the newer SDK it takes the object.
    void Process(int offset, int frames) { m_record->process(m_record, offset, frames); }
    void AddEvent(uint32_t time, int32_t type, int32_t value1, intptr_t value2, intptr_t pointer) {
        // The frame dies when this returns, yet the event is handled in a later Process, so the
        // module has to keep its own copy.
        event_frame frame{time, type, value1, value2, reinterpret_cast<void*>(pointer), nullptr};
        Dispatch(MOD_ADD_EVENT, 0, 0, &frame);
    }
    void Status(uint32_t time, int pin, int32_t state, intptr_t value = 0) {
        // The pin index travels in the pointer field and the pin's new value in value2.
        AddEvent(time, UET_STAT_CHANGE, state, value, pin);
    }
    int32_t Close() {
        const int32_t answer = Dispatch(MOD_CLOSE);
        // The module and its record are gone after MOD_CLOSE, so both pointers are dropped and
        // TearDown skips its own close.
        m_record = nullptr;
        m_module = nullptr;
        return answer;
    }
    std::string TakeLog() {
        std::string log;
        // Leaves m_log empty, so the next block's log starts without a separator.
        log.swap(m_log);
        return log;
    }

    ProbeHost m_host;
    ProbeModule* m_module = nullptr;
    module_record* m_record = nullptr;
    std::string m_log;
    bool m_deleted = false;
};

const std::vector<PinSpec> kTwoInputs{{DR_IN, DT_FLOAT}, {DR_IN, DT_FLOAT}};

}  // namespace

TEST_F(ModuleBaseTest, RecordIsBuiltByTheConstructor) {
    Make(kZintoneOptions, {});
    EXPECT_EQ(m_record->magic, 0x4B56507B);
    EXPECT_EQ(m_record->version, 1);
    EXPECT_EQ(m_record->object, m_module);
    EXPECT_EQ(m_record->host_ptr, nullptr);
    EXPECT_EQ(m_record->dispatcher, &KVModule_base::DispatcherEntry);
    EXPECT_EQ(m_record->process, &KVModule_base::ProcessEntry);
    // OR-ing the fields gives 0 only if each of them is 0.
    EXPECT_EQ(m_record->reserved1[0] | m_record->reserved2 | m_record->reserved3 | m_record->reserved4[14], 0);
    EXPECT_EQ(m_module->SampleRate(), 44100.0f);
    EXPECT_EQ(m_module->BlockSize(), 1024);
    Dispatch(MOD_SET_SAMPLE_RATE, 0, 0, nullptr, 96000.0f);
    Dispatch(MOD_SET_BLOCK_SIZE, 0, 147);
    EXPECT_EQ(m_module->SampleRate(), 96000.0f);
    EXPECT_EQ(m_module->BlockSize(), 147);
}

TEST_F(ModuleBaseTest, SdkVersionAnswerIsTheLibrarysOption) {
    Make(kChorusOptions, {});
    EXPECT_EQ(Dispatch(MOD_GET_SDK_VERSION), 1000);
    Close();
    Make(kZintoneOptions, {});
    EXPECT_EQ(Dispatch(MOD_GET_SDK_VERSION), 0);
    // Opcodes the module does not know, a negative one included, are answered with 0.
    EXPECT_EQ(Dispatch(12), 0);
    EXPECT_EQ(Dispatch(-1), 0);
}

TEST_F(ModuleBaseTest, CloseClosesDeletesAndAnswersOne) {
    MakeOpen(kZintoneOptions, kTwoInputs);
    Status(50, 0, ST_RUN);  // still pending: freed with the object
    EXPECT_EQ(Close(), 1);
    EXPECT_TRUE(m_deleted);
    EXPECT_NE(m_log.find("close"), std::string::npos);
}

TEST_F(ModuleBaseTest, CloseWithoutOpenIsSafe) {
    Make(kChorusOptions, kTwoInputs);
    EXPECT_EQ(Close(), 1);
    EXPECT_TRUE(m_deleted);
}

// --- The event split ---

TEST_F(ModuleBaseTest, EventsSplitTheRoutineAtTheirSamples) {
    m_host.sample_clock = 100;
    MakeOpen(kZintoneOptions, kTwoInputs);
    Status(103, 0, ST_RUN);
    Status(110, 1, ST_RUN);
    // The clock is 100, so the event at 103 lies 3 frames in, at buffer offset 8 + 3 = 11. The one
    // at 110 follows 7 frames later at offset 18, leaving 16 - 10 = 6 frames.
    Process(8, 16);
    EXPECT_EQ(TakeLog(), "run 8+3 @100; status 0 state 2 @103; run 11+7 @103; status 1 state 2 @110; run 18+6 @110");
    EXPECT_EQ(m_module->SampleClock(), 116u);
}

TEST_F(ModuleBaseTest, EventAtTheCurrentClockComesBeforeAnySample) {
    MakeOpen(kZintoneOptions, kTwoInputs);
    Status(0, 1, ST_RUN);
    Process(0, 4);
    EXPECT_EQ(TakeLog(), "status 1 state 2 @0; run 0+4 @0");
}

TEST_F(ModuleBaseTest, EventAtTheBlockEndWaitsForTheNextCall) {
    MakeOpen(kZintoneOptions, kTwoInputs);
    Status(16, 0, ST_RUN);
    // Sixteen frames from clock 0 cover samples 0 to 15, so stamp 16 belongs to the next block.
    // Until then MOD_QUERY_IDLE answers 0, because an event is still pending.
    Process(0, 16);
    EXPECT_EQ(TakeLog(), "run 0+16 @0");
    EXPECT_EQ(Dispatch(MOD_QUERY_IDLE), 0);
    Process(0, 4);
    EXPECT_EQ(TakeLog(), "status 0 state 2 @16; run 0+4 @16");
    EXPECT_EQ(Dispatch(MOD_QUERY_IDLE), 1);
}

TEST_F(ModuleBaseTest, EqualStampsKeepArrivalOrderWithNoSamplesBetween) {
    MakeOpen(kZintoneOptions, {{DR_IN, DT_FLOAT}, {DR_IN, DT_FLOAT}, {DR_IN, DT_FLOAT}});
    Status(5, 2, ST_RUN);
    Status(9, 0, ST_RUN);
    Status(5, 0, ST_RUN);
    Status(5, 1, ST_RUN);
    // Queued as 5, 9, 5, 5. The three at 5 run back to back in arrival order, pins 2, 0, 1, with
    // no empty run call between them, and the one at 9 comes last although it arrived second.
    Process(0, 10);
    EXPECT_EQ(TakeLog(),
              "run 0+5 @0; status 2 state 2 @5; status 0 state 2 @5; status 1 state 2 @5; run 5+4 @5; "
              "status 0 state 2 @9; run 9+1 @9");
}

TEST_F(ModuleBaseTest, ResumeMovesOlderEventsUpToTheNewClockInOrder) {
    MakeOpen(kZintoneOptions, kTwoInputs);
    Status(5, 1, ST_RUN);
    Status(7, 0, ST_RUN);
    Status(300, 0, ST_STOP);
    m_host.sample_clock = 200;  // the unit slept meanwhile
    // Resuming reads the host's clock again. Stamps 5 and 7 now lie behind 200 and are raised to
    // it, keeping their order; 300 is still ahead and splits the block after 100 frames.
    Dispatch(MOD_RESUME);
    EXPECT_EQ(m_module->SampleClock(), 200u);
    Process(0, 200);
    EXPECT_EQ(TakeLog(), "status 1 state 2 @200; status 0 state 2 @200; run 0+100 @200; status 0 state 0 @300; "
                         "run 100+100 @300");
}

// The clock is a wrapping 32-bit count: events past the wrap keep their order
// and their samples.
TEST_F(ModuleBaseTest, EventOrderHoldsAcrossTheClockWrap) {
    m_host.sample_clock = 0xFFFFFFF0u;
    MakeOpen(kZintoneOptions, kTwoInputs);
    testing::internal::CaptureStderr();
    // The later event is queued first. Compared as plain unsigned numbers 4 would sort before
    // 0xFFFFFFF8, but counted from the clock it is 16 + 4 = 20 samples ahead and the other one 8.
    // The 32 frames end at 32 - 16 = 16.
    Status(0x00000004u, 1, ST_RUN);
    Status(0xFFFFFFF8u, 0, ST_RUN);
    Process(0, 32);
    // An event taken for one in the past would be reported on stderr, so silence shows that
    // neither stamp was misjudged at the wrap.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(TakeLog(), "run 0+8 @4294967280; status 0 state 2 @4294967288; run 8+12 @4294967288; "
                         "status 1 state 2 @4; run 20+12 @4");
    EXPECT_EQ(m_module->SampleClock(), 16u);
}

// --- What a faulty engine hands over is reported and made safe ---

TEST_F(ModuleBaseTest, EventInThePastIsHandledAtTheClockAndReported) {
    m_host.sample_clock = 1000;
    MakeOpen(kZintoneOptions, kTwoInputs);
    // Capture spans both the queueing and the processing, so the report is caught whichever of the
    // two prints it.
    testing::internal::CaptureStderr();
    Status(990, 1, ST_RUN);
    Process(0, 4);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TakeLog(), "status 1 state 2 @1000; run 0+4 @1000");
    EXPECT_NE(report.find("Assertion failed: p_event->time_stamp >= SampleClock(), file kv_sdk\\KVModule_base"),
              std::string::npos)
        << report;
}

TEST_F(ModuleBaseTest, NonPositiveFrameCountRunsNothing) {
    MakeOpen(kZintoneOptions, kTwoInputs);
    Status(0, 0, ST_RUN);
    testing::internal::CaptureStderr();
    Process(0, 0);
    Process(0, -5);
    const std::string report = testing::internal::GetCapturedStderr();
    // Not even the event due at clock 0 is handled: a call without frames leaves both the queue
    // and the clock as they were.
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(m_module->SampleClock(), 0u);
    EXPECT_NE(report.find("sampleFrames > 0"), std::string::npos) << report;
    // Two bad calls were made, so equal first and last positions mean that the second was not
    // reported again.
    EXPECT_EQ(report.find("sampleFrames > 0"), report.rfind("sampleFrames > 0")) << "reported once";
}

TEST_F(ModuleBaseTest, MalformedFramesAreIgnored) {
    MakeOpen(kZintoneOptions, kTwoInputs);
    EXPECT_EQ(Dispatch(MOD_ADD_EVENT, 0, 0, nullptr), 0);
    Status(0, 7, ST_RUN);   // no such pin
    Status(0, -1, ST_RUN);
    // A deferred call of the engine's own is not the module's to run or free
    // (this one lives on the stack: freeing it would be caught).
    static bool ran = false;
    // deferred_call takes a plain function pointer, to which a lambda converts only without
    // captures. That is why ran is static.
    deferred_call engine_call{0, [](intptr_t) { ran = true; }};
    AddEvent(0, UET_RUN_FUNCTION, 0, 0, reinterpret_cast<intptr_t>(&engine_call));
    AddEvent(0, 42, 1, 2, 0);  // a type modules do not know
    Process(0, 4);
    EXPECT_EQ(TakeLog(), "run 0+4 @0");
    EXPECT_FALSE(ran);
    // Idle means the malformed events were dropped and not left waiting in the queue.
    EXPECT_EQ(Dispatch(MOD_QUERY_IDLE), 1);
}

TEST_F(ModuleBaseTest, PinAccessBeforeOpenGivesAnInertPin) {
    Make(kZintoneOptions, kTwoInputs);
    testing::internal::CaptureStderr();
    KVPin* pin = m_module->Pin(0);
    pin->TransmitStatus(0, ST_RUN);
    pin->OnStatusUpdate(ST_RUN, 5);
    EXPECT_EQ(pin->GetValue(), 0.0f);
    EXPECT_FALSE(pin->IsConnected());
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Assertion failed: m_pins != 0"), std::string::npos) << report;
    // Neither construction nor the inert pin reached the host: the transmitted status was dropped
    // and IsConnected answered without a request.
    EXPECT_TRUE(m_host.opcodes.empty());
}

// --- Events of the module's own and MIDI ---

TEST_F(ModuleBaseTest, OwnDeferredCallRunsAtItsSampleAndIsFreed) {
    MakeOpen(kZintoneOptions, kTwoInputs);
    static ProbeModule* target = nullptr;
    // Assigned apart from the declaration because a static's initialiser runs only once, and a
    // repeated run of the test would keep the old module's address.
    target = m_module;
    KvEvent* e = m_module->NewEvent();
    ASSERT_NE(e, nullptr);
    e->time_stamp = 6;
    e->event_type = UET_RUN_FUNCTION;
    // Ownership goes to the module together with the event, so the test does not delete the call.
    e->pointer = new deferred_call{42, [](intptr_t data) { target->Log("call " + std::to_string(data)); }};
    m_module->AddEvent(e);
    Process(0, 8);
    EXPECT_EQ(TakeLog(), "run 0+6 @0; call 42 @6; run 6+2 @6");
}

TEST_F(ModuleBaseTest, MidiEventsReachOnMidiDataWithTheInputTag) {
    MakeOpen(kZintoneOptions, {{DR_IN, DT_MIDI}});
    // The low 16 bits of 0x70001 give input 1. The module has just pin 0, yet the tag is passed on
    // as it came, without a check against the pin count.
    AddEvent(3, UET_MIDI, 0x403C90, 0x70001, 0);
    Process(0, 4);
    EXPECT_EQ(TakeLog(), "run 0+3 @0; midi 3 4209808 1 @3; run 3+1 @3");
}

// --- Status values by datatype ---

struct StatusCase {
    const char* name;
    int32_t datatype;
    intptr_t value;
    std::vector<unsigned char> stored;  // the variable's first bytes afterwards
};

class ModuleBaseStatus : public ModuleBaseTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ModuleBaseStatus, ValueIsStoredByDatatype) {
    const StatusCase& c = GetParam();
    MakeOpen(kZintoneOptions, {{DR_IN, c.datatype}});
    // Marks the bytes so that untouched ones show. The trailing 0xEE in an expected value proves
    // where the write stopped: {1, 0xEE} means that a bool writes one byte.
    std::memset(m_module->m_variables[0].bytes, 0xEE, 8);
    Status(0, 0, ST_ONE_OFF, c.value);
    Process(0, 1);
    // The module sees ST_ONE_OFF inside its handler; afterwards it reads ST_STOP.
    EXPECT_EQ(TakeLog(), "status 0 state 1 @0; run 0+1 @0");
    EXPECT_EQ(m_module->Pin(0)->State(), ST_STOP);
    const std::vector<unsigned char> stored(m_module->m_variables[0].bytes,
                                            m_module->m_variables[0].bytes + c.stored.size());
    EXPECT_EQ(stored, c.stored);
}

// Expected bytes are in little-endian order: 0x12345 cut to 16 bits is 0x2345, stored as 45 23,
// and -2 is FE FF.
INSTANTIATE_TEST_SUITE_P(
    Table, ModuleBaseStatus,
    ::testing::Values(StatusCase{"bool_7_is_1", DT_BOOL, 7, {1, 0xEE}},
                      StatusCase{"bool_0", DT_BOOL, 0, {0, 0xEE}},
                      StatusCase{"enum_low_16_bits", DT_ENUM, 0x12345, {0x45, 0x23, 0xEE}},
                      StatusCase{"enum_negative", DT_ENUM, -2, {0xFE, 0xFF, 0xEE}},
                      StatusCase{"float_bits", DT_FLOAT, 0x40200000, {0x00, 0x00, 0x20, 0x40, 0xEE}},  // 2.5f
                      StatusCase{"audio_keeps_variable", DT_AUDIO, 99, {0xEE, 0xEE, 0xEE, 0xEE}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleBaseTest, TextStatusAsksTheHostWithTheFullValue) {
    MakeOpen(kZintoneOptions, {{DR_IN, DT_FLOAT}, {DR_IN, DT_TEXT}});
    // Drops the requests made while opening, so position 0 is the text request.
    m_host.opcodes.clear();
    m_host.values.clear();
    m_host.indexes.clear();
    const intptr_t text_value = static_cast<intptr_t>(0x123456789ABCll);  // an address above 4 GiB
    Status(0, 1, ST_ONE_OFF, text_value);
    Process(0, 1);
    ASSERT_EQ(m_host.opcodes, std::vector<int32_t>{HOST_UPDATE_PIN_TEXT});
    EXPECT_EQ(m_host.indexes[0], 1);
    // If the value passed through 32 bits anywhere on its way, 0x56789ABC would arrive instead.
    EXPECT_EQ(m_host.values[0], text_value);
}

// --- Pins at Open ---

TEST_F(ModuleBaseTest, AudioPinWithoutVariableReadsItsBufferOnceAtOpen) {
    float buffer[16] = {};
    for (int i = 0; i < 16; ++i)
        buffer[i] = static_cast<float>(i);
    // Has to be set before opening, because the pin fetches the address then and keeps it.
    m_host.pin_buffer = buffer;
    m_host.pin_count = 2;
    m_host.sample_clock = 500;
    MakeOpen(kChorusOptions, {{DR_IN, DT_FLOAT}, {DR_IN, DT_AUDIO, 0, false}});
    EXPECT_EQ(m_host.opcodes,
              (std::vector<int32_t>{HOST_GET_SAMPLE_CLOCK, HOST_GET_PIN_COUNT, HOST_GET_PIN_BUFFER}));
    EXPECT_EQ(m_host.indexes.back(), 1);
    KVPin* pin = m_module->Pin(1);
    EXPECT_EQ(*static_cast<float**>(pin->Variable()), buffer);
    // The sample at the module's clock, counted from the block's start.
    m_host.block_start_clock = 495;
    // Clock 500 minus block start 495 is index 5, and buffer[i] holds i.
    EXPECT_EQ(pin->GetValue(), 5.0f);
    m_host.block_start_clock = 501;  // the clock lies before the block: no sample
    EXPECT_EQ(pin->GetValue(), 0.0f);
    Process(0, 2);
    Process(0, 1);
    // Two blocks have run since opening, and the count of 1 shows that processing does not fetch
    // the buffer again.
    EXPECT_EQ(std::count(m_host.opcodes.begin(), m_host.opcodes.end(), HOST_GET_PIN_BUFFER), 1);
}

struct PinRuleCase {
    const char* name;
    SdkOptions options;
    int32_t last_flags;
    int32_t host_pin_count;
    int expected_count;
    bool extras_initialised;
    bool extras_share_last_variable;
    bool asks_pin_count;
};

class ModuleBasePins : public ModuleBaseTest, public ::testing::WithParamInterface<PinRuleCase> {};

TEST_P(ModuleBasePins, PinCountAndExtraPinsFollowTheRule) {
    const PinRuleCase& c = GetParam();
    m_host.pin_count = c.host_pin_count;
    MakeOpen(c.options, {{DR_IN, DT_ENUM}, {DR_IN, DT_BOOL}, {DR_IN, DT_FLOAT, c.last_flags}});
    EXPECT_EQ(m_module->PinCount(), c.expected_count);
    const bool asked = std::count(m_host.opcodes.begin(), m_host.opcodes.end(), HOST_GET_PIN_COUNT) > 0;
    EXPECT_EQ(asked, c.asks_pin_count);
    // The second bound matters when the host holds fewer pins than are described, as with a count
    // of 2, where pin 2 does not exist.
    for (int i = 0; i < 3 && i < c.expected_count; ++i) {
        EXPECT_EQ(m_module->Pin(i)->Index(), i);
        EXPECT_EQ(m_module->Pin(i)->Variable(), &m_module->m_variables[i]);
    }
    for (int i = 3; i < c.expected_count; ++i) {
        SCOPED_TRACE(i);
        KVPin* pin = m_module->Pin(i);
        // Extra pins that no description covers exist but stay unbound: datatype -1 and no
        // variable.
        if (!c.extras_initialised) {
            EXPECT_EQ(pin->Datatype(), -1);
            EXPECT_EQ(pin->Variable(), nullptr);
            continue;
        }
        EXPECT_EQ(pin->Index(), i);
        EXPECT_EQ(pin->Datatype(), DT_FLOAT);
        if (c.extras_share_last_variable) {
            EXPECT_EQ(pin->Variable(), &m_module->m_variables[2]);
        } else {
            // Own storage, zeroed, that takes the pin's values.
            ASSERT_NE(pin->Variable(), nullptr);
            EXPECT_NE(pin->Variable(), &m_module->m_variables[2]);
            EXPECT_EQ(*static_cast<float*>(pin->Variable()), 0.0f);
        }
    }
    if (c.extras_initialised && c.expected_count > 3 && !c.extras_share_last_variable) {
        // Sends 1.0f, given as its bit pattern, to the last extra pin, pin 7 in the five-more
        // case, to prove that its storage is really written.
        Status(0, c.expected_count - 1, ST_ONE_OFF, 0x3F800000);  // 1.0f
        Process(0, 1);
        EXPECT_EQ(*static_cast<float*>(m_module->Pin(c.expected_count - 1)->Variable()), 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModuleBasePins,
    ::testing::Values(
        // name, options, last pin's flags, host pins, count, extras set up, extras share, asks count
        PinRuleCase{"autoduplicate_five_more", kChorusOptions, IOF_AUTODUPLICATE, 8, 8, true, false, true},
        PinRuleCase{"no_autoduplicate_flag", kChorusOptions, 0, 8, 8, false, false, true},
        PinRuleCase{"host_holds_fewer", kChorusOptions, IOF_AUTODUPLICATE, 2, 2, false, false, true},
        PinRuleCase{"copy_last_without_flag", kArpeggiatorOptions, 0, 6, 6, true, true, true},
        PinRuleCase{"copy_last_host_fewer", kArpeggiatorOptions, 0, 1, 3, false, false, true},
        PinRuleCase{"described_only", kZintoneOptions, IOF_AUTODUPLICATE, 8, 3, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModuleBaseTest, NoDescribedPinsMeansNoQueryBeforeTheFirst) {
    m_host.pin_count = 4;
    MakeOpen(kChorusOptions, {});
    // The first query, for index 0, is refused and ends the search. Looking for a last description
    // to repeat must not ask for index -1.
    EXPECT_EQ(m_module->m_queried, std::vector<int>{0});
    EXPECT_EQ(m_module->PinCount(), 4);
    Status(0, 2, ST_RUN);  // an uninitialised pin takes a status without harm
    Process(0, 1);
}

TEST_F(ModuleBaseTest, TransmitsPinRequestsWithItsOwnRecord) {
    MakeOpen(kZintoneOptions, {{DR_OUT, DT_AUDIO}, {DR_OUT, DT_MIDI}});
    m_host.opcodes.clear();
    m_host.indexes.clear();
    m_host.values.clear();
    m_host.pointers.clear();
    // Stamp 77 lies ahead of the clock, which is still 0, so it is sent unchanged.
    m_module->Pin(0)->TransmitStatus(77, ST_RUN);
    m_module->Pin(1)->TransmitMidi(80, 0x7F3C90);
    m_module->Pin(1)->IsConnected();
    EXPECT_EQ(m_host.opcodes,
              (std::vector<int32_t>{HOST_SET_PIN_STATUS, HOST_SEND_MIDI, HOST_IS_PIN_CONNECTED}));
    EXPECT_EQ(m_host.indexes, (std::vector<int32_t>{0, 1, 1}));
    EXPECT_EQ(m_host.values[0], ST_RUN);
    EXPECT_EQ(m_host.values[1], 0x7F3C90);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m_host.pointers[0]), 77u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m_host.pointers[1]), 80u);

    // MIDI stamped before the module's clock goes out at the clock.
    Process(0, 100);
    testing::internal::CaptureStderr();
    // The clock stands at 100 after the block, so stamp 50 is raised to 100 and reported.
    m_module->Pin(1)->TransmitMidi(50, 0x90);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m_host.pointers.back()), 100u);
    EXPECT_NE(report.find("sampleclock >= m_module->SampleClock(), file kv_sdk\\KVPin"), std::string::npos)
        << report;
}

TEST_F(ModuleBaseTest, WithoutACallbackEveryRequestAnswersZero) {
    // Built without Make, which would install ProbeCallback. m_record stays null, so TearDown does
    // not close this module and the test has to.
    auto* module = new ProbeModule(kChorusOptions, kTwoInputs, &m_log, &m_deleted, nullptr);
    module_record* record = module->Record();
    m_host.pin_count = 9;
    record->dispatcher(record, MOD_OPEN, 0, 1, nullptr, 0.0f);
    EXPECT_EQ(module->CallHost(HOST_GET_PIN_COUNT), 0);
    // Under this rule the count comes from the host, so an answer of 0 leaves no pins although two
    // are described. The 9 in m_host would show up if the callback were reached.
    EXPECT_EQ(module->PinCount(), 0);
    EXPECT_TRUE(m_host.opcodes.empty());
    EXPECT_EQ(record->dispatcher(record, MOD_CLOSE, 0, 0, nullptr, 0.0f), 1);
}
