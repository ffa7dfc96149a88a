#include "engine/graph/ug_adder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/input_array.h"
#include "engine/core/uplug.h"
#include "engine/graph/ug_adder_midi.h"
#include "tests/engine/support/container_engine.h"
#include "tests/engine/support/signal_units.h"
#include "tests/engine/support/test_engine.h"

using namespace kv;
using namespace kv::test;

namespace {

constexpr int kSubBlock = 96;

// Sources wired into one adder's "In", the adder feeding a recorder. Wires
// into a multi-input are made with ug_base::Connect, which gives the input
// array the source.
struct AudioAdderGraph {
    Source* AddSource(float value, float scale = 1.0f) {
        Source* s = engine.Add<Source>(value, scale);
        ug_base::Connect(s->GetPlug(Source::PN_OUT), adder->GetPlug(ug_adder::PN_IN));
        sources.push_back(s);
        return s;
    }
    void Start() {
        ug_base::Connect(adder->GetPlug(ug_adder::PN_OUT), recorder->GetPlug(Recorder::PN_IN));
        engine.Start();
    }
    // The states the adder sent after the one every input gets at start.
    std::vector<StateSeen> States() const {
        std::vector<StateSeen> s = recorder->m_states;
        if (!s.empty() && s.front() == StateSeen{0, ST_ONE_OFF}) s.erase(s.begin());
        return s;
    }
    bool AdderListed() const { return engine.master.IsListed(adder); }
    bool Routine(void (ug_adder::*routine)(int, int)) const {
        return adder->GetProcess() == static_cast<process_func>(routine);
    }

