// The classic module unit inside an engine, run through the real master in
// sub-blocks, against the journal module, which records what the engine
// sends it: open order, event frames before each process call, state and
// MIDI frames, the answers to every host request, texts, close, idle
// queries, the placeholder unit and voice clones.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/kv_audio_master.h"
#include "tests/engine/support/test_engine.h"
#include "tests/plugins/host/host_test_support.h"

using namespace kv;
using namespace kv::test;
using kvtest_journal::Entry;
namespace jm = kvtest_journal;

namespace {

constexpr int kSubBlock = 96;

void* TimeArg(uint32_t time) { return reinterpret_cast<void*>(static_cast<uintptr_t>(time)); }

intptr_t Ask(ug_plugin* unit, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* pointer = nullptr) {
    return Plugin_HostCallback(unit->m_module_record, opcode, index, value, pointer, 0.0f);
}

std::vector<Entry> Frames(const std::vector<Entry>& entries, int32_t type) {
    std::vector<Entry> frames;
    for (const Entry& e : entries)
        if (e.kind == jm::ENTRY_DISPATCH && e.opcode == MOD_ADD_EVENT && e.type == type) frames.push_back(e);
    return frames;
}

class JournalEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_journal.Ok());
        m_type = std::make_unique<Module_Info_Plugin>(KVTEST_JOURNAL_PATH, "journal", "", MTF_STRUCTURE, "", 126);
        m_journal.Reset();
        m_engine = std::make_unique<TestEngine>(kSubBlock);
    }
    void TearDown() override {
        m_engine.reset();
        EXPECT_FALSE(m_journal.Overflowed());
    }

    // source -> J audio in, text -> J text, midi A/B -> J MIDI ins;
    // J audio out -> K audio in, J MIDI out -> K MIDI in A. K's other pins
    // stay unconnected.
    void Build() {
        m_source = m_engine->Add<StepSource>(0.25f);
        m_j = m_engine->Add<BoundPlugin>(m_type.get());
        m_k = m_engine->Add<BoundPlugin>(m_type.get());
        m_text = m_engine->Add<TextSource>("some text");
        m_midi_a = m_engine->Add<MidiSource>();
        m_midi_b = m_engine->Add<MidiSource>();
        ASSERT_TRUE(m_j->m_bound && m_k->m_bound);
        Connect(m_source, 0, m_j, jm::PIN_AUDIO_IN);
        Connect(m_text, 0, m_j, jm::PIN_TEXT_IN);
        Connect(m_midi_a, 0, m_j, jm::PIN_MIDI_IN_A);
        Connect(m_midi_b, 0, m_j, jm::PIN_MIDI_IN_B);
        Connect(m_j, jm::PIN_AUDIO_OUT, m_k, jm::PIN_AUDIO_IN);
        Connect(m_j, jm::PIN_MIDI_OUT, m_k, jm::PIN_MIDI_IN_A);
    }
    static void Connect(ug_base* from, int out, ug_base* to, int in) {
        ASSERT_NE(ug_base::Connect(from->GetPlug(out), to->GetPlug(in)), nullptr);
    }
    void Start() { m_engine->Start(); }
    void Run(int frames) { m_engine->Run(frames); }
    uint32_t Clock() const { return m_engine->master.SampleClock(); }
    std::vector<Entry> Of(ug_plugin* unit) const { return m_journal.Of(unit->m_module_record); }

    JournalLibrary m_journal;  // outlives the type, which outlives the engine
    std::unique_ptr<Module_Info_Plugin> m_type;
    std::unique_ptr<TestEngine> m_engine;
    StepSource* m_source = nullptr;
    BoundPlugin* m_j = nullptr;
    BoundPlugin* m_k = nullptr;
    TextSource* m_text = nullptr;
    MidiSource* m_midi_a = nullptr;
    MidiSource* m_midi_b = nullptr;
};

}  // namespace

