// The multistage envelope: shape texts compiled into segment tables, the
// tables' hand-over between the GUI and audio threads, and the unit driven
// through the master in the envelope rig, with tables changing while a note
// sounds.
#include "modules/envelopes/ug_envelope_ms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/voices/ug_midi_to_cv.h"
#include "engine/voices/voice_list.h"
#include "modules/envelopes/ctl_env_edit.h"
#include "tests/modules/controls/controls_fixture.h"
#include "tests/modules/envelopes/envelope_rig.h"

namespace kv {
namespace {

using test::Corner;
using test::Corners;
using test::EnvelopeRig;
using test::ScriptedSource;

// Times in the unit tests are sample counts at this rate, so a gate falling at 30000 falls after
// 0.625 s.
constexpr double kMsRate = 48000.0;

// One expected segment: the level it heads for, its slope as an unsigned level change per second,
// and its kind. In the tables below kind 1 marks the sustain segment and kind 2 an end; the others
// are 0.
struct Record {
    float level;
    float rate;
    int kind;
};

// The size check must be an ASSERT: it leaves this helper before the loop could index past the
// shorter list. The calling test still goes on to its next case.
void ExpectRecords(const std::vector<ug_env_seg>& got, const std::vector<Record>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(got[i].level, expected[i].level);
        // The tolerance is relative above 1 and absolute below it: a rate of 5000 may be off by
        // 0.5, a rate of 0.4 by 0.0001.
        EXPECT_NEAR(got[i].rate, expected[i].rate, 1e-4f * std::max(1.0f, expected[i].rate));
        EXPECT_EQ(got[i].kind, expected[i].kind);
    }
}

std::vector<ug_env_seg> CompileText(const std::string& text) {
    return Ctl_Env_Edit::Compile(Ctl_Env_Edit::ParseShape(text));
}

TEST(MultistageShape, ShapeTextsCompileToSegmentTables) {
    struct Case {
        const char* text;
        std::vector<Record> records;
    };
    // Each node gives one segment whose rate is the level change from the node before, divided by
    // the time between them, starting from level 0 at time 0. The default shape's second node goes
    // from 1.0 to 0.8 in 0.3 s, hence 0.6667. The last node is an end, and one more end record
    // toward 0 at rate 10 follows it, so a table has one record more than the shape has nodes.
    const Case cases[] = {
        {Ctl_Env_Edit::kDefaultShape, {{1.0f, 10.0f, 0}, {0.8f, 0.6667f, 1}, {0.0f, 1.3333f, 2}, {0.0f, 10.0f, 2}}},
        // Two nodes at one time: the rate is |level change| / 0.0001.
        {"(0.5,0.2)(0.5,0.7)", {{0.2f, 0.4f, 0}, {0.7f, 5000.0f, 2}, {0.0f, 10.0f, 2}}},
        // A sustain on the last node: still the end.
        {"(0.1,0.5)S(0.2,0.0)", {{0.5f, 5.0f, 0}, {0.0f, 5.0f, 2}, {0.0f, 10.0f, 2}}},
        {"", {{0.0f, 10.0f, 2}}},
        {")(0.1,0.5)", {{0.0f, 10.0f, 2}}},
        // Beyond the editor's limits: levels -1..1, times 0..999.
        {"(-3,7)(2000,-1e300)", {{1.0f, 1e4f, 0}, {-1.0f, 2.0f / 999.0f, 2}, {0.0f, 10.0f, 2}}},
        {"(0.1)(x,y)(0.3,", {{0.0f, 0.0f, 0}, {0.0f, 0.0f, 2}, {0.0f, 10.0f, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ExpectRecords(CompileText(c.text), c.records);
    }
    const Ctl_Env_Edit::Shape shape = Ctl_Env_Edit::ParseShape(Ctl_Env_Edit::kDefaultShape);
    // The S stands before the node it marks, and nodes count from 0, so this is the node at 0.4 s.
    EXPECT_EQ(shape.sustain, 1);
    EXPECT_EQ(Ctl_Env_Edit::ShapeText(shape), "(0.100000,1.000000)S(0.400000,0.800000)(1.000000,0.000000)");
    EXPECT_EQ(Ctl_Env_Edit::ParseShape(Ctl_Env_Edit::ShapeText(shape)).nodes, shape.nodes);

    std::string many;
    // Nodes past the limit are dropped while the ones before them are kept.
    for (int i = 0; i < Ctl_Env_Edit::kMaxNodes + 50; ++i) many += "(0.1,0.1)";
    EXPECT_EQ(Ctl_Env_Edit::ParseShape(many).nodes.size(), static_cast<size_t>(Ctl_Env_Edit::kMaxNodes));
}

// Taking a table raises its use count, and that alone keeps an old table alive while newer ones
// are published and pruned.
TEST(MultistageShape, TablesNoUnitHoldsAreFreedAndTheTwoNewestKept) {
    Ctl_Env_Edit doc;
    doc.PublishTable();
    const ug_env_seg_pointer* held = doc.TakeNewestTable();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->use_count.load(), 1);
    for (int i = 0; i < 6; ++i) doc.PublishTable();
    // The held one, the two newest before the last publication and the last.
    EXPECT_EQ(doc.TableCount(), 4u);
    Ctl_Env_Edit::ReleaseTable(held);
    doc.PublishTable();
    // With the count back at 0 the old table goes too, leaving the new one and the two published
    // before it.
    EXPECT_EQ(doc.TableCount(), 3u);
}

TEST(MultistageShape, TablesAreTakenWhileTheGuiPublishesAndPrunes) {
    Ctl_Env_Edit doc;
    // One table has to exist before the thread starts, because the loop counts a null result as
    // bad.
    doc.PublishTable();
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    // Plays the audio thread's part: it takes the newest table, drops the previous one and reads
    // the new one while the main thread keeps publishing.
    std::thread audio([&] {
        const ug_env_seg_pointer* held = nullptr;
        while (!stop.load()) {
            const ug_env_seg_pointer* next = doc.TakeNewestTable();
            Ctl_Env_Edit::ReleaseTable(held);
            held = next;
            // The shape never changes here, so each table must have three nodes plus the closing
            // end record. A table freed or half written while held could show up as another count
            // or kind. Failures are counted and checked after the join.
            if (!held || held->count != 4 || held->records[3].kind != ug_env_seg::KIND_END) bad.fetch_add(1);
        }
        Ctl_Env_Edit::ReleaseTable(held);
    });
    for (int i = 0; i < 2000; ++i) doc.PublishTable();
    stop.store(true);
    // The thread uses the document and both atomics by reference, so it has to finish before they
    // go out of scope.
    audio.join();
    EXPECT_EQ(bad.load(), 0);
}

// The unit in the envelope rig, reading its tables from a document object.
struct MsRig {
    // The first table is published before the unit is given the document, so there is one to take
    // when the rig starts.
    explicit MsRig(const std::string& shape = Ctl_Env_Edit::kDefaultShape) {
        SetShape(shape);
        rig.env->SetDocumentModule(&doc, nullptr);
    }
    // What an edit does: the text stored, the nodes read, the table
    // published (the unit is told separately).
    void SetShape(const std::string& shape) {
        doc.StorePatchText(0, shape);
        doc.OnValueChanged(false);
        doc.PublishTable();
    }
    // Runs up to just before the given time, then edits and notifies. The unit changes over at a
    // following block, not on the exact sample, so tests search for the change. The time must be
    // at least 1, as 0 would wrap around.
    void EditAt(uint32_t time, const std::string& shape) {
        rig.RunTo(time - 1);
        SetShape(shape);
        rig.env->SendUiNotify(Ctl_Env_Edit::kCodeSegmentsChanged, 0);
    }
    std::vector<Corner> CornersOf() const { return Corners(rig.recorder->m_samples); }

    // Declared before the rig so that it is destroyed after it: the unit may hold one of its
    // tables until then.
    Ctl_Env_Edit doc;
    EnvelopeRig<ug_envelope_ms> rig;
};

// A change of 0.2 at 0.2 / 0.3 per second takes 0.3 s, which is 14400 samples.
double SamplesFor(double level_change, double rate_per_second) { return level_change / rate_per_second * kMsRate; }

TEST(MultistageEnvelope, PlaysTheDrawnLevelsAndSlopesThenReleasesFromTheHold) {
    MsRig m;
    ScriptedSource* gate = m.rig.Drive(ug_envelope_ms::PN_GATE, 0.5f);
    gate->SetAt(30000, 0.0f);
    m.rig.Start();
    m.rig.RunTo(70000);

    const std::vector<Corner> c = m.CornersOf();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].value, 1.0f);
    // Sample 0 already contains the first step, so 4800 steps reach the top on sample 4799; hence
    // the + 1.
    EXPECT_NEAR(c[0].time + 1.0, SamplesFor(1.0, 10.0), 1.0);
    EXPECT_EQ(c[1].value, 0.8f);
    EXPECT_NEAR(c[1].time - c[0].time, SamplesFor(0.2, 0.2 / 0.3), 1.0);
    EXPECT_EQ(m.rig.Out(29999), 0.8f);  // the hold
    EXPECT_EQ(c[2].value, 0.0f);
    // The release covers 0.8 in 0.6 s, 28800 samples counted from the last held one, and so ends
    // near 58799.
    EXPECT_NEAR(c[2].time - 29999.0, SamplesFor(0.8, 0.8 / 0.6), 2.0);
    EXPECT_EQ(m.rig.Out(69999), 0.0f);
    EXPECT_FALSE(m.rig.Listed());
}

// The gate stays up throughout. The envelope stops at the last node's 0.5 and does not go on to
// the closing record's level 0.
TEST(MultistageEnvelope, AShapeWithoutSustainRunsThroughAndRestsAtItsEnd) {
    MsRig m("(0.1,1.0)(0.2,0.5)");
    m.rig.Drive(ug_envelope_ms::PN_GATE, 0.5f);
    m.rig.Start();
    m.rig.RunTo(20000);
    const std::vector<Corner> c = m.CornersOf();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].value, 1.0f);
    EXPECT_EQ(c[1].value, 0.5f);
    EXPECT_NEAR(c[1].time - c[0].time, SamplesFor(0.5, 5.0), 1.0);
    EXPECT_EQ(m.rig.Out(19999), 0.5f);
}

