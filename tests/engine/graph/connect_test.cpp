// Connections: automatic adders on a second wire, proxies, datatype
// refusal, value copy and where a new MIDI reader starts.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/input_array.h"
#include "engine/core/midi_buffer.h"
#include "engine/graph/ug_container.h"
#include "tests/engine/graph/graph_units.h"
#include "tests/engine/support/container_engine.h"
#include "tests/engine/support/test_engine.h"

namespace kv::test {
namespace {

// A single input holds one wire. On the second Connect the container makes an adder, moves the
// first source into its multi-input and leaves the probe with one connection, from the adder's
// plug 0. The input's m_proxy then points at the adder's plug, and further wires are sent there.
TEST(Connect, SecondWireInsertsAnAdderAndAThirdJoinsItThroughTheProxy) {
    ContainerEngine engine(64);
    auto* a = engine.Add<Level>(0.125f);
    auto* b = engine.Add<Stream>(0.5f);
    auto* c = engine.Add<Level>(0.25f);
    auto* probe = engine.Add<Probe>(0);
    UPlug* input = probe->GetPlug(Probe::PN_IN);
    ug_base::Connect(a->GetPlug(0), input);
    ug_base::Connect(b->GetPlug(0), input);
    ASSERT_NE(input->m_proxy, nullptr);
    ug_base* adder = input->m_proxy->m_owner;
    // The container is itself the voice list that the inserted adder belongs to.
    EXPECT_EQ(adder->m_voice_list, static_cast<VoiceList*>(engine.root.get()));
    ASSERT_EQ(input->m_connections.size(), 1u);
    EXPECT_EQ(input->m_connections[0]->m_source, adder->GetPlug(0));
    ug_base::Connect(c->GetPlug(0), input);
    EXPECT_EQ(input->m_proxy->m_owner, adder) << "the third wire made a second adder";
    // Plug 1 is the adder's multi-input; its m_variable points at the input array, which must hold
    // as many sources as the plug has connections.
    auto* sources = static_cast<BaseInputArray*>(adder->GetPlug(1)->m_variable);
    EXPECT_EQ(sources->Count(), 3);
    EXPECT_EQ(adder->GetPlug(1)->m_connections.size(), 3u);

    engine.Build();
    engine.Start();
    // 200 is not a multiple of 64, so the sum is checked across several block borders and into a
    // block that is only partly used.
    engine.Run(200);
    ASSERT_EQ(probe->m_samples.size(), 200u);
    // The floats are compared exactly. 0.125 and 0.25 are exact in binary and add up to exactly
    // 0.375, so folding the two constants first brings in no rounding of its own.
    for (uint32_t t = 0; t < 200; ++t)
        ASSERT_EQ(probe->m_samples[t], 0.125f + b->ValueAt(t) + 0.25f) << "at " << t;
}

// The entry times interleave (3 and 9 from one source, 4 and 7 from the other) and none are equal,
// so the result does not depend on the order of wiring.
TEST(Connect, SecondMidiWireMergesBothSourcesInTimeOrder) {
    ContainerEngine engine(64);
    auto* first = engine.Add<MidiScript>();
    auto* second = engine.Add<MidiScript>();
    auto* log = engine.Add<MidiLog>();
    ug_base::Connect(first->GetPlug(0), log->GetPlug(0));
    ug_base::Connect(second->GetPlug(0), log->GetPlug(0));
    ASSERT_NE(log->GetPlug(0)->m_proxy, nullptr);
    first->Send(3, MidiWord(0x90, 60, 100));
    first->Send(9, MidiWord(0x80, 60, 0));
    second->Send(4, MidiWord(0x91, 62, 100));
    second->Send(7, MidiWord(0x81, 62, 0));
    engine.Build();
    engine.Start();
    engine.Run(64);
    engine.Run(64);
    std::vector<uint32_t> times;
    for (const auto& e : log->m_entries) times.push_back(e.m_time);
    EXPECT_EQ(times, (std::vector<uint32_t>{3, 4, 7, 9}));
    ASSERT_EQ(log->m_entries.size(), 4u);
    // Index 1 is the entry at time 4, which shows that a message keeps its own time through the
    // merge.
    EXPECT_EQ(log->m_entries[1].m_message, MidiWord(0x91, 62, 100));
}

// A datatype mismatch makes Connect return null and report a message instead of throwing, and
// neither plug keeps a trace of the attempt.
TEST(Connect, RefusesDifferentDatatypesNamingBothModules) {
    ContainerEngine engine(64);
    auto* audio = engine.Add<Level>(0.5f);
    auto* midi = engine.Add<MidiLog>();
    EXPECT_EQ(ug_base::Connect(audio->GetPlug(0), midi->GetPlug(0)), nullptr);
    EXPECT_FALSE(midi->GetPlug(0)->IsConnected());
    EXPECT_FALSE(audio->GetPlug(0)->IsConnected());
    // A multi-input (an adder's input) is refused the same way.
    ug_base* adder = engine.root->CreateAdder(DT_MIDI);
    ASSERT_NE(adder, nullptr);
    EXPECT_EQ(ug_base::Connect(audio->GetPlug(0), adder->GetPlug(1)), nullptr);
    // The refused source must not stay behind in the input array, where the adder would read it as
    // MIDI.
    EXPECT_EQ(static_cast<BaseInputArray*>(adder->GetPlug(1)->m_variable)->Count(), 0);
    // The messages are read after Idle has run; each of the two refused calls gives one.
    engine.app.Idle();
    const auto shown = engine.app.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "MidiLog : can't connect Level (voltage) to MidiLog (MIDI)");
    EXPECT_NE(shown[1].find("Level"), std::string::npos);
    EXPECT_NE(shown[1].find("ug_adder_midi"), std::string::npos);
}

// CreateAdder answers null for a datatype it has no adder for, so a caller has to check the
// result. An adder it does make already has its container and master set.
TEST(Connect, OnlyAudioAndMidiGetAdders) {
    ContainerEngine engine(64);
    EXPECT_EQ(engine.root->CreateAdder(DT_FLOAT), nullptr);
    EXPECT_EQ(engine.root->CreateAdder(DT_ENUM), nullptr);
    ug_base* audio = engine.root->CreateAdder(DT_AUDIO);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->GetPlug(0)->m_datatype, DT_AUDIO);
    EXPECT_EQ(audio->m_container, engine.root.get());
    EXPECT_EQ(audio->m_master, &engine.master);
}