TEST_F(JournalEngineTest, TypeListsEveryPinAsCopies) {
    struct Pin {
        const char* name;
        int32_t direction, datatype;
        const char* default_text;
        const char* type_text;
        int32_t flags;
    };
    const Pin expected[] = {
        {"Audio In", DR_IN, DT_AUDIO, "0", "10,-10,10,-10", IOF_AUDIO_INPUT_DEFAULT},
        {"Audio Out", DR_OUT, DT_AUDIO, "0", "", IOF_AUDIO_INPUT_DEFAULT},
        {"Text In", DR_IN, DT_TEXT, "hello", "txt", 0},
        {"MIDI In A", DR_IN, DT_MIDI, "", "", 0},
        {"MIDI Out", DR_OUT, DT_MIDI, "", "", 0},
        {"MIDI In B", DR_IN, DT_MIDI, "", "", 0},
        {"Level", DR_IN, DT_FLOAT, "1", "", IOF_NO_POLY},
        {"Mode", DR_PARAMETER, DT_ENUM, "0", "Copy,Silent", 0},
    };
    const auto& pins = m_type->GetPins();
    ASSERT_EQ(pins.size(), std::size(expected));
    for (size_t i = 0; i < pins.size(); ++i) {
        EXPECT_EQ(pins[i].GetName(), expected[i].name) << i;
        EXPECT_EQ(pins[i].GetDirection(), expected[i].direction) << i;
        EXPECT_EQ(pins[i].GetDatatype(), expected[i].datatype) << i;
        EXPECT_EQ(pins[i].GetDefault(), expected[i].default_text) << i;
        EXPECT_EQ(pins[i].GetEnumList(), expected[i].type_text) << i;
        EXPECT_EQ(pins[i].GetFlags(), expected[i].flags) << i;
        // Nothing points into the instance that the query asked.
        EXPECT_EQ(pins[i].GetVariable(), nullptr) << i;
        EXPECT_EQ(pins[i].m_buffer_address, nullptr) << i;
    }
}

TEST_F(JournalEngineTest, OpenSendsSampleRateThenBlockSizeThenOpen) {
    Build();
    Start();
    std::vector<Entry> sent;
    for (const Entry& e : Of(m_j)) {
        if (e.kind == jm::ENTRY_PROCESS) break;
        if (e.kind == jm::ENTRY_DISPATCH && e.opcode != MOD_GET_PIN_PROPERTIES && e.opcode != MOD_RESUME)
            sent.push_back(e);
    }
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0].opcode, MOD_SET_SAMPLE_RATE);
    EXPECT_EQ(sent[0].opt, 48000.0f);
    EXPECT_EQ(sent[1].opcode, MOD_SET_BLOCK_SIZE);
    EXPECT_EQ(sent[1].value, kSubBlock);
    EXPECT_EQ(sent[2].opcode, MOD_OPEN);
    EXPECT_EQ(sent[2].value, 1);
    // The inputs' first states wait for the first span.
    for (size_t i = 3; i < sent.size(); ++i) EXPECT_EQ(sent[i].opcode, MOD_ADD_EVENT);
    // The audio pins hold the engine's own buffers from open on.
    EXPECT_EQ(VariablesOf(m_j).audio_in, m_source->GetPlug(0)->GetSamplePtr());
    EXPECT_EQ(VariablesOf(m_j).audio_out, m_j->GetPlug(jm::PIN_AUDIO_OUT)->GetSamplePtr());
    EXPECT_EQ(VariablesOf(m_k).audio_in, VariablesOf(m_j).audio_out);
}