// The sustain segment is skipped, and the fall starts from the level reached, not from the hold
// level. From 0.5 at 0.8 / 0.6 per second it takes about 18000 samples, reaching zero near 20400.
TEST(MultistageEnvelope, AFallingGateOutsideTheHoldJumpsToTheEndSegment) {
    MsRig m;
    ScriptedSource* gate = m.rig.Drive(ug_envelope_ms::PN_GATE, 0.5f);
    gate->SetAt(2400, 0.0f);  // half-way up the first segment
    m.rig.Start();
    m.rig.RunTo(30000);
    const float top = m.rig.Out(2399);
    EXPECT_NEAR(top, 0.5f, 0.001f);
    EXPECT_LT(m.rig.Out(2400), top);
    const int64_t zero = m.rig.FirstAt(0.0f, 2400);
    ASSERT_GE(zero, 0);
    EXPECT_NEAR(static_cast<double>(zero - 2399), SamplesFor(top, 0.8 / 0.6), 2.0);
}

TEST(MultistageEnvelope, ARetriggerFadesToZeroIn14Samples) {
    MsRig m;
    ug_midi_to_cv* notes = m.rig.engine.Add<ug_midi_to_cv>();
    notes->m_sort_order = test::kSourceOrder - 10;
    VoiceList voices;
    // The envelope receives the retrigger through its voice's note source, so it needs both the
    // list and its voice number.
    voices.GetVoice(0)->m_note_source = notes;
    m.rig.env->m_voice_list = &voices;
    m.rig.env->m_voice_num = 0;
    m.rig.Drive(ug_envelope_ms::PN_GATE, 0.5f);
    notes->AddEvent(notes->NewEvent(25000, UET_NOTE_RETRIGGER, 0, 60, 64));
    m.rig.Start();
    m.rig.RunTo(26000);
    EXPECT_EQ(m.rig.Out(24999), 0.8f);
    EXPECT_GT(m.rig.Out(25012), 0.0f);
    // Samples 25000 to 25013 are the 14 of the fade; the one before the last is still above zero.
    EXPECT_EQ(m.rig.Out(25013), 0.0f);
    EXPECT_EQ(m.rig.FirstAt(0.0f, 25000), 25013);
}