    TestEngine engine{kSubBlock};
    ug_adder* adder = MakeAdder();
    Recorder* recorder = engine.Add<Recorder>();
    std::vector<Source*> sources;

private:
    ug_adder* MakeAdder() {
        auto* a = engine.Add<ug_adder>();
        a->m_sort_order = kMiddleOrder;
        return a;
    }
};

// Static sources cost nothing per sample: their values fold into one
// constant, the adder sends ST_ONE_OFF, writes the sum for one sub-block and
// sleeps until a source changes.
TEST(AudioAdder, StaticSourcesFoldIntoAConstantAndTheAdderSleeps) {
    AudioAdderGraph g;
    g.AddSource(0.1f);
    Source* second = g.AddSource(0.2f);
    g.Start();
    g.engine.Run(kSubBlock);
    EXPECT_EQ(g.recorder->Samples(0, 96), std::vector<float>(96, 0.3f));
    EXPECT_EQ(g.States(), (std::vector<StateSeen>{{0, ST_ONE_OFF}}));
    g.engine.Run(kSubBlock);
    EXPECT_FALSE(g.AdderListed());

    // A source that changes wakes it with the new sum at the change's time.
    second->At(200, Source::CODE_STATIC, 300);
    g.engine.Run(2 * kSubBlock);
    EXPECT_EQ(g.recorder->m_samples.at(199), 0.3f);
    EXPECT_EQ(g.recorder->Samples(200, 384), std::vector<float>(184, 0.3f + 0.1f));
    EXPECT_EQ(g.States(), (std::vector<StateSeen>{{0, ST_ONE_OFF}, {200, ST_ONE_OFF}}));
    g.engine.Run(2 * kSubBlock);
    EXPECT_FALSE(g.AdderListed());
}

// A streaming source plus static ones: constant + stream; the constant
// becoming 0 changes the routine but sends no second ST_RUN; a stream that
// stops counts with the sample its block holds at that time.
TEST(AudioAdder, StreamsAreSummedSampleBySampleWithTheStaticOffset) {
    AudioAdderGraph g;
    Source* stream = g.AddSource(0.0f);
    Source* offset = g.AddSource(0.25f);
    stream->At(0, Source::CODE_STREAM);
    g.Start();
    g.engine.Run(kSubBlock);
    EXPECT_TRUE(g.Routine(&ug_adder::ProcessAddWithOffset));
    for (uint32_t t = 0; t < 96; ++t) ASSERT_EQ(g.recorder->m_samples.at(t), 0.25f + stream->StreamAt(t)) << t;

    offset->At(150, Source::CODE_STATIC, 0);
    stream->At(250, Source::CODE_FREEZE);
    g.engine.Run(2 * kSubBlock);
    for (uint32_t t = 96; t < 150; ++t) ASSERT_EQ(g.recorder->m_samples.at(t), 0.25f + stream->StreamAt(t)) << t;
    for (uint32_t t = 150; t < 250; ++t) ASSERT_EQ(g.recorder->m_samples.at(t), stream->StreamAt(t)) << t;
    for (uint32_t t = 250; t < 288; ++t) ASSERT_EQ(g.recorder->m_samples.at(t), stream->StreamAt(250)) << t;
    EXPECT_TRUE(g.Routine(&ug_adder::ProcessAddStatic));
    // Static at first, then streaming from the same sample on.
    EXPECT_EQ(g.States(), (std::vector<StateSeen>{{0, ST_ONE_OFF}, {0, ST_RUN}, {250, ST_ONE_OFF}}));
    g.engine.Run(2 * kSubBlock);
    EXPECT_FALSE(g.AdderListed());
}

// Several streams, exactly summed; a wire taken away takes its source out
// of the input array, and the next state change refolds without it.
TEST(AudioAdder, SeveralStreamsAndARemovedWire) {
    AudioAdderGraph g;
    Source* a = g.AddSource(0.0f, 1.0f);
    Source* b = g.AddSource(0.0f, 2.0f);
    Source* c = g.AddSource(0.5f, 4.0f);
    for (Source* s : {a, b, c}) s->At(0, Source::CODE_STREAM);
    g.Start();
    g.engine.Run(kSubBlock);
    EXPECT_TRUE(g.Routine(&ug_adder::ProcessAdd));
    for (uint32_t t = 0; t < 96; ++t) ASSERT_EQ(g.recorder->m_samples.at(t), 7.0f * a->StreamAt(t)) << t;

    plug_connection* wire_b = b->GetPlug(Source::PN_OUT)->m_connections.front();
    wire_b->Detach();
    delete wire_b;
    EXPECT_EQ(g.adder->m_inputs.Count(), 2);
    EXPECT_EQ(g.adder->m_inputs.GetSource(1), c->GetPlug(Source::PN_OUT)->GetSampleBlock());
    c->At(100, Source::CODE_STATIC, 500);
    g.engine.Run(kSubBlock);
    for (uint32_t t = 100; t < 192; ++t) ASSERT_EQ(g.recorder->m_samples.at(t), a->StreamAt(t) + 0.5f) << t;
    EXPECT_TRUE(g.Routine(&ug_adder::ProcessAddWithOffset));
}

// Many streams: each sample adds them in one fixed order (the source wired
// last, then the others from the first wired on), whatever the number of
// sources the adder takes in one pass over its output. Scales far apart
// make the other order give different floats.
TEST(AudioAdder, ManyStreamsAreAddedInTheirOrder) {
    const float scales[] = {1.0f, 3.1e-4f, 7.3e3f, 0.37f, 11.3f, 2.9e-3f, 5.1e4f, 0.061f, 1.7f, 9.3e-5f, 3.3e2f};
    for (int count : {2, 5, 6, 9, 11}) {
        SCOPED_TRACE(count);
        AudioAdderGraph g;
        for (int k = 0; k < count; ++k) g.AddSource(0.0f, scales[k])->At(0, Source::CODE_STREAM);
        g.Start();
        g.engine.Run(2 * kSubBlock);
        bool order_matters = false;
        for (uint32_t t = 0; t < 2 * kSubBlock; ++t) {
            float want = g.sources[static_cast<size_t>(count - 1)]->StreamAt(t);
            for (int k = 0; k < count - 1; ++k) want += g.sources[static_cast<size_t>(k)]->StreamAt(t);
            ASSERT_EQ(g.recorder->m_samples.at(t), want) << t;
            // The further sources the other way round.
            float reversed = g.sources[static_cast<size_t>(count - 1)]->StreamAt(t);
            for (int k = count - 2; k >= 0; --k) reversed += g.sources[static_cast<size_t>(k)]->StreamAt(t);
            order_matters |= reversed != want;
        }
        if (count > 2) {
            EXPECT_TRUE(order_matters);
        }
    }
}

// MIDI feeds wired into one MIDI adder, the adder feeding a recorder.
struct MidiAdderGraph {
    MidiAdderGraph() {
        adder = engine.Add<ug_adder_midi>();
        adder->m_sort_order = kMiddleOrder;
        recorder = engine.Add<MidiRecorder>();
        ug_base::Connect(adder->GetPlug(ug_adder_midi::PN_OUT), recorder->GetPlug(MidiRecorder::PN_IN));
    }
    MidiScript* AddFeed() {
        MidiScript* f = engine.Add<MidiScript>(kSourceOrder);
        ug_base::Connect(f->GetPlug(MidiScript::PN_MIDI_OUT), adder->GetPlug(ug_adder_midi::PN_IN));
        return f;
    }
    bool AdderListed() const { return engine.master.IsListed(adder); }