// Host blocks of odd sizes are cut into spans at multiples of the sub-block;
// every span gets exactly one process call at the right buffer offset, and
// before it every event that falls due inside it, none that falls later.
TEST_F(JournalEngineTest, EveryDueEventIsForwardedBeforeEachProcessCall) {
    Build();
    Start();
    const int blocks[] = {96, 50, 70, 96, 13, 200, 1, 95};
    int sent = 0;
    uint32_t total = 0;
    for (int n : blocks) {
        const uint32_t c = Clock();
        m_midi_a->Send(c + 3, 0x403C90);
        m_midi_a->Send(c + static_cast<uint32_t>(n) - 1, 0x003C80);
        m_midi_b->Send(c + static_cast<uint32_t>(n) + 5, 0x7F40B0);  // falls into a later block
        m_midi_b->Send((c / kSubBlock + 1) * kSubBlock, 0x7F41B0);   // exactly at a span's end
        sent += 4;
        Run(n);
        total += static_cast<uint32_t>(n);
    }
    Run(10);  // the last block's late entry
    total += 10;

    uint32_t clock = 0;
    uint32_t last_time = 0;
    int midi_frames = 0, process_calls = 0;
    std::vector<Entry> batch;
    for (const Entry& e : Of(m_j)) {
        if (e.kind == jm::ENTRY_DISPATCH && e.opcode == MOD_ADD_EVENT) {
            batch.push_back(e);
            continue;
        }
        if (e.kind != jm::ENTRY_PROCESS) continue;
        ++process_calls;
        const uint32_t end = clock + static_cast<uint32_t>(e.sample_frames);
        EXPECT_EQ(static_cast<uint32_t>(e.buffer_offset), clock % kSubBlock) << "at " << clock;
        EXPECT_LE(e.buffer_offset + e.sample_frames, kSubBlock) << "at " << clock;
        for (const Entry& f : batch) {
            EXPECT_TRUE(ClockBefore(f.time, end)) << "event at " << f.time << " sent before the span from " << clock;
            EXPECT_FALSE(ClockBefore(f.time, clock)) << "event at " << f.time << " held past its span";
            EXPECT_FALSE(ClockBefore(f.time, last_time)) << "out of order at " << f.time;
            EXPECT_EQ(f.reserved, 0);
            last_time = f.time;
            if (f.type == UET_MIDI) ++midi_frames;
        }
        batch.clear();
        clock = end;
    }
    EXPECT_EQ(clock, total);
    EXPECT_EQ(midi_frames, sent);
    EXPECT_GE(process_calls, static_cast<int>(std::size(blocks)));
    EXPECT_TRUE(batch.empty());
}

TEST_F(JournalEngineTest, MidiInputsAreTaggedFromTheHighestPinDown) {
    Build();
    Start();
    ASSERT_EQ(m_j->MidiInputs().size(), 2u);
    EXPECT_EQ(m_j->MidiInputs()[0], m_j->GetPlug(jm::PIN_MIDI_IN_B)->GetMidiReader());
    EXPECT_EQ(m_j->MidiInputs()[1], m_j->GetPlug(jm::PIN_MIDI_IN_A)->GetMidiReader());
    m_midi_a->Send(Clock() + 4, 0x643C90);
    m_midi_b->Send(Clock() + 4, 0x003C80);
    Run(kSubBlock);
    const std::vector<Entry> midi = Frames(Of(m_j), UET_MIDI);
    ASSERT_EQ(midi.size(), 2u);
    for (const Entry& f : midi) {
        EXPECT_EQ(f.time, 4u);
        EXPECT_EQ(f.value2, f.value1 == 0x643C90 ? 1 : 0) << std::hex << f.value1;
    }
}