TEST(MultistageEnvelope, OverallLevelChangesAHoldAtOnce) {
    MsRig m;
    m.rig.Drive(ug_envelope_ms::PN_GATE, 0.5f);
    ScriptedSource* overall = m.rig.Drive(ug_envelope_ms::PN_OVERALL_LEVEL, 1.0f);
    overall->SetAt(25000, 0.5f);
    m.rig.Start();
    m.rig.RunTo(26000);
    EXPECT_EQ(m.rig.Out(24999), 0.8f);
    // The overall level scales the output directly, 0.8 x 0.5, with no slope between the two
    // values.
    EXPECT_EQ(m.rig.Out(25000), 0.4f);
    EXPECT_EQ(m.rig.Out(25999), 0.4f);
}

TEST(MultistageEnvelope, ANewTableMovesTheHoldAtItsSegmentsSlope) {
    MsRig m;
    m.rig.Drive(ug_envelope_ms::PN_GATE, 0.5f);
    m.rig.Start();
    m.EditAt(25000, "(0.1,1.0)S(0.4,0.9)(1.0,0.0)");  // hold 0.8 -> 0.9, rate 0.1 / 0.3 s
    m.rig.RunTo(60000);
    EXPECT_EQ(m.rig.Out(24999), 0.8f);
    // Finds the first sample that has left the old hold, since the block in which the unit takes
    // the table is not fixed here.
    uint32_t start = 25000;
    while (start < 60000 && m.rig.Out(start) == 0.8f) ++start;
    ASSERT_LT(start, 26000u);  // at the next block
    const int64_t top = m.rig.FirstAt(0.9f, start);
    ASSERT_GE(top, 0);
    // That first sample already contains a step, hence the + 1. The move of 0.1 takes 0.3 s, about
    // 14400 samples.
    EXPECT_NEAR(static_cast<double>(top - start + 1), SamplesFor(0.1, 0.1 / 0.3), 2.0);
    EXPECT_EQ(m.rig.Out(59999), 0.9f);
}