// TestEngine puts the units in no container, so nothing can supply an adder. The second Connect
// throws std::logic_error and must do so before it changes the input.
TEST(Connect, OutsideAContainerASecondSourceIsRefused) {
    TestEngine engine(64);
    auto* a = engine.Add<Level>(0.1f);
    auto* b = engine.Add<Level>(0.2f);
    auto* probe = engine.Add<Probe>(0);
    ug_base::Connect(a->GetPlug(0), probe->GetPlug(0));
    EXPECT_THROW(ug_base::Connect(b->GetPlug(0), probe->GetPlug(0)), std::logic_error);
    // The first wire stays.
    ASSERT_EQ(probe->GetPlug(0)->m_connections.size(), 1u);
    EXPECT_EQ(probe->GetPlug(0)->m_connections[0]->m_source, a->GetPlug(0));
}

// A fixed value does not count as a first source: the wire takes its place, no adder is made, and
// the probe reads 0.75 rather than 2.5.
TEST(Connect, AWireReplacesAFixedValue) {
    ContainerEngine engine(64);
    auto* probe = engine.Add<Probe>(0);
    auto* level = engine.Add<Level>(0.75f);
    probe->GetPlug(0)->SetValueFromText("2.5");
    ug_base* io = engine.root->GetIoModule();
    ASSERT_EQ(io->PlugCount(), 1);
    ug_base::Connect(level->GetPlug(0), probe->GetPlug(0));
    EXPECT_EQ(probe->GetPlug(0)->m_proxy, nullptr);
    ASSERT_EQ(probe->GetPlug(0)->m_connections.size(), 1u);
    EXPECT_EQ(probe->GetPlug(0)->m_connections[0]->m_source, level->GetPlug(0));
    engine.Build();
    engine.Start();
    engine.Run(10);
    EXPECT_EQ(probe->m_samples.back(), 0.75f);
}

TEST(Connect, ANewMidiReaderStartsAtTheSourcesWriteIndex) {
    ContainerEngine engine(64);
    auto* feed = engine.Add<MidiScript>();
    auto* early = engine.Add<MidiLog>();
    auto* late = engine.Add<MidiLog>();
    ug_base::Connect(feed->GetPlug(0), early->GetPlug(0));
    // Entries at 5 and 70 fall on either side of the first 64 samples, so just the first has been
    // written when the late reader is wired in.
    feed->Send(5, MidiWord(0x90, 60, 1));
    feed->Send(70, MidiWord(0x90, 61, 1));
    engine.Build();
    engine.Start();
    engine.Run(64);
    // Connected during play, after the first entry was written and read.
    ug_base::Connect(feed->GetPlug(0), late->GetPlug(0));
    engine.Run(64);
    ASSERT_EQ(early->m_entries.size(), 2u);
    ASSERT_EQ(late->m_entries.size(), 1u);
    EXPECT_EQ(late->m_entries[0].m_time, 70u);
    // The same for an input array.
    ug_base* adder = engine.root->CreateAdder(DT_MIDI);
    ug_base::Connect(feed->GetPlug(0), adder->GetPlug(1));
    // For MIDI the array's sources are midi_input readers, each with its own read position.
    auto* reader = static_cast<midi_input*>(static_cast<BaseInputArray*>(adder->GetPlug(1)->m_variable)->GetSource(0));
    ASSERT_NE(reader, nullptr);
    // The feed has written both entries by now, yet the new reader is empty because it starts
    // behind them.
    EXPECT_TRUE(reader->IsEmpty());
}

// Connect alone changes the state here; the engine is never built or started.
TEST(Connect, CopiesTheValueAndRaisesTheSourceState) {
    ContainerEngine engine(64);
    auto* level = engine.Add<Level>(0.5f);
    auto* probe = engine.Add<Probe>(0);
    UPlug* out = level->GetPlug(0);
    EXPECT_EQ(out->m_state, ST_STOP);
    ug_base::Connect(out, probe->GetPlug(0));
    EXPECT_EQ(out->m_state, ST_ONE_OFF);
    // Both plugs return the same block pointer, so the target reads the samples where the source
    // writes them.
    EXPECT_EQ(probe->GetPlug(0)->GetSampleBlock(), out->GetSampleBlock());
    // A MIDI target does not raise the state.
    auto* feed = engine.Add<MidiScript>();
    ug_base::Connect(feed->GetPlug(0), engine.Add<MidiLog>()->GetPlug(0));
    EXPECT_EQ(feed->GetPlug(0)->m_state, ST_STOP);
}

}  // namespace
}  // namespace kv::test