// State changes reach the module with the pin index in place of the
// connection; a stop reaches it as a stop while the engine's plug reads
// ST_ONE_OFF. A request in the past, or of no state, changes nothing.
TEST_F(JournalEngineTest, PinStatusRequestsReachTheReceivers) {
    Build();
    Start();
    Run(kSubBlock);
    const uint32_t t_run = Clock() + 10;
    EXPECT_EQ(Ask(m_j, HOST_SET_PIN_STATUS, jm::PIN_AUDIO_OUT, ST_RUN, TimeArg(t_run)), 0);
    Run(kSubBlock);
    const uint32_t t_stop = Clock() + 20;
    EXPECT_EQ(Ask(m_j, HOST_SET_PIN_STATUS, jm::PIN_AUDIO_OUT, ST_STOP, TimeArg(t_stop)), 0);
    Run(kSubBlock);

    std::vector<Entry> changes = Frames(Of(m_k), UET_STAT_CHANGE);
    ASSERT_GE(changes.size(), 2u);
    const Entry& run = changes[changes.size() - 2];
    const Entry& stop = changes.back();
    EXPECT_EQ(run.time, t_run);
    EXPECT_EQ(run.value1, ST_RUN);
    EXPECT_EQ(run.pointer, jm::PIN_AUDIO_IN);
    EXPECT_EQ(stop.time, t_stop);
    EXPECT_EQ(stop.value1, ST_STOP);
    EXPECT_EQ(stop.pointer, jm::PIN_AUDIO_IN);
    EXPECT_EQ(m_k->GetPlug(jm::PIN_AUDIO_IN)->m_state, ST_ONE_OFF);

    const size_t before = changes.size();
    EXPECT_EQ(Ask(m_j, HOST_SET_PIN_STATUS, jm::PIN_AUDIO_OUT, ST_RUN, TimeArg(m_j->m_clock - 1)), 0);
    EXPECT_EQ(Ask(m_j, HOST_SET_PIN_STATUS, jm::PIN_AUDIO_OUT, 7, TimeArg(Clock())), 0);
    EXPECT_EQ(Ask(m_j, HOST_SET_PIN_STATUS, 99, ST_RUN, TimeArg(Clock())), 0);
    EXPECT_EQ(Ask(m_j, HOST_SET_PIN_STATUS, -1, ST_RUN, TimeArg(Clock())), 0);
    Run(kSubBlock);
    EXPECT_EQ(Frames(Of(m_k), UET_STAT_CHANGE).size(), before);
    EXPECT_EQ(m_j->GetPlug(jm::PIN_AUDIO_OUT)->m_state, ST_STOP);
}

TEST_F(JournalEngineTest, HostRequestsAreAnsweredAsTheTableSays) {
    Build();
    Start();
    Run(kSubBlock + 40);
    KvAudioMaster& master = m_engine->master;
    const auto address = [](const void* p) { return reinterpret_cast<intptr_t>(p); };
    struct Case {
        const char* what;
        int32_t opcode;
        int32_t index;
        intptr_t value;
        intptr_t answer;
    };
    const Case cases[] = {
        {"connected input", HOST_IS_PIN_CONNECTED, jm::PIN_AUDIO_IN, 0, 1},
        {"connected output", HOST_IS_PIN_CONNECTED, jm::PIN_AUDIO_OUT, 0, 1},
        {"unconnected input", HOST_IS_PIN_CONNECTED, jm::PIN_LEVEL, 0, 0},
        {"connected, index past the pins", HOST_IS_PIN_CONNECTED, jm::PIN_COUNT, 0, 0},
        {"connected, negative index", HOST_IS_PIN_CONNECTED, -1, 0, 0},
        {"sample clock", HOST_GET_SAMPLE_CLOCK, 0, 0, kSubBlock + 40},
        {"audio inputs", HOST_GET_INPUT_COUNT, 0, 0, 1},
        {"audio outputs", HOST_GET_OUTPUT_COUNT, 0, 0, 1},
        {"input buffer", HOST_GET_PIN_BUFFER, jm::PIN_AUDIO_IN, 0, address(VariablesOf(m_j).audio_in)},
        {"output buffer", HOST_GET_PIN_BUFFER, jm::PIN_AUDIO_OUT, 0, address(VariablesOf(m_j).audio_out)},
        {"buffer of a text pin", HOST_GET_PIN_BUFFER, jm::PIN_TEXT_IN, 0, 0},
        {"buffer past the pins", HOST_GET_PIN_BUFFER, 1000, 0, 0},
        {"block start", HOST_GET_BLOCK_START_CLOCK, 0, 0, kSubBlock},
        {"time info without host time", HOST_GET_TIME_INFO, 0, 0, 0},
        {"pin count", HOST_GET_PIN_COUNT, 0, 0, jm::PIN_COUNT},
        {"opcode 11", 11, 0, 0, 0},
        {"opcode 15", 15, 0, 0, 0},
        {"opcode -1", -1, 0, 0, 0},
        {"opcode 100000", 100000, 5, 5, 0},
    };
    ASSERT_NE(VariablesOf(m_j).audio_in, nullptr);
    for (const Case& c : cases) EXPECT_EQ(Ask(m_j, c.opcode, c.index, c.value), c.answer) << c.what;

    m_engine->app.m_has_time = true;
    m_engine->app.m_time.tempo = 120.0;
    m_engine->app.m_time.sampleRate = 48000.0;
    EXPECT_EQ(Ask(m_j, HOST_GET_TIME_INFO, 0, 0x200), address(master.GetTimeInfo(0x200)));
    EXPECT_NE(Ask(m_j, HOST_GET_TIME_INFO, 0, 0x200), 0);
    EXPECT_EQ(m_engine->app.m_last_time_flags & 0x200, 0x200);

    // Clone links: the unit's own record first (it is its primary), no next.
    module_record* record = reinterpret_cast<module_record*>(1);
    EXPECT_EQ(Ask(m_j, HOST_GET_FIRST_CLONE, 0, 0, &record), 1);
    EXPECT_EQ(record, m_j->m_module_record);
    EXPECT_EQ(Ask(m_j, HOST_GET_NEXT_CLONE, 0, 0, &record), 1);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(Ask(m_j, HOST_GET_FIRST_CLONE, 0, 0, nullptr), 0);
    EXPECT_EQ(Ask(m_j, HOST_GET_NEXT_CLONE, 0, 0, nullptr), 0);

    // Sleep: with nothing queued the unit leaves the active list.
    ASSERT_TRUE(master.IsListed(m_j));
    EXPECT_EQ(Ask(m_j, HOST_SLEEP), 1);
    EXPECT_FALSE(master.IsListed(m_j));
    EXPECT_TRUE(m_j->m_suspended);
}