    TestEngine engine{kSubBlock};
    ug_adder_midi* adder;
    MidiRecorder* recorder;
};

int32_t NoteOn(int key) { return MidiWord(0x90, key, 100); }

// The streams are merged in time order; among equal times the source wired
// later comes first.
TEST(MidiAdder, MergesInTimeOrder) {
    struct Case {
        std::string name;
        std::vector<uint32_t> first, second;  // entry times of the two sources
        std::vector<MidiSeen> expected;       // key 60 + source index, times
    };
    const std::vector<Case> cases = {
        {"equal times: the second source first", {5}, {5}, {{5, NoteOn(61)}, {5, NoteOn(60)}}},
        {"interleaved", {3, 9}, {4, 7}, {{3, NoteOn(60)}, {4, NoteOn(61)}, {7, NoteOn(61)}, {9, NoteOn(60)}}},
        {"across spans", {90, 100}, {95, 96},
         {{90, NoteOn(60)}, {95, NoteOn(61)}, {96, NoteOn(61)}, {100, NoteOn(60)}}},
        {"one source silent", {}, {1, 1}, {{1, NoteOn(61)}, {1, NoteOn(61)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiAdderGraph g;
        MidiScript* first = g.AddFeed();
        MidiScript* second = g.AddFeed();
        for (uint32_t t : c.first) first->Send(t, NoteOn(60));
        for (uint32_t t : c.second) second->Send(t, NoteOn(61));
        g.engine.Start();
        g.engine.Run(2 * kSubBlock);
        EXPECT_EQ(g.recorder->m_seen, c.expected);
    }
}

// With nothing to merge the adder leaves the active list; an entry written
// later wakes it through the source's wake-up, at the entry's own time.
TEST(MidiAdder, SleepsWhenIdleAndWakesForNewEntries) {
    MidiAdderGraph g;
    MidiScript* feed = g.AddFeed();
    g.engine.Start();
    g.engine.Run(kSubBlock);
    EXPECT_FALSE(g.AdderListed());
    feed->Send(500, NoteOn(64));
    g.engine.Run(4 * kSubBlock);
    EXPECT_FALSE(g.AdderListed());
    g.engine.Run(2 * kSubBlock);
    EXPECT_EQ(g.recorder->m_seen, (std::vector<MidiSeen>{{500, NoteOn(64)}}));
    EXPECT_FALSE(g.AdderListed());
}

// A source wired in during play (a voice added while the sound runs) is read
// from what it writes next: what it wrote before is not replayed.
TEST(MidiAdder, SourceAddedDuringPlayStartsAtItsWriteIndex) {
    MidiAdderGraph g;
    g.AddFeed();
    MidiScript* late = g.engine.Add<MidiScript>(kSourceOrder);
    late->Send(10, NoteOn(50));
    late->Send(20, NoteOn(51));
    late->Send(300, NoteOn(52));
    g.engine.Start();
    g.engine.Run(2 * kSubBlock);
    EXPECT_EQ(late->GetPlug(MidiScript::PN_MIDI_OUT)->GetMidiBuffer()->WriteIndex(), 2);

    ug_base::Connect(late->GetPlug(MidiScript::PN_MIDI_OUT), g.adder->GetPlug(ug_adder_midi::PN_IN));
    EXPECT_EQ(g.adder->m_inputs.Count(), 2);
    g.engine.Run(2 * kSubBlock);
    EXPECT_EQ(g.recorder->m_seen, (std::vector<MidiSeen>{{300, NoteOn(52)}}));

    // Taking the wire away takes the reader out.
    plug_connection* wire = late->GetPlug(MidiScript::PN_MIDI_OUT)->m_connections.front();
    wire->Detach();
    delete wire;
    EXPECT_EQ(g.adder->m_inputs.Count(), 1);
}

// ---- through the graph set-up ---------------------------------------------
// A second wire into a single input makes the container insert an adder
// from the built-in "Float Adder" / "MIDI Adder2" types; the execution order
// is computed, not preset.

template <class... Units>
void OrderFromGraph(Units*... units) {
    ((units->m_sort_order = -1), ...);
}

TEST(AutomaticAdder, SecondAudioWireIsSummedSampleExactly) {
    ContainerEngine engine(kSubBlock);
    auto* fixed = engine.Add<Source>(0.125f);
    auto* stream = engine.Add<Source>(0.0f, 2.0f);
    auto* recorder = engine.Add<Recorder>();
    OrderFromGraph(fixed, stream, recorder);
    UPlug* input = recorder->GetPlug(Recorder::PN_IN);
    ug_base::Connect(fixed->GetPlug(Source::PN_OUT), input);
    ug_base::Connect(stream->GetPlug(Source::PN_OUT), input);
    ASSERT_NE(input->m_proxy, nullptr);
    auto* adder = dynamic_cast<ug_adder*>(input->m_proxy->m_owner);
    ASSERT_NE(adder, nullptr);
    EXPECT_EQ(adder->m_inputs.Count(), 2);
    stream->At(40, Source::CODE_STREAM);
    engine.Build();
    engine.Start();
    engine.Run(3 * kSubBlock);
    for (uint32_t t = 0; t < 40; ++t) ASSERT_EQ(recorder->m_samples.at(t), 0.125f) << t;
    for (uint32_t t = 40; t < 288; ++t) ASSERT_EQ(recorder->m_samples.at(t), 0.125f + stream->StreamAt(t)) << t;
    EXPECT_EQ(recorder->m_states.back(), (StateSeen{40, ST_RUN}));
}

// Connect wires the new source into the adder first and the old one after
// it; a third wire joins the same adder last. Equal times come out from the
// source last in the adder's list first.
TEST(AutomaticAdder, SecondMidiWireIsMergedInTimeOrder) {
    ContainerEngine engine(kSubBlock);
    auto* a = engine.Add<MidiScript>(kSourceOrder);
    auto* b = engine.Add<MidiScript>(kSourceOrder);
    auto* c = engine.Add<MidiScript>(kSourceOrder);
    auto* recorder = engine.Add<MidiRecorder>();
    OrderFromGraph(a, b, c, recorder);
    UPlug* input = recorder->GetPlug(MidiRecorder::PN_IN);
    for (MidiScript* f : {a, b, c}) ug_base::Connect(f->GetPlug(MidiScript::PN_MIDI_OUT), input);
    auto* adder = dynamic_cast<ug_adder_midi*>(input->m_proxy->m_owner);
    ASSERT_NE(adder, nullptr);
    EXPECT_EQ(adder->m_inputs.Count(), 3);
    a->Send(5, NoteOn(60));
    b->Send(5, NoteOn(61));
    c->Send(5, NoteOn(62));
    a->Send(120, NoteOn(63));
    b->Send(100, NoteOn(64));
    c->Send(110, NoteOn(65));
    engine.Build();
    engine.Start();
    engine.Run(2 * kSubBlock);
    EXPECT_EQ(recorder->m_seen, (std::vector<MidiSeen>{{5, NoteOn(62)},
                                                       {5, NoteOn(60)},
                                                       {5, NoteOn(61)},
                                                       {100, NoteOn(64)},
                                                       {110, NoteOn(65)},
                                                       {120, NoteOn(63)}}));
}

// The adder types come from the built-in table and are set up from their
// pin lists, as the container does.
TEST(AutomaticAdder, BuiltInTypesMakeAddersWithTheirPins) {
    ContainerEngine engine(kSubBlock);
    struct Pin {
        std::string name;
        int32_t direction, datatype, flags;
        std::string default_text;
        bool operator==(const Pin&) const = default;
    };
    struct Case {
        int32_t type;
        std::vector<Pin> pins;
    };
    const Case cases[] = {
        {DT_AUDIO, {{"Out", DR_OUT, DT_AUDIO, 0, "0"}, {"In", DR_IN, DT_AUDIO, 0x280, "0"}}},
        {DT_MIDI, {{"Out", DR_OUT, DT_MIDI, 0, ""}, {"In", DR_IN, DT_MIDI, 0x80, ""}}},
    };
    for (const Case& c : cases) {
        ug_base* adder = engine.root->CreateAdder(c.type);
        ASSERT_NE(adder, nullptr);
        std::vector<InterfaceObject> listed;
        adder->ListInterface(listed);
        std::vector<Pin> pins;
        for (const InterfaceObject& p : listed)
            pins.push_back({p.GetName(), p.GetDirection(), p.GetDatatype(), p.GetFlags(), p.GetDefault()});
        EXPECT_EQ(pins, c.pins);
        ASSERT_EQ(adder->PlugCount(), 2);
        EXPECT_TRUE(adder->GetPlug(1)->IsMultiInput());
        EXPECT_EQ(static_cast<BaseInputArray*>(adder->GetPlug(1)->m_variable)->Count(), 0);
        if (c.type == DT_AUDIO) {
            EXPECT_EQ(adder->GetPlug(0)->GetSampleBlock()->Size(), kSubBlock);
        }
    }
}

}  // namespace
