// Polyphony: the marking walks, voice mixers and monitors, clones per
// voice, fixed voices and voice numbering; voices summed into a shared unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/input_array.h"
#include "engine/graph/ug_container.h"
#include "engine/voices/ug_voice_monitor.h"
#include "tests/engine/graph/graph_units.h"
#include "tests/engine/support/container_engine.h"

namespace kv::test {
namespace {

// Follows polyphony from the marking of units to the sound of several voices. PreparePolyphony
// marks the units downstream of a note source and puts mixers in front of shared inputs; Build
// then also makes the voices, so m_polyphony and hand-set voice numbers have to be in place before
// it. Voice 0 keeps the original units and further voices hold clones, except with a fixed note
// source, where units are moved to the voice of their number. Has is true if at least one bit of
// its mask is set, so expecting false for two flags requires both to be clear.
bool Has(const ug_base* u, int32_t flag) { return (u->m_flags & flag) != 0; }

// Recognises monitors by their dynamic type, since the voice keeps them among its other units.
size_t CountMonitors(const Voice* v) {
    return static_cast<size_t>(std::count_if(v->Units().begin(), v->Units().end(), [](ug_base* u) {
        return dynamic_cast<ug_voice_monitor*>(u) != nullptr;
    }));
}

// note source -> a -> b -> sink (shared); lfo -> a; b -> display (shared).
struct WalkRig {
    // Builds the wiring without preparing it, so that a test can set the polyphony or a module
    // first. Unit a has one input from the note source and one from the lfo, which lets a test
    // compare a polyphonic and a shared source on one unit.
    WalkRig() {
        ns = engine.Add<KeyNoteSource>();
        lfo = engine.Add<Node>(0, 1);
        a = engine.Add<Node>(2, 1);
        b = engine.Add<Node>(1, 1);
        sink = engine.Add<Node>(1, 0, IOF_NO_POLY);
        display = engine.Add<Node>(1, 0, IOF_NO_POLY);
        display->m_flags |= UGF_DISPLAY;
        ug_base::Connect(ns->GetPlug(KeyNoteSource::PN_KEY), a->In(0));
        ug_base::Connect(lfo->Out(), a->In(1));
        ug_base::Connect(a->Out(), b->In());
        ug_base::Connect(b->Out(), sink->In());
        ug_base::Connect(b->Out(), display->In());
    }
    ContainerEngine engine;
    KeyNoteSource* ns;
    Node *lfo, *a, *b, *sink, *display;
};

TEST(Polyphony, UnitsBetweenTheNoteSourceAndSharedInputsArePolyphonic) {
    WalkRig rig;
    // Runs the marking alone, without Build, so that the marks and the mixers can be seen before
    // there are clones.
    rig.engine.root->PreparePolyphony();
    EXPECT_TRUE(Has(rig.ns, UGF_POLYPHONIC));
    EXPECT_TRUE(Has(rig.a, UGF_POLYPHONIC));
    EXPECT_TRUE(Has(rig.b, UGF_POLYPHONIC));
    EXPECT_FALSE(Has(rig.lfo, UGF_POLYPHONIC)) << "not downstream of the note source";
    EXPECT_FALSE(Has(rig.sink, UGF_POLYPHONIC)) << "its input does not let polyphony pass";
    // The downstream mark goes one step further than the polyphonic flag: a shared unit that is
    // reached gets the mark but stays shared.
    EXPECT_TRUE(Has(rig.sink, UGF_DOWNSTREAM_MARK));
    EXPECT_FALSE(Has(rig.display, UGF_POLYPHONIC));
    // The walk marks single plugs, not whole units: the input from the note source was crossed,
    // the one from the lfo was not.
    EXPECT_TRUE(rig.a->In(0)->m_flags & PF_WALKED);
    EXPECT_FALSE(rig.a->In(1)->m_flags & PF_WALKED);

    // Each shared input is now fed by a mixer that every voice will feed.
    for (Node* shared : {rig.sink, rig.display}) {
        UPlug* in = shared->In();
        // The shared input's m_proxy is a plug of the mixer, so its owner is the mixer itself.
        ASSERT_NE(in->m_proxy, nullptr);
        ug_base* mixer = in->m_proxy->m_owner;
        EXPECT_TRUE(Has(mixer, UGF_NO_PROPAGATE));
        EXPECT_EQ(Has(mixer, UGF_DISPLAY), shared == rig.display);
        ASSERT_EQ(in->m_connections.size(), 1u);
        // The direct wire from b is gone: the path is now b, mixer, shared input, with the mixer's
        // output at plug 0.
        EXPECT_EQ(in->m_connections[0]->m_source, mixer->GetPlug(0));
    }
    // One monitor, fed by b (which reaches the non-display mixer).
    Voice* v0 = rig.engine.root->GetVoice(0);
    ASSERT_EQ(CountMonitors(v0), 1u);
    bool monitor_fed = false;
    // The output of b also feeds the mixers, so its targets are searched by type for the monitor.
    for (plug_connection* c : rig.b->Out()->m_connections)
        if (dynamic_cast<ug_voice_monitor*>(c->m_target->m_owner)) monitor_fed = true;
    EXPECT_TRUE(monitor_fed);
}

TEST(Polyphony, AUnitThatStopsTheWalkKeepsWhatItFeedsShared) {
    // note source -> a -> combiner (UGF_NO_PROPAGATE, as the voice combiner) -> after
    ContainerEngine engine;
    auto* ns = engine.Add<KeyNoteSource>();
    auto* a = engine.Add<Node>();
    auto* combiner = engine.Add<Node>();
    combiner->m_flags |= UGF_NO_PROPAGATE;
    auto* after = engine.Add<Node>(1, 0);
    ug_base::Connect(ns->GetPlug(KeyNoteSource::PN_KEY), a->In());
    ug_base::Connect(a->Out(), combiner->In());
    ug_base::Connect(combiner->Out(), after->In());
    engine.root->PreparePolyphony();
    EXPECT_TRUE(Has(a, UGF_POLYPHONIC));
    // Testing both flags at once shows that the unit is not even marked as downstream, unlike the
    // shared sink in the test before.
    EXPECT_FALSE(Has(combiner, UGF_POLYPHONIC | UGF_DOWNSTREAM_MARK));
    EXPECT_FALSE(Has(after, UGF_POLYPHONIC | UGF_DOWNSTREAM_MARK));
}

TEST(Polyphony, VoicesHoldConnectedClonesOfThePolyphonicUnits) {
    WalkRig rig;
    rig.engine.root->m_polyphony = 3;
    rig.engine.Build();
    ug_container& voices = *rig.engine.root;
    ASSERT_EQ(voices.VoiceCount(), 3);
    ug_base* mixer = rig.sink->In()->m_proxy->m_owner;
    // The variable behind the mixer's plug 1 is an input array, which must have grown to one entry
    // for each of the three voices.
    EXPECT_EQ(static_cast<BaseInputArray*>(mixer->GetPlug(1)->m_variable)->Count(), 3);
    // Starts at 1 because voice 0 holds the original units, which are not clones.
    for (int v = 1; v < 3; ++v) {
        SCOPED_TRACE(v);
        const Voice* voice = voices.GetVoice(v);
        // The note source, a, b and the voice's monitor.
        ASSERT_EQ(voice->Units().size(), 4u);
        EXPECT_EQ(CountMonitors(voice), 1u);
        ASSERT_NE(voice->GetNoteSource(), nullptr);
        EXPECT_NE(voice->GetNoteSource(), rig.ns);
        for (ug_base* u : voice->Units()) {
            EXPECT_TRUE(Has(u, UGF_CLONE));
            EXPECT_TRUE(Has(u, UGF_POLYPHONIC));
            // The engine is built but not started, so no clone may be open or asleep yet.
            EXPECT_FALSE(Has(u, UGF_OPEN | UGF_SLEEPING));
            EXPECT_EQ(u->m_voice_list, static_cast<VoiceList*>(&voices));
        }
        // The clone of a: fed by this voice's note source and by the shared lfo.
        ug_base* a_clone = nullptr;
        // Three plugs identify the clone of a, which has two inputs and one output. The clone of b
        // has two plugs, and the note source and the monitor are not Nodes.
        for (ug_base* u : voice->Units())
            if (dynamic_cast<Node*>(u) && u->PlugCount() == 3) a_clone = u;
        ASSERT_NE(a_clone, nullptr);
        EXPECT_EQ(a_clone->m_sort_order, rig.a->m_sort_order);
        ASSERT_EQ(a_clone->GetPlug(0)->m_connections.size(), 1u);
        // A source that is polyphonic is replaced by the clone in the same voice, whereas the lfo
        // below stays the one shared unit.
        EXPECT_EQ(a_clone->GetPlug(0)->m_connections[0]->m_source->m_owner, voice->GetNoteSource());
        ASSERT_EQ(a_clone->GetPlug(1)->m_connections.size(), 1u);
        EXPECT_EQ(a_clone->GetPlug(1)->m_connections[0]->m_source->m_owner, rig.lfo);
    }
    // Clone chain: the original, then the newest clone first.
    ASSERT_NE(rig.a->m_next_clone, nullptr);
    ASSERT_NE(rig.a->m_next_clone->m_next_clone, nullptr);
    EXPECT_EQ(rig.a->m_next_clone->m_next_clone->m_next_clone, nullptr);
    const auto& newest = voices.GetVoice(2)->Units();
    EXPECT_NE(std::find(newest.begin(), newest.end(), rig.a->m_next_clone), newest.end());
}

// A unit's primary is its document module's main unit: voice 0's unit, the
// first of the clone chain, also for a clone made from a clone. A unit
// without a document module is its own primary.
TEST(Polyphony, ClonesOfADocumentModuleHaveItsMainUnitAsPrimary) {
    WalkRig rig;
    rig.engine.root->m_polyphony = 3;
    int module = 0;  // stands for the document module; never read
    rig.a->SetDocumentModule(reinterpret_cast<CUG*>(&module), nullptr);
    rig.engine.Build();
    std::vector<ug_base*> a_units;
    for (ug_base* u = rig.a; u; u = u->m_next_clone) a_units.push_back(u);
    ASSERT_EQ(a_units.size(), 3u);
    // The clones must lead to a itself, even though they come after it in the chain.
    for (ug_base* u : a_units) EXPECT_EQ(u->GetPrimary(), rig.a);
    ASSERT_NE(rig.b->m_next_clone, nullptr);
    // No module was set for b, so its clones do not lead back to it and each is its own primary.
    for (ug_base* u = rig.b; u; u = u->m_next_clone) EXPECT_EQ(u->GetPrimary(), u);

    // Clones the last unit of the chain, which is a clone itself. The result is in no voice, so
    // the test owns it.
    std::unique_ptr<ug_base> again(a_units[2]->Clone());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(a_units[2]->m_next_clone, again.get());
    EXPECT_EQ(again->GetPrimary(), rig.a);
    // Takes the extra clone out of the chain before its owner deletes it, as the chain would
    // otherwise end in a deleted unit.
    a_units[2]->m_next_clone = nullptr;
    for (ug_base* u : a_units) u->SetDocumentModule(nullptr, nullptr);
}

TEST(Polyphony, CloneIsNeitherAsleepNorOpenAndCopiesTheUnitsPlace) {
    ContainerEngine engine;
    auto* unit = engine.Add<Node>(1, 2);
    unit->m_sort_order = 12;
    unit->m_flags |= UGF_SLEEPING | UGF_OPEN | UGF_POLYPHONIC | UGF_SORT_EARLY;
    // This plug is not in the pin list, so the clone must copy the unit's real plugs. That makes 1
    // input, 2 outputs and this one: 4 plugs, with the MIDI plug at index 3.
    unit->AddPlug(new UPlug(unit, DR_OUT, DT_MIDI));
    ug_base* clone = unit->Clone();
    ASSERT_NE(clone, nullptr);
    // Compares the whole flag word: asleep and open are dropped, the other two flags are kept and
    // UGF_CLONE is added. A further flag copied by mistake would fail here too.
    EXPECT_EQ(clone->m_flags, UGF_POLYPHONIC | UGF_SORT_EARLY | UGF_CLONE);
    EXPECT_EQ(clone->m_sort_order, 12);
    EXPECT_EQ(clone->m_voice_list, unit->m_voice_list);
    EXPECT_EQ(clone->m_container, unit->m_container);
    EXPECT_EQ(clone->m_master, unit->m_master);
    ASSERT_EQ(clone->PlugCount(), 4);
    EXPECT_EQ(clone->GetPlug(3)->m_datatype, DT_MIDI);
    EXPECT_EQ(clone->GetPlug(3)->m_direction, DR_OUT);
    // Plug 1 is an audio output. The clone needs a buffer of its own, or both units would write to
    // the same samples.
    EXPECT_NE(clone->GetPlug(1)->GetSampleBlock(), unit->GetPlug(1)->GetSampleBlock());
    EXPECT_NE(clone->GetPlug(1)->GetSampleBlock(), nullptr);
    EXPECT_EQ(unit->m_next_clone, clone);
    // These flags were set by hand on a unit that was not opened, so they are cleared by hand as
    // well.
    unit->m_flags &= ~(UGF_SLEEPING | UGF_OPEN);
    // The clone was not added to a container, so the test has to delete it.
    delete clone;
}

TEST(Polyphony, VoiceNumbering) {
    // p2 -> shared <- p3; shared -> after; a walk stops at UGF_NO_PROPAGATE.
    ContainerEngine engine;
    auto* p2 = engine.Add<Node>(0, 1);
    auto* p3 = engine.Add<Node>(0, 1);
    auto* shared = engine.Add<Node>(2, 1);
    auto* after = engine.Add<Node>(1, 1);
    auto* stop = engine.Add<Node>(1, 0);
    stop->m_flags |= UGF_NO_PROPAGATE;
    ug_base::Connect(p2->Out(), shared->In(0));
    ug_base::Connect(p3->Out(), shared->In(1));
    ug_base::Connect(shared->Out(), after->In());
    ug_base::Connect(after->Out(), stop->In());
    p2->SetVoiceDownstream(2);
    EXPECT_EQ(shared->m_voice_num, 2);
    EXPECT_EQ(after->m_voice_num, 2);
    // The second walk meets units that already have number 2. Two different voices make a unit
    // shared, so shared changes to 0, and after has to follow it.
    p3->SetVoiceDownstream(3);
    EXPECT_EQ(p2->m_voice_num, 2);
    EXPECT_EQ(p3->m_voice_num, 3);
    EXPECT_EQ(shared->m_voice_num, 0) << "reached from voices 2 and 3";
    EXPECT_EQ(after->m_voice_num, 0);
    // The walk did not enter this unit, so it still has -1, the number of a unit that no walk has
    // reached.
    EXPECT_EQ(stop->m_voice_num, -1);

    // Upstream walks skip MIDI sources.
    auto* feed = engine.Add<MidiScript>();
    auto* log = engine.Add<MidiLog>();
    auto* sink = engine.Add<Node>(1, 0);
    ug_base::Connect(feed->GetPlug(0), log->GetPlug(0));
    ug_base::Connect(p2->Out(), sink->In());
    // The starting unit takes the number, but the walk does not go on to the MIDI source that
    // feeds it.
    log->SetVoiceUpstream(5);
    EXPECT_EQ(log->m_voice_num, 5);
    EXPECT_EQ(feed->m_voice_num, -1);
}

// A note source that is not polyphonic: it is not cloned for each voice, and the voices come from
// the numbers given to its groups.
class FixedNoteSource : public KeyNoteSource {
public:
    bool IsPolyphonic() override { return false; }
};

TEST(Polyphony, FixedVoicesTakeTheUnitsOfTheirGroup) {
    ContainerEngine engine;
    auto* ns = engine.Add<FixedNoteSource>();
    auto* lfo = engine.Add<Node>(0, 1);
    auto* g1 = engine.Add<Node>(2, 1);
    auto* g2 = engine.Add<Node>(2, 1);
    auto* out = engine.Add<Node>(2, 0, IOF_NO_POLY);
    ug_base::Connect(ns->GetPlug(KeyNoteSource::PN_KEY), g1->In(0));
    ug_base::Connect(ns->GetPlug(KeyNoteSource::PN_KEY), g2->In(0));
    ug_base::Connect(lfo->Out(), g1->In(1));
    ug_base::Connect(lfo->Out(), g2->In(1));
    ug_base::Connect(g1->Out(), out->In(0));
    ug_base::Connect(g2->Out(), out->In(1));
    // What the drum trigger's voice assignment gives its output groups.
    g1->m_voice_num = 1;
    g2->m_voice_num = 2;
    engine.Build();
    ug_container& voices = *engine.root;
    // The groups use numbers 1 and 2, and voice 0 holds the shared units, which makes three
    // voices. Here the count does not come from m_polyphony.
    ASSERT_EQ(voices.VoiceCount(), 3);
    // Reached from groups 1 and 2, so the lfo is shared and gets 0, by the same rule as in
    // VoiceNumbering.
    EXPECT_EQ(lfo->m_voice_num, 0) << "feeds both groups";
    for (int v = 1; v <= 2; ++v) {
        const Voice* voice = voices.GetVoice(v);
        // Both voices refer to the one original note source, and each has its own number as its
        // key.
        EXPECT_EQ(voice->GetNoteSource(), ns);
        EXPECT_EQ(voice->Key(), v);
        ug_base* group = v == 1 ? static_cast<ug_base*>(g1) : g2;
        EXPECT_NE(std::find(voice->Units().begin(), voice->Units().end(), group), voice->Units().end());
        EXPECT_TRUE(Has(group, UGF_POLYPHONIC));
        EXPECT_EQ(CountMonitors(voice), 1u);
    }
    const auto& v0 = voices.GetVoice(0)->Units();
    // The group has been moved, not copied, so voice 0 must no longer hold it; the shared lfo
    // stays there.
    EXPECT_EQ(std::find(v0.begin(), v0.end(), g1), v0.end());
    EXPECT_NE(std::find(v0.begin(), v0.end(), lfo), v0.end());
}

TEST(Polyphony, VoicesAreSummedIntoTheSharedUnitAndQuietOnesSleep) {
    ContainerEngine engine(64);
    engine.root->m_polyphony = 4;
    auto* feed = engine.Add<MidiScript>();
    auto* ns = engine.Add<KeyNoteSource>();
    auto* relay = engine.Add<Relay>();
    auto* probe = engine.Add<Probe>();
    ug_base::Connect(feed->GetPlug(0), ns->GetPlug(KeyNoteSource::PN_MIDI_IN));
    ug_base::Connect(ns->GetPlug(KeyNoteSource::PN_KEY), relay->GetPlug(Relay::PN_IN));
    ug_base::Connect(relay->GetPlug(Relay::PN_OUT), probe->GetPlug(Probe::PN_IN));
    // Times are in samples. The notes start at 10 and 20 and overlap until the note-off for key 60
    // at 100, which falls in the second block of 64.
    feed->Send(10, MidiWord(0x90, 60, 100));
    feed->Send(20, MidiWord(0x90, 64, 100));
    feed->Send(100, MidiWord(0x80, 60, 0));
    engine.Build();
    ASSERT_EQ(engine.root->VoiceCount(), 4);
    engine.Start();
    engine.Run(64);
    engine.Run(64);
    ASSERT_EQ(probe->m_samples.size(), 128u);
    for (uint32_t t = 0; t < 128; ++t) {
        // Each voice puts out key / 1000, so key 60 gives 0.060 and both notes together give
        // 0.124. From sample 100 on just key 64 is left with 0.064. Each change has to fall on the
        // exact sample of its event.
        const float expected = t < 10 ? 0.0f : t < 20 ? 0.060f : t < 100 ? 0.060f + 0.064f : 0.064f;
        ASSERT_FLOAT_EQ(probe->m_samples[t], expected) << "at " << t;
    }
    ug_container& voices = *engine.root;
    auto source_of = [&](int v) { return static_cast<KeyNoteSource*>(voices.GetVoice(v)->GetNoteSource()); };
    ASSERT_EQ(source_of(0)->m_notes.size(), 2u);
    EXPECT_EQ(source_of(0)->m_notes[0], (KeyNoteSource::note{'n', 10, 0, 60, 100}));
    EXPECT_EQ(source_of(0)->m_notes[1], (KeyNoteSource::note{'f', 100, 0, 60, 0}));
    // The first note took voice 0 and the second took voice 3: among voices that are equally free,
    // the higher index is chosen.
    ASSERT_EQ(source_of(3)->m_notes.size(), 1u);
    EXPECT_EQ(source_of(3)->m_notes[0], (KeyNoteSource::note{'n', 20, 0, 64, 100}));

    // Released, silent for more than a sub-block and 30 samples: asleep;
    // voices that never played sleep as well; the sounding one does not.
    for (int i = 0; i < 4; ++i) engine.Run(64);
    EXPECT_TRUE(voices.GetVoice(0)->IsAsleep());
    EXPECT_TRUE(voices.GetVoice(1)->IsAsleep());
    EXPECT_TRUE(voices.GetVoice(2)->IsAsleep());
    EXPECT_FALSE(voices.GetVoice(3)->IsAsleep());
    // The relay the test added is voice 0's own unit, so it sleeps with that voice.
    EXPECT_TRUE(relay->IsSleeping());
    EXPECT_FALSE(source_of(0)->IsSleeping()) << "the note source stays awake";
    // A new note wakes its voice (voice 0 and 1 count as released at time 0
    // now; the higher index wins).
    const size_t before = probe->m_samples.size();
    // The probe has one sample for each clock tick, so its size is the current time: the note is
    // due at 384 + 5 = 389, inside the next block.
    feed->Send(static_cast<uint32_t>(before) + 5, MidiWord(0x90, 67, 90));
    engine.Run(64);
    EXPECT_FALSE(voices.GetVoice(2)->IsAsleep());
    // Key 64 still sounds in voice 3, so the new key 67 adds to it: 0.064 + 0.067 = 0.131.
    EXPECT_FLOAT_EQ(probe->m_samples.back(), 0.064f + 0.067f);
}

TEST(Polyphony, ASecondNoteSourceInOneContainerStopsTheEngine) {
    ContainerEngine engine;
    engine.Add<KeyNoteSource>();
    EXPECT_FALSE(engine.master.IsStopping());
    // Adding the second note source is enough to stop the engine; no Build or Start is needed for
    // the check.
    engine.Add<KeyNoteSource>();
    EXPECT_TRUE(engine.master.IsStopping());
    // Idle has to run before the list of shown messages is read.
    engine.app.Idle();
    const auto shown = engine.app.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              "KeyNoteSource : You have several 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' modules together. "
              "Put each in it's own container.");
    // The refusal outlasts the start of the sound.
    engine.Build();
    engine.Start();
    EXPECT_TRUE(engine.master.IsStopping());
}

}  // namespace
}  // namespace kv::test