// A request for the pin index equal to the pin count answers 0 without
// reading past the plug list. The slot just past the list holds a real plug
// (connected, with a buffer, left there by a push and a pop), so a bound
// check off by one answers for it in any build, not only under a sanitizer.
TEST_F(JournalEngineTest, RequestsForThePinCountReadNothingPastThePlugs) {
    Build();
    Start();
    Run(kSubBlock);
    std::vector<UPlug*>& plugs = m_j->m_plugs;
    ASSERT_EQ(plugs.size(), static_cast<size_t>(jm::PIN_COUNT));
    UPlug* sentinel = m_k->GetPlug(jm::PIN_AUDIO_IN);
    ASSERT_TRUE(sentinel->HasRealSource());
    ASSERT_NE(sentinel->GetSamplePtr(), nullptr);
    plugs.push_back(sentinel);
    plugs.pop_back();
    ASSERT_EQ(plugs.data()[jm::PIN_COUNT], sentinel);
    const state_type sentinel_state = sentinel->m_state;

    EXPECT_EQ(Ask(m_j, HOST_IS_PIN_CONNECTED, jm::PIN_COUNT), 0);
    EXPECT_EQ(Ask(m_j, HOST_GET_PIN_BUFFER, jm::PIN_COUNT), 0);
    EXPECT_EQ(Ask(m_j, HOST_SET_PIN_STATUS, jm::PIN_COUNT, ST_RUN, TimeArg(Clock())), 0);
    EXPECT_EQ(sentinel->m_state, sentinel_state);
    // The last pin itself is still answered.
    EXPECT_EQ(Ask(m_j, HOST_IS_PIN_CONNECTED, jm::PIN_COUNT - 1), 0);
    EXPECT_EQ(Ask(m_j, HOST_IS_PIN_CONNECTED, jm::PIN_AUDIO_IN), 1);
}