// At 12000 the envelope is half-way through the third segment, near 0.55. The new table's closing
// record has that same index, yet the unit must go back to the last node's segment, which is the
// real end.
TEST(MultistageEnvelope, ATableShorterThanTheCurrentSegmentMovesToItsNewEnd) {
    MsRig m("(0.1,1.0)(0.2,0.2)(0.3,0.9)S(0.4,0.3)(1.0,0.0)");
    m.rig.Drive(ug_envelope_ms::PN_GATE, 0.5f);
    m.rig.Start();
    // At 12000 the envelope rises in segment 2 (0.2 -> 0.9).
    m.EditAt(12000, "(0.1,0.5)(0.2,0.25)");
    m.rig.RunTo(40000);
    const float at_edit = m.rig.Out(11999);
    EXPECT_GT(at_edit, 0.2f);
    EXPECT_LT(at_edit, 0.9f);
    // The new end segment: toward 0.25 at 2.5 per second, then rest there.
    const int64_t end = m.rig.FirstAt(0.25f, 12000);
    ASSERT_GE(end, 0);
    // From about 0.55 down to 0.25 at 2.5 per second is 0.12 s, some 5760 samples.
    EXPECT_NEAR(static_cast<double>(end - 11999), SamplesFor(at_edit - 0.25, 2.5), 2.0);
    EXPECT_EQ(m.rig.Out(39999), 0.25f);
}

// The control types are set up once for the whole suite, and the module database is released after
// its last test.
class MultistageDocument : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_types = test::AttachControlTypes("/tmp/kv-multistage-test/");
        s_type = FindBuiltInType("Multistage Env");
    }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    static test::ControlTypes s_types;
    static Module_Info* s_type;
};

test::ControlTypes MultistageDocument::s_types;
Module_Info* MultistageDocument::s_type = nullptr;

TEST_F(MultistageDocument, AProgramChangeReadsTheShapeButTheRunningEnvelopeKeepsItsTable) {
    test::EngineControlDocument d(s_types);
    auto* env = d.root->AddChild(static_cast<Ctl_Env_Edit*>(s_type->CreateDocObject()));
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->GetPatchText(-1), Ctl_Env_Edit::kDefaultShape);
    // Stored for a program that is not current yet, so the unit starts on the default shape.
    env->StorePatchText(1, "(0.2,0.5)");
    d.Start();
    auto* unit = dynamic_cast<ug_envelope_ms*>(env->GetUnit());
    ASSERT_NE(unit, nullptr);
    d.RunTo(256);
    const ug_env_seg_pointer* held = unit->HeldTable();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->count, 4);
    // The unit is the only holder, which lets the last count check below show that it let go.
    EXPECT_EQ(held->use_count.load(), 1);

    d.root->SetCurrentProgram(1);
    d.RunTo(512);
    // The document has read the new program's single node, while the unit still holds the very
    // same table.
    EXPECT_EQ(env->GetShape().nodes.size(), 1u);
    EXPECT_EQ(unit->HeldTable(), held);

    // An edit sends the new shape.
    env->SetPatchText(-1, "(0.2,0.5)(0.3,0.1)");
    d.RunTo(768);
    ASSERT_NE(unit->HeldTable(), held);
    EXPECT_EQ(unit->HeldTable()->count, 3);
    // The pointer is read before another publication could prune the table it points to.
    EXPECT_EQ(held->use_count.load(), 0);

    // An empty program gets the default shape when it becomes current.
    env->StorePatchText(2, "");
    d.root->SetCurrentProgram(2);
    EXPECT_EQ(env->GetPatchText(2), Ctl_Env_Edit::kDefaultShape);
}

}  // namespace
}  // namespace kv