// The value a module hands back is never read: the text comes from the
// source of the pin's connection. (A module that hands back garbage, as
// 0x1234 here, would crash the engine otherwise.)
TEST_F(JournalEngineTest, PinTextComesFromTheConnectionsSource) {
    Build();
    Start();
    Run(kSubBlock);
    EXPECT_EQ(VariablesOf(m_j).text, nullptr);
    EXPECT_EQ(Ask(m_j, HOST_UPDATE_PIN_TEXT, jm::PIN_TEXT_IN, 0x1234), 0);
    ASSERT_NE(VariablesOf(m_j).text, nullptr);
    EXPECT_STREQ(VariablesOf(m_j).text, "some text");

    m_text->m_text = std::string(1500, 'x');
    EXPECT_EQ(Ask(m_j, HOST_UPDATE_PIN_TEXT, jm::PIN_TEXT_IN, 0), 0);
    EXPECT_EQ(std::strlen(VariablesOf(m_j).text), StringConversion::kMaxChars);
    EXPECT_EQ(std::string(VariablesOf(m_j).text), std::string(999, 'x'));

    m_text->m_text = "";
    EXPECT_EQ(Ask(m_j, HOST_UPDATE_PIN_TEXT, jm::PIN_TEXT_IN, 0), 0);
    EXPECT_STREQ(VariablesOf(m_j).text, "");

    // Refused: no change to any text variable.
    m_text->m_text = "changed";
    const char* before = VariablesOf(m_j).text;
    struct Refusal {
        ug_plugin* unit;
        int32_t index;
    };
    for (const Refusal& r : {Refusal{m_j, jm::PIN_AUDIO_IN}, Refusal{m_j, jm::PIN_MODE}, Refusal{m_j, 99},
                             Refusal{m_j, -1}, Refusal{m_k, jm::PIN_TEXT_IN}}) {
        EXPECT_EQ(Ask(r.unit, HOST_UPDATE_PIN_TEXT, r.index, 0x1234), 0) << r.index;
    }
    EXPECT_EQ(VariablesOf(m_j).text, before);
    EXPECT_STREQ(VariablesOf(m_j).text, "");
    EXPECT_EQ(VariablesOf(m_k).text, nullptr);  // unconnected
}

// A text pin's state change carries the address of the source's text: the
// module reads the text from the frame itself, the first one at open and
// each later one after a change. Other pins' frames carry their values.
TEST_F(JournalEngineTest, TextPinFramesCarryTheSourcesText) {
    Build();
    Start();
    Run(kSubBlock);
    m_text->m_text = "second text";
    m_text->GetPlug(0)->TransmitState(Clock() + 7, ST_ONE_OFF);
    Run(kSubBlock);

    std::vector<Entry> text_frames;
    for (const Entry& f : Frames(Of(m_j), UET_STAT_CHANGE))
        if (f.pointer == jm::PIN_TEXT_IN) text_frames.push_back(f);
    ASSERT_EQ(text_frames.size(), 2u);
    EXPECT_NE(text_frames[0].value2, 0);
    EXPECT_STREQ(text_frames[0].text, "some text");
    EXPECT_EQ(text_frames[1].time, kSubBlock + 7u);
    EXPECT_STREQ(text_frames[1].text, "second text");
    // The module's own text variable changes only when it asks for the text.
    EXPECT_EQ(VariablesOf(m_j).text, nullptr);
}

TEST_F(JournalEngineTest, MidiGoesOutOnlyThroughMidiOutputs) {
    Build();
    Start();
    Run(kSubBlock);
    const uint32_t t = Clock() + 5;
    const size_t a_written = static_cast<size_t>(m_midi_a->m_ring.WriteIndex());
    // Refused: a MIDI input, an audio pin, indices outside the pins.
    for (int32_t index : {static_cast<int32_t>(jm::PIN_MIDI_IN_A), static_cast<int32_t>(jm::PIN_AUDIO_OUT),
                          static_cast<int32_t>(jm::PIN_COUNT), -1})
        EXPECT_EQ(Ask(m_j, HOST_SEND_MIDI, index, 0x123456, TimeArg(t)), 0) << index;
    EXPECT_EQ(Ask(m_j, HOST_SEND_MIDI, jm::PIN_MIDI_OUT, 0x7F3C90, TimeArg(t)), 0);
    Run(kSubBlock);

    const std::vector<Entry> k = Of(m_k);
    const std::vector<Entry> midi = Frames(k, UET_MIDI);
    ASSERT_EQ(midi.size(), 1u);
    EXPECT_EQ(midi[0].value1, 0x7F3C90);
    EXPECT_EQ(midi[0].time, t);
    EXPECT_EQ(midi[0].value2, 1);  // K's pin 3 is its second MIDI input from the top
    // The receiver heard of the message before its frame.
    bool resumed_before = false;
    for (const Entry& e : k) {
        if (e.kind == jm::ENTRY_DISPATCH && e.opcode == MOD_ADD_EVENT && e.type == UET_MIDI) break;
        if (e.kind == jm::ENTRY_DISPATCH && e.opcode == MOD_RESUME) resumed_before = true;
    }
    EXPECT_TRUE(resumed_before);
    EXPECT_EQ(static_cast<size_t>(m_midi_a->m_ring.WriteIndex()), a_written);
    EXPECT_TRUE(Frames(Of(m_j), UET_MIDI).empty());
}

// Close clears the module's text variable before the text is freed, then
// sends MOD_CLOSE; after that nothing reaches the module.
TEST_F(JournalEngineTest, NothingReachesAClosedModule) {
    Build();
    Start();
    Run(kSubBlock);
    Ask(m_j, HOST_UPDATE_PIN_TEXT, jm::PIN_TEXT_IN, 0);
    ASSERT_NE(VariablesOf(m_j).text, nullptr);
    const void* record = m_j->m_module_record;
    m_j->Close();
    std::vector<Entry> entries = m_journal.Of(record);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().opcode, MOD_CLOSE);
    EXPECT_EQ(entries.back().value2, 0);  // the text variable at the close
    EXPECT_EQ(m_j->TextConversionCount(), 0u);

    m_midi_a->Send(Clock() + 1, 0x403C90);
    Run(3 * kSubBlock);
    m_j->Wake();
    m_j->Resume();
    EXPECT_FALSE(m_j->NoEventsPending());
    m_j->Close();
    EXPECT_EQ(m_journal.Of(record).size(), entries.size());
    EXPECT_EQ(m_j->m_module_record, record);  // kept until deletion
    // The record's memory is gone: only the unit itself can be asked.
    EXPECT_EQ(m_j->OnHostCallback(HOST_GET_PIN_COUNT, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(m_j->m_clock, Clock());  // its clock still advances
}

TEST_F(JournalEngineTest, IdleOnlyWhenTheModuleAnswersExactlyOne) {
    Build();
    for (int32_t answer : {0, 1, 2, -1}) {
        m_journal.Config().idle_answer = answer;
        EXPECT_EQ(m_j->NoEventsPending(), answer == 1) << answer;
    }
}

TEST_F(JournalEngineTest, ListingTwiceKeepsOneConversionPerTextPin) {
    Build();
    EXPECT_EQ(m_j->TextConversionCount(), 1u);
    std::vector<InterfaceObject> pins;
    m_j->ListInterface(pins);
    m_j->ListInterface(pins);
    EXPECT_EQ(pins.size(), 2u * jm::PIN_COUNT);
    EXPECT_EQ(m_j->TextConversionCount(), 1u);
}

// A unit of the built-in type "Plugin" (a module file that is missing): 20
// placeholder pins, nothing sent to any module, a clock that advances.
TEST_F(JournalEngineTest, UnitWithoutModuleListsPlaceholdersAndKeepsTime) {
    std::unique_ptr<ug_base> made(ug_plugin::CreateInstance());
    std::vector<InterfaceObject> pins;
    made->ListInterface(pins);
    ASSERT_EQ(pins.size(), 20u);
    for (const InterfaceObject& pin : pins) {
        EXPECT_EQ(pin.GetName(), "");
        EXPECT_EQ(pin.GetDirection(), DR_CONTAINER_IO);
        EXPECT_EQ(pin.GetDatatype(), DT_AUDIO);
        EXPECT_EQ(pin.GetDefault(), "0");
        EXPECT_EQ(pin.GetEnumList(), "");
        EXPECT_EQ(pin.GetFlags(), IOF_DYNAMIC | IOF_RENAMEABLE);
        EXPECT_EQ(pin.GetVariable(), nullptr);
    }

    const size_t listed = Plugin_Wrapper_List2::Count();
    auto* unit = m_engine->Add<ug_plugin>();
    Start();
    Run(500);
    EXPECT_EQ(unit->m_clock, 500u);
    EXPECT_FALSE(unit->HasModule());
    EXPECT_FALSE(unit->NoEventsPending());
    EXPECT_EQ(unit->OnHostCallback(HOST_GET_SAMPLE_CLOCK, 0, 0, nullptr, 0.0f), 500);
    std::unique_ptr<ug_base> clone(unit->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_FALSE(static_cast<ug_plugin*>(clone.get())->HasModule());
    unit->m_next_clone = nullptr;
    EXPECT_EQ(Plugin_Wrapper_List2::Count(), listed);
    EXPECT_EQ(m_journal.All().size(), 0u);
}

// A voice clone gets its own module instance, reachable from the primary's
// module through the clone links.
TEST_F(JournalEngineTest, CloneBindsItsOwnInstance) {
    Build();
    Start();
    Run(kSubBlock);
    std::unique_ptr<ug_base> made(m_j->Clone());
    ASSERT_NE(made, nullptr);
    auto* clone = static_cast<ug_plugin*>(made.get());
    ASSERT_TRUE(clone->HasModule());
    EXPECT_NE(clone->m_module_record, m_j->m_module_record);
    EXPECT_EQ(clone->m_module_record->host_ptr, clone);
    EXPECT_EQ(clone->m_module_type, m_type.get());
    EXPECT_TRUE(Plugin_Wrapper_List2::Contains(clone));
    EXPECT_EQ(clone->PlugCount(), m_j->PlugCount());
    EXPECT_EQ(clone->TextConversionCount(), 1u);

    module_record* next = nullptr;
    EXPECT_EQ(Ask(m_j, HOST_GET_NEXT_CLONE, 0, 0, &next), 1);
    EXPECT_EQ(next, clone->m_module_record);

    clone->Close();
    m_j->m_next_clone = nullptr;
    made.reset();
    EXPECT_FALSE(Plugin_Wrapper_List2::Contains(clone));
}

// With a document module, every clone's first clone is the module's main
// unit (voice 0's), so each instance can walk all of them.
TEST_F(JournalEngineTest, ClonesOfADocumentModuleStartFromItsMainUnit) {
    Build();
    int module = 0;  // stands for the document module; never read
    m_j->SetDocumentModule(reinterpret_cast<CUG*>(&module), nullptr);
    Start();
    Run(kSubBlock);
    std::unique_ptr<ug_base> made(m_j->Clone());
    ASSERT_NE(made, nullptr);
    auto* clone = static_cast<ug_plugin*>(made.get());
    for (ug_plugin* asking : std::initializer_list<ug_plugin*>{m_j, clone}) {
        module_record* first = nullptr;
        EXPECT_EQ(Ask(asking, HOST_GET_FIRST_CLONE, 0, 0, &first), 1);
        EXPECT_EQ(first, m_j->m_module_record);
    }
    module_record* next = nullptr;
    EXPECT_EQ(Ask(clone, HOST_GET_NEXT_CLONE, 0, 0, &next), 1);
    EXPECT_EQ(next, nullptr);

    clone->Close();
    m_j->m_next_clone = nullptr;
    m_j->SetDocumentModule(nullptr, nullptr);
    made.reset();
    EXPECT_FALSE(Plugin_Wrapper_List2::Contains(clone));
}
