// Wiring document plugs: the connection rules and their refusals, spares of
// auto-duplicating pins, IO pairing across a container boundary, renaming,
// the choice-source walk and wire removal.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/messages/message_sink.h"
#include "tests/document/modules/module_fixture.h"

namespace kv {
namespace {

using test::PlugOf;
using test::PlugNames;
using test::TestContainer;
using test::TestPatch;

// The module database is attached once before the first test and released after the last, so the
// tests share its types through s_types. Patches are not shared: a test builds its own TestPatch,
// so wires and modules left by one test cannot reach the next.
class PlugWiring : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachTestDatabase("/tmp/kv-plug-wiring-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // Static because SetUpTestSuite is static and fills it before any fixture object exists.
    static test::TestTypes s_types;
};

test::TestTypes PlugWiring::s_types;

// One row per rule: a tiny patch, the two plugs handed to ConnectTo (a, b)
// and the message the user sees ("" for none).
TEST_F(PlugWiring, RefusalsShowTheirTextAndChangeNothing) {
    // Each row carries a builder instead of ready plugs, because the plugs live in a patch that is
    // made afresh for that row. The pointers it answers are good only as long as that patch.
    struct Case {
        const char* rule;
        // Builds the patch and answers (a, b).
        std::function<std::pair<CPlug2*, CPlug2*>(TestPatch&)> make;
        const char* message;  // nullptr: refused silently
    };
    // Every call adds another module. Two calls of source(p) in one row therefore give plugs of
    // two different modules, and a row that needs two plugs of one module must keep the pointer,
    // as the wired rows do.
    const auto source = [](TestPatch& p) { return p.Add(s_types.source); };
    const auto sink = [](TestPatch& p) { return p.Add(s_types.sink); };
    const Case cases[] = {
        {"the same plug",
         [&](TestPatch& p) {
             // A plug also has the same direction as itself, so the silent refusal expected here
             // shows that the test for identity comes before the direction rule and its message.
             CPlug2* plug = PlugOf(sink(p), "Audio In");
             return std::pair{plug, plug};
         },
         nullptr},
        {"two outputs",
         [&](TestPatch& p) { return std::pair{PlugOf(source(p), "Audio Out"), PlugOf(source(p), "Double Out")}; },
         kMsgSameDirection},
        {"two inputs",
         [&](TestPatch& p) { return std::pair{PlugOf(sink(p), "Audio In"), PlugOf(sink(p), "Audio In")}; },
         kMsgSameDirection},
        {"two unpaired IO plugs",
         [&](TestPatch& p) {
             // One spare belongs to a container, the other to an IO module added directly to the
             // root, so the two are not faces of the same container. With neither wired, nothing
             // settles which end would be the output.
             TestContainer* box = p.AddContainer(s_types);
             return std::pair{box->GetPlug(0), PlugOf(p.Add(s_types.io), "Spare")};
         },
         kMsgSameDirection},
        {"different datatypes",
         [&](TestPatch& p) { return std::pair{PlugOf(source(p), "Audio Out"), PlugOf(sink(p), "Double In")}; },
         kMsgDifferentTypes},
        {"a wired double input (as a)",
         [&](TestPatch& p) {
             CUG* in = sink(p);
             // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this
             // lambda has to return a pair.
             EXPECT_NE(PlugOf(source(p), "Double Out")->ConnectTo(PlugOf(in, "Double In")), nullptr);
             // The second wire comes from a new source module. Using the first source again would
             // make this the case of two plugs that are connected already, which has another
             // message.
             return std::pair{PlugOf(in, "Double In"), PlugOf(source(p), "Double Out")};
         },
         kMsgOneInputOnly},
        {"a wired list input (as b)",
         [&](TestPatch& p) {
             // The mirror of the row above, with a list input and with the wired input as the
             // argument of ConnectTo. Together the two rows show that the limit of one wire holds
             // from either side.
             CUG* in = sink(p);
             EXPECT_NE(PlugOf(source(p), "List Out")->ConnectTo(PlugOf(in, "List In")), nullptr);
             return std::pair{PlugOf(source(p), "List Out"), PlugOf(in, "List In")};
         },
         kMsgOneInputOnly},
        {"a wired list output whose input has other choices (b)",
         [&](TestPatch& p) {
             // Wiring "List Out" to "List In" gives the output the choices of that input. "Other
             // List In" has different ones, so the output can no longer drive it, although a list
             // output may otherwise have several wires.
             CUG* out = source(p);
             EXPECT_NE(PlugOf(out, "List Out")->ConnectTo(PlugOf(sink(p), "List In")), nullptr);
             return std::pair{PlugOf(sink(p), "Other List In"), PlugOf(out, "List Out")};
         },
         kMsgListIncompatible},
        {"a wired list output whose input has other choices (a)",
         [&](TestPatch& p) {
             // The same patch as the row before with a and b exchanged. The refusal is the same
             // but the text is not: it depends on whether ConnectTo is called on the input or on
             // the output, so both orders need a row.
             CUG* out = source(p);
             EXPECT_NE(PlugOf(out, "List Out")->ConnectTo(PlugOf(sink(p), "List In")), nullptr);
             return std::pair{PlugOf(out, "List Out"), PlugOf(sink(p), "Other List In")};
         },
         kMsgWrongListbox},
        {"wired already",
         [&](TestPatch& p) {
             // Audio plugs are used because an audio input takes many wires. With a double or list
             // input the limit of one wire would also apply and the row could not tell the two
             // rules apart.
             CPlug2* out = PlugOf(source(p), "Audio Out");
             CPlug2* in = PlugOf(sink(p), "Audio In");
             EXPECT_NE(out->ConnectTo(in), nullptr);
             // The first wire was made with out->ConnectTo(in) and the second try runs the other
             // way round, so the existing wire has to be found whichever end asks.
             return std::pair{in, out};
         },
         kMsgAlreadyConnected},
        {"a plug whose pin the type lacks",
         [&](TestPatch& p) {
             CUG* in = sink(p);
             // The module type has no pin 77, so this plug has no pin description to take a
             // direction or datatype from. ConnectTo has to refuse it without a message, even
             // though the other plug is an ordinary output.
             auto* stray = new CPlug2(in, 77);
             in->AddPlug(stray);
             return std::pair{PlugOf(source(p), "Audio Out"), static_cast<CPlug2*>(stray)};
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // A new patch for each row keeps the wires and modules of one rule from affecting the
        // counts of the next.
        TestPatch patch(s_types);
        // Sound is marked as running so that a refused connection which still stopped and
        // restarted it would show up in m_calls. With sound stopped no calls are logged even for a
        // good wire, and the check below would prove nothing.
        patch.doc.app.m_running = true;
        auto [a, b] = c.make(patch);
        // Both pointers are followed from here on. A failure ends the whole test, so the rows
        // after it do not run.
        ASSERT_TRUE(a && b);
        // The counts are taken after make, because several rows add modules and wires of their own
        // while they set up the refusal.
        const int wires = patch.root.CountWires();
        const int children = static_cast<int>(patch.root.m_children.size());
        const std::size_t a_wires = a->GetWires().size();
        const std::size_t b_wires = b->GetWires().size();
        const int a_plugs = a->GetOwner()->PlugCount();
        const int b_plugs = b->GetOwner()->PlugCount();
        // A wire made during the setup has logged its own "stop" and "start", which would look
        // like calls from the refused connection. The count of modifications is remembered instead
        // of cleared and compared at the end.
        patch.doc.app.m_calls.clear();
        const int modified = patch.doc.document.m_modified_calls;

        // Made only now, so that the messages it holds come from the one ConnectTo under test and
        // not from the setup.
        platform::MessageRecorder messages;
        EXPECT_EQ(a->ConnectTo(b), nullptr);
        if (c.message) {
            // ASSERT, since the lines below read the first message and must not run on an empty
            // list.
            ASSERT_EQ(messages.Messages().size(), 1u);
            EXPECT_EQ(messages.Messages()[0].text, c.message);
            EXPECT_EQ(messages.Messages()[0].buttons, platform::MsgButtons::Ok);
        } else {
            EXPECT_TRUE(messages.Messages().empty());
        }
        // From here on the state is compared with the one before the call. The plug counts matter
        // as much as the wires: a refusal that came too late could already have grown a spare on
        // an auto-duplicating or IO plug.
        EXPECT_EQ(patch.root.CountWires(), wires);
        EXPECT_EQ(static_cast<int>(patch.root.m_children.size()), children);
        EXPECT_EQ(a->GetWires().size(), a_wires);
        EXPECT_EQ(b->GetWires().size(), b_wires);
        EXPECT_EQ(a->GetOwner()->PlugCount(), a_plugs);
        EXPECT_EQ(b->GetOwner()->PlugCount(), b_plugs);
        EXPECT_TRUE(patch.doc.app.m_calls.empty());
        EXPECT_EQ(patch.doc.document.m_modified_calls, modified);
    }
}

// The texts as the user sees them, typos and the missing parenthesis kept.
TEST_F(PlugWiring, RefusalTextsAreKeptAsTheyStand) {
    // The table above compares messages with these same constants, so it would still pass if a
    // text were edited. Comparing with literals here makes a change of wording fail.
    EXPECT_STREQ(kMsgSameDirection, "Can't connect same direction plugs (plugs on the left = Inputs, right = Outputs");
    EXPECT_STREQ(kMsgDifferentTypes, "Can't connect different plug types (eg you can't connect a voltage p_to a filename)");
    EXPECT_STREQ(kMsgOneInputOnly, "This type of plug only accepts only one input");
    EXPECT_STREQ(kMsgListIncompatible, "The choices in this listbox are not compatible with that plug");
    EXPECT_STREQ(kMsgWrongListbox, "This is the wrong type of listbox");
    EXPECT_STREQ(kMsgAlreadyConnected, "These two plugs are already connected");
}

// ConnectTo is called on the input, yet the wire must run from the output to the input. The order
// of the call decides nothing about the signal's direction.
TEST_F(PlugWiring, AWireIsMadeFromOutputToInputAroundASoundRestart) {
    TestPatch patch(s_types);
    CUG* out = patch.Add(s_types.source);
    CUG* in = patch.Add(s_types.sink);
    patch.doc.app.m_running = true;
    platform::MessageRecorder messages;

    CLine2* wire = PlugOf(in, "Audio In")->ConnectTo(PlugOf(out, "Audio Out"));
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(wire->GetFrom(), PlugOf(out, "Audio Out"));
    EXPECT_EQ(wire->GetTo(), PlugOf(in, "Audio In"));
    EXPECT_EQ(wire->GetContainerOb(), &patch.root);
    EXPECT_EQ(wire->GetName(), "Line");
    EXPECT_EQ(wire->GetType(), FindBuiltInType("Line"));
    // Comparing the whole vector checks the order and the number at once: sound is stopped once
    // before the patch changes and started once after it.
    EXPECT_EQ(patch.doc.app.m_calls, (std::vector<std::string>{"stop", "start"}));
    // A lower bound, because the test only asks that the document is marked as modified, not how
    // many steps of the wiring do so.
    EXPECT_GE(patch.doc.document.m_modified_calls, 1);
    EXPECT_TRUE(messages.Messages().empty());

    // Stopped sound stays stopped.
    patch.doc.app.m_running = false;
    // Drops the "stop" and "start" of the first wire, so the empty list expected below speaks for
    // the second wire alone.
    patch.doc.app.m_calls.clear();
    EXPECT_NE(PlugOf(out, "Double Out")->ConnectTo(PlugOf(in, "Double In")), nullptr);
    EXPECT_TRUE(patch.doc.app.m_calls.empty());
}

// Audio and MIDI inputs add up any number of sources.
TEST_F(PlugWiring, AudioAndMidiInputsTakeManyWires) {
    TestPatch patch(s_types);
    CUG* in = patch.Add(s_types.sink);
    platform::MessageRecorder messages;
    // The word serves as a prefix for both plug names, so the first round wires "Audio Out" to
    // "Audio In" and the second "MIDI Out" to "MIDI In", on the same sink.
    for (const char* pair : {"Audio", "MIDI"}) {
        SCOPED_TRACE(pair);
        const std::string out_name = std::string(pair) + " Out";
        const std::string in_name = std::string(pair) + " In";
        EXPECT_NE(PlugOf(patch.Add(s_types.source), out_name)->ConnectTo(PlugOf(in, in_name)), nullptr);
        // Again from a new source module, since a second wire between the same two plugs would be
        // refused as connected already.
        EXPECT_NE(PlugOf(patch.Add(s_types.source), out_name)->ConnectTo(PlugOf(in, in_name)), nullptr);
        EXPECT_EQ(PlugOf(in, in_name)->GetWires().size(), 2u);
    }
    EXPECT_TRUE(messages.Messages().empty());
}

// A list output takes the choices of the input it drives; a second input
// with the same choices is accepted.
TEST_F(PlugWiring, AListOutputShowsTheChoicesOfTheInputItDrives) {
    TestPatch patch(s_types);
    CUG* out = patch.Add(s_types.source);
    CPlug2* list_out = PlugOf(out, "List Out");
    // An unwired list output has no choices of its own. That is what lets it take those of any
    // list input as its first wire.
    EXPECT_EQ(list_out->GetEnumList(), "");
    ASSERT_NE(list_out->ConnectTo(PlugOf(patch.Add(s_types.sink), "List In")), nullptr);
    EXPECT_EQ(list_out->GetEnumList(), "a,b,c");
    // The limits are positions in the list: "a,b,c" has three entries, so they run from 0 to 2.
    EXPECT_EQ(list_out->GetChoiceMinimum(), 0);
    EXPECT_EQ(list_out->GetChoiceMaximum(), 2);
    platform::MessageRecorder messages;
    EXPECT_NE(list_out->ConnectTo(PlugOf(patch.Add(s_types.sink), "List In")), nullptr);
    EXPECT_TRUE(messages.Messages().empty());
}

// The value is taken over once, with the first wire. Later wires leave it alone, so adding a
// listener to an output cannot change what the output already sends.
TEST_F(PlugWiring, AValueOutputTakesTheValueOfItsFirstInput) {
    TestPatch patch(s_types);
    CUG* out = patch.Add(s_types.source);
    CPlug2* value_out = PlugOf(out, "Value Out");
    // The output starts with its own value "7", so the later "4.25" can only have come from the
    // input.
    EXPECT_EQ(value_out->GetValueText(), "7");
    EXPECT_TRUE(value_out->IsEditable());
    // Being an output does not decide whether a plug can be edited: "Value Out" can be and "Double
    // Out" cannot, though both belong to the same module.
    EXPECT_FALSE(PlugOf(out, "Double Out")->IsEditable());
    CUG* first = patch.Add(s_types.sink);
    // Set before the wire is made, because the output reads the value of the input at that moment.
    PlugOf(first, "Double In")->SetValueText("4.25");
    ASSERT_NE(value_out->ConnectTo(PlugOf(first, "Double In")), nullptr);
    EXPECT_EQ(value_out->GetValueText(), "4.25");
    // Nothing sets the input of this second sink. If its wire copied a value too, the output would
    // now show that input's default and not 4.25.
    ASSERT_NE(value_out->ConnectTo(PlugOf(patch.Add(s_types.sink), "Double In")), nullptr);
    EXPECT_EQ(value_out->GetValueText(), "4.25");
}

// The first wire of an auto-duplicating copy leaves a new spare after it,
// before the next pin's plug; the spare takes no engine plug and is not
// editable; the wired copy takes the name of the plug at the other end.
TEST_F(PlugWiring, AutoDuplicatingPinsGrowOneSpare) {
    TestPatch patch(s_types);
    CUG* adder = patch.Add(s_types.adder);
    EXPECT_EQ(PlugNames(adder), (std::vector<std::string>{"Level", "Input", "Out"}));
    // The pointer stays with this one plug while its name and its role change below. The spare
    // that appears later is a different object at the next index.
    CPlug2* first = adder->GetPlug(1);
    EXPECT_TRUE(first->IsSpareAutoDuplicate());
    EXPECT_FALSE(first->IsEditable());
    EXPECT_FALSE(first->CanRename());

    ASSERT_NE(PlugOf(patch.Add(s_types.source), "Audio Out")->ConnectTo(first), nullptr);
    // The new spare goes in at index 2, directly behind the wired copy and ahead of "Out". Plugs
    // behind it move up by one, so an index read before the wiring may name another plug
    // afterwards.
    EXPECT_EQ(PlugNames(adder), (std::vector<std::string>{"Level", "Audio Out", "Input", "Out"}));
    EXPECT_FALSE(first->IsSpareAutoDuplicate());
    EXPECT_TRUE(first->CanRename());
    EXPECT_TRUE(adder->GetPlug(2)->IsSpareAutoDuplicate());

    // A second wire on the same copy makes no further spare.
    ASSERT_NE(PlugOf(patch.Add(s_types.source), "Audio Out")->ConnectTo(first), nullptr);
    // Four plugs are "Level", the wired copy, the spare and "Out". Only the step from no wire to
    // one makes a spare, so a second wire on the same copy changes nothing.
    EXPECT_EQ(adder->PlugCount(), 4);

    // This wire goes to the spare at index 2 and uses it up, so another grows at index 3 and "Out"
    // moves on to index 4.
    ASSERT_NE(PlugOf(patch.Add(s_types.source), "Audio Out")->ConnectTo(adder->GetPlug(2)), nullptr);
    EXPECT_EQ(adder->PlugCount(), 5);
    EXPECT_TRUE(adder->GetPlug(3)->IsSpareAutoDuplicate());
    EXPECT_EQ(adder->GetPlug(4)->GetName(), "Out");
}

// A copy that loses its last wire goes; the spare stays, so exactly one
// unwired copy remains.
TEST_F(PlugWiring, DeletingTheLastWireOfACopyRemovesTheCopy) {
    TestPatch patch(s_types);
    CUG* adder = patch.Add(s_types.adder);
    CLine2* wire = PlugOf(patch.Add(s_types.source), "Audio Out")->ConnectTo(adder->GetPlug(1));
    ASSERT_NE(wire, nullptr);
    ASSERT_EQ(adder->PlugCount(), 4);
    // Kept to tell two outcomes apart that would give the same names: the old spare moving up to
    // index 1, which is wanted, or the wired copy turning back into a spare.
    CPlug2* spare = adder->GetPlug(2);

    test::NoticeRecorder root_notices;
    // Attached after the wiring, so the notices counted below come from the deletion alone.
    patch.root.AddNotifiable(&root_notices);
    wire->Delete();
    // The recorder is destroyed before the patch, as it was declared later. It has to be detached
    // first, or the root would be left with a pointer to a dead object.
    patch.root.RemoveNotifiable(&root_notices);
    EXPECT_EQ(patch.root.CountWires(), 0);
    EXPECT_EQ(adder->PlugCount(), 3);
    EXPECT_EQ(adder->GetPlug(1), spare);
    EXPECT_EQ(PlugNames(adder), (std::vector<std::string>{"Level", "Input", "Out"}));
    EXPECT_GE(root_notices.Count(NC_CHILD_REMOVED), 1);
    EXPECT_GE(root_notices.Count(NC_CHILD_CHANGED), 1);
}

// Wiring the IO module's spare to an input inside the container pairs it
// with the container's spare: the inner face drives the input (DR_OUT),
// the outer face becomes the container's input (DR_IN) with the input's
// value and name; both faces get a new spare.
TEST_F(PlugWiring, AnIoPlugPairsWithTheOtherFace) {
    TestPatch patch(s_types);
    TestContainer* box = patch.AddContainer(s_types);
    CUG* io = box->GetIoModule();
    ASSERT_NE(io, nullptr);
    CUG* inner = box->AddChild(new CUG(s_types.sink));
    // Set before the wire, as the outer face takes over the value of the input when the pair is
    // made.
    PlugOf(inner, "Double In")->SetValueText("2.75");

    // Both spares are fetched before the wiring. The test then checks that these same two objects
    // become the pair, and that the new spares are added behind them at index 1.
    CPlug2* inner_face = io->GetPlug(0);
    CPlug2* outer_face = box->GetPlug(0);
    platform::MessageRecorder messages;
    ASSERT_NE(inner_face->ConnectTo(PlugOf(inner, "Double In")), nullptr);
    EXPECT_TRUE(messages.Messages().empty());

    EXPECT_EQ(inner_face->GetPartner(), outer_face);
    EXPECT_EQ(outer_face->GetPartner(), inner_face);
    EXPECT_EQ(inner_face->GetDirection(), DR_OUT);
    EXPECT_EQ(outer_face->GetDirection(), DR_IN);
    EXPECT_EQ(outer_face->GetValueText(), "2.75");
    EXPECT_EQ(outer_face->GetName(), "Double In");
    EXPECT_EQ(inner_face->GetName(), "Double In");
    // Two plugs on each side are the pair and its new spare. Both faces have to grow together, or
    // the next connection would find a spare on one side with no match on the other.
    ASSERT_EQ(io->PlugCount(), 2);
    ASSERT_EQ(box->PlugCount(), 2);
    EXPECT_EQ(io->GetPlug(1)->GetDirection(), DR_CONTAINER_IO);
    EXPECT_EQ(box->GetPlug(1)->GetDirection(), DR_CONTAINER_IO);
    EXPECT_EQ(io->FindLastContainerIOPlug(), io->GetPlug(1));
    // The outer face shows the type of the plug wired inside.
    EXPECT_EQ(outer_face->GetDatatype(), DT_DOUBLE);
    // The type is looked up through the partner and its wire, from the outer face to the inner
    // face to "Double In", and is not stored in the outer face as its own.
    EXPECT_EQ(outer_face->GetTypeSource(), PlugOf(inner, "Double In"));
    // The hint is not passed on with the type. "Double In" itself has the hint "the double", yet
    // the outer face that reaches it shows none.
    EXPECT_EQ(outer_face->GetHint(), "");
    EXPECT_EQ(outer_face->GetUnitLabel(), "");
    // The pair is editable from the outside: its partner has a wire.
    EXPECT_TRUE(outer_face->IsEditable());
    EXPECT_FALSE(outer_face->IsSpareAutoDuplicate());

    // Wiring the outer face from outside makes no further spares.
    ASSERT_NE(PlugOf(patch.Add(s_types.source), "Double Out")->ConnectTo(outer_face), nullptr);
    EXPECT_EQ(io->PlugCount(), 2);
    EXPECT_EQ(box->PlugCount(), 2);
}

// From the outside: the container's spare wired from an output becomes the
// container's input; its inner face becomes DR_OUT.
TEST_F(PlugWiring, AContainerSpareWiredFromOutsidePairsWithTheIoModule) {
    TestPatch patch(s_types);
    TestContainer* box = patch.AddContainer(s_types);
    CPlug2* outer_face = box->GetPlug(0);
    // No wire is made inside here. One wire from outside is enough to make the partner on the IO
    // module and to give both faces their directions and a name.
    ASSERT_NE(PlugOf(patch.Add(s_types.source), "Audio Out")->ConnectTo(outer_face), nullptr);
    CUG* io = box->GetIoModule();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(outer_face->GetDirection(), DR_IN);
    ASSERT_NE(outer_face->GetPartner(), nullptr);
    EXPECT_EQ(outer_face->GetPartner()->GetOwner(), io);
    EXPECT_EQ(outer_face->GetPartner()->GetDirection(), DR_OUT);
    EXPECT_EQ(outer_face->GetName(), "Audio Out");
    EXPECT_EQ(io->PlugCount(), 2);
    EXPECT_EQ(box->PlugCount(), 2);
}

// Deleting the wire of a paired plug removes the pair from both faces; the
// spares remain.
TEST_F(PlugWiring, AnUnwiredPairGoesFromBothFaces) {
    TestPatch patch(s_types);
    TestContainer* box = patch.AddContainer(s_types);
    CUG* io = box->GetIoModule();
    CUG* inner = box->AddChild(new CUG(s_types.sink));
    CLine2* wire = io->GetPlug(0)->ConnectTo(PlugOf(inner, "Audio In"));
    ASSERT_NE(wire, nullptr);
    // Makes sure that the pair exists before its wire is deleted. Otherwise the counts of 1 below
    // could also come from a pair that was never made.
    ASSERT_EQ(box->PlugCount(), 2);
    wire->Delete();
    EXPECT_EQ(io->PlugCount(), 1);
    EXPECT_EQ(box->PlugCount(), 1);
    // The plug left over must be a real spare, with no direction settled and no partner. A
    // leftover half of the pair would also give a count of 1 but could not be paired again.
    EXPECT_EQ(io->GetPlug(0)->GetDirection(), DR_CONTAINER_IO);
    EXPECT_EQ(io->GetPlug(0)->GetPartner(), nullptr);
}

// A name set on one face is handed to its partner, which must not hand it back. A count of one
// notice per face shows that the passing stops after one step, and that setting an equal name
// sends nothing.
TEST_F(PlugWiring, RenamingOnePlugOfAPairRenamesTheOtherOnce) {
    TestPatch patch(s_types);
    TestContainer* box = patch.AddContainer(s_types);
    CUG* io = box->GetIoModule();
    ASSERT_NE(io->GetPlug(0)->ConnectTo(PlugOf(box->AddChild(new CUG(s_types.sink)), "Audio In")), nullptr);
    CPlug2* inner_face = io->GetPlug(0);
    CPlug2* outer_face = box->GetPlug(0);
    test::NoticeRecorder inner_notices;
    test::NoticeRecorder outer_notices;
    // Attached only after the wiring, because making the pair renames both faces as well and would
    // add notices of its own.
    inner_face->AddNotifiable(&inner_notices);
    outer_face->AddNotifiable(&outer_notices);

    outer_face->SetName("Left");
    EXPECT_EQ(inner_face->GetName(), "Left");
    EXPECT_EQ(inner_notices.Count(NC_NAME_CHANGED), 1);
    EXPECT_EQ(outer_notices.Count(NC_NAME_CHANGED), 1);
    outer_face->SetName("Left");
    EXPECT_EQ(inner_notices.Count(NC_NAME_CHANGED), 1);
    EXPECT_EQ(outer_notices.Count(NC_NAME_CHANGED), 1);
    // Both recorders are destroyed before the patch that owns the faces, so they are detached
    // while they still exist.
    inner_face->RemoveNotifiable(&inner_notices);
    outer_face->RemoveNotifiable(&outer_notices);
}

// A container output wired back into the container's own input, which an
// outside output also feeds, with the signal passed straight through
// inside: the walks from every plug on the loop end, and so do requests
// passed upstream round it.
TEST_F(PlugWiring, WalksEndOnALoopThroughAContainer) {
    TestPatch patch(s_types);
    TestContainer* box = patch.AddContainer(s_types);
    CUG* outside = patch.Add(s_types.source);
    platform::MessageRecorder messages;

    CPlug2* outside_out = PlugOf(outside, "Audio Out");
    CPlug2* box_in = box->GetPlug(0);
    ASSERT_NE(outside_out->ConnectTo(box_in), nullptr);
    // The first wire used up the container's spare at index 0 and a new one grew at index 1, which
    // now becomes the container's output. Fetching it before that wire would find no such plug.
    CPlug2* box_out = box->GetPlug(1);
    ASSERT_NE(box_out->ConnectTo(box_in), nullptr);  // the loop back
    ASSERT_EQ(box_in->GetDirection(), DR_IN);
    ASSERT_EQ(box_out->GetDirection(), DR_OUT);
    CPlug2* inner_in = box_in->GetPartner();
    CPlug2* inner_out = box_out->GetPartner();
    ASSERT_TRUE(inner_in && inner_out);
    // Closes the loop on the inside. The partner of the container's input acts as an output here
    // and the partner of its output as an input, so the signal runs box_in, inner_in, inner_out,
    // box_out and back to box_in.
    ASSERT_NE(inner_in->ConnectTo(inner_out), nullptr);  // straight through
    EXPECT_TRUE(messages.Messages().empty());

    // Every plug on the loop, and the one that feeds it, takes a turn as the starting point, since
    // a walk could end from one place and circle from another. Getting through this loop at all is
    // the main check.
    for (CPlug2* plug : {outside_out, box_in, box_out, inner_in, inner_out}) {
        SCOPED_TRACE(plug->GetName());
        EXPECT_EQ(plug->GetEnumList(), "");
        EXPECT_EQ(plug->GetDatatype(), DT_AUDIO);
        plug->PassUpstream(plug, NC_SOURCE_CHOICES);
    }
    // The outside output meets the loop and stops where it came round.
    EXPECT_EQ(box_in->GetTypeSource(), outside_out);
}

// Requests from a list input travel to the module that drives it.
TEST_F(PlugWiring, ChoiceRequestsReachTheDrivingModule) {
    // Records what reaches the module and does not call the base method, so the entries in seen
    // are the requests that arrived, in their order.
    struct Listener : CUG {
        using CUG::CUG;
        void OnDownstreamNotify(CPlug2* plug, CPlug2* origin, int code) override {
            seen.push_back({plug, origin, code});
        }
        struct Seen {
            CPlug2* plug;
            CPlug2* origin;
            int code;
        };
        std::vector<Seen> seen;
    };
    TestPatch patch(s_types);
    auto* out = patch.Add(new Listener(s_types.source));
    CUG* in = patch.Add(s_types.sink);
    ASSERT_NE(PlugOf(out, "List Out")->ConnectTo(PlugOf(in, "List In")), nullptr);
    // AddWire of both list plugs asks upstream.
    ASSERT_EQ(out->seen.size(), 2u);
    EXPECT_EQ(out->seen[0].plug, PlugOf(out, "List Out"));
    EXPECT_EQ(out->seen[0].code, NC_SOURCE_CHOICES);
    EXPECT_EQ(out->seen[1].origin, PlugOf(in, "List In"));
    // The plug names itself as the origin. The request crosses the wire and adds one more entry,
    // this time with the code for values and not for choices.
    PlugOf(in, "List In")->PassUpstream(PlugOf(in, "List In"), NC_SOURCE_VALUE);
    ASSERT_EQ(out->seen.size(), 3u);
    EXPECT_EQ(out->seen[2].code, NC_SOURCE_VALUE);
}

TEST_F(PlugWiring, PlugFlagsDecideVisibilityAndEditing) {
    TestPatch patch(s_types);
    CUG* in = patch.Add(s_types.sink);
    EXPECT_TRUE(PlugOf(in, "Audio In")->IsShownInStructure());
    EXPECT_FALSE(PlugOf(in, "Hidden In")->IsShownInStructure());
    EXPECT_FALSE(PlugOf(in, "Setting")->IsShownInStructure());
    // Being left out of the structure view does not stop a plug from taking a fixed value:
    // "Setting" is not shown there but still has one.
    EXPECT_TRUE(PlugOf(in, "Setting")->TakesFixedValue());
    ASSERT_NE(PlugOf(patch.Add(s_types.source), "Audio Out")->ConnectTo(PlugOf(in, "Hidden In")), nullptr);
    // The wire brings the hidden plug into view, as a wire must have an end that can be seen. It
    // also takes the place of the fixed value, so that one no longer applies.
    EXPECT_TRUE(PlugOf(in, "Hidden In")->IsShownInStructure());
    EXPECT_FALSE(PlugOf(in, "Hidden In")->TakesFixedValue());
    // Hiding a plug by hand also stops it from being edited, not only from being shown.
    PlugOf(in, "Audio In")->SetHidden(true);
    EXPECT_FALSE(PlugOf(in, "Audio In")->IsShownInStructure());
    EXPECT_FALSE(PlugOf(in, "Audio In")->IsEditable());

    EXPECT_TRUE(PlugOf(in, "File In")->IsFileName());
    EXPECT_EQ(PlugOf(in, "File In")->GetFileExtension(), "wav");
    // A plug that is not for file names answers with an empty extension, so callers need not ask
    // IsFileName first.
    EXPECT_EQ(PlugOf(in, "Text In")->GetFileExtension(), "");
    EXPECT_EQ(PlugOf(in, "Double In")->GetHint(), "the double");
    EXPECT_EQ(PlugOf(in, "Audio In")->GetUnitLabel(), "Volts");
    EXPECT_FALSE(PlugOf(in, "Audio In")->CanRename());
    EXPECT_FALSE(PlugOf(in, "Audio In")->IsAutomatable());
    EXPECT_EQ(PlugOf(in, "Audio In")->GetMidiController(), -1);
    EXPECT_EQ(PlugOf(in, "Audio In")->GetParameterId(), 0);

    // A plug whose pin the type lacks: hidden, read-only, no engine plug.
    auto* stray = new CPlug2(in, 40);
    in->AddPlug(stray);
    // With no pin description every question below has to be answered without one: hidden, not
    // editable, no engine plug and an empty name.
    EXPECT_EQ(stray->GetPinInfo(), nullptr);
    EXPECT_TRUE(stray->IsHidden());
    EXPECT_FALSE(stray->IsEditable());
    EXPECT_FALSE(stray->IsShownInStructure());
    EXPECT_FALSE(stray->HasEnginePlug());
    EXPECT_EQ(stray->GetName(), "");
}

// A disabled module at the other end makes a wire not live.
TEST_F(PlugWiring, WiresToDisabledModulesAreNotLive) {
    TestPatch patch(s_types);
    CUG* out = patch.Add(s_types.source);
    CUG* in = patch.Add(s_types.sink);
    ASSERT_NE(PlugOf(out, "Double Out")->ConnectTo(PlugOf(in, "Double In")), nullptr);
    EXPECT_EQ(PlugOf(in, "Double In")->CountLiveConnections(), 1);
    EXPECT_FALSE(PlugOf(in, "Double In")->TakesFixedValue());
    // The wire itself stays and only stops counting as live, so the input goes from one live
    // connection to none and its fixed value applies again.
    out->ToggleDisabled();
    EXPECT_EQ(PlugOf(in, "Double In")->CountLiveConnections(), 0);
    EXPECT_TRUE(PlugOf(in, "Double In")->TakesFixedValue());
}

TEST_F(PlugWiring, SetValueTextStoresOnceAndNotifies) {
    TestPatch patch(s_types);
    CUG* in = patch.Add(s_types.sink);
    CPlug2* plug = PlugOf(in, "Double In");
    test::NoticeRecorder notices;
    plug->AddNotifiable(&notices);
    // Adding the module may have marked the document as modified already, so the test compares
    // with this count and not with zero.
    const int modified = patch.doc.document.m_modified_calls;
    plug->SetValueText("9");
    EXPECT_EQ(plug->GetValueText(), "9");
    EXPECT_EQ(patch.doc.document.m_modified_calls, modified + 1);
    plug->SetValueText("9");  // equal text: stored nothing, still notifies
    EXPECT_EQ(patch.doc.document.m_modified_calls, modified + 1);
    // Two notices stand against one modification. Observers hear of both calls, while the document
    // is marked as changed only for the one that stored a new text.
    EXPECT_EQ(notices.seen, (std::vector<test::Notice>{{NC_VALUE_CHANGED, 0}, {NC_VALUE_CHANGED, 0}}));
    plug->RemoveNotifiable(&notices);
}

TEST_F(PlugWiring, PositionChangesReachTheWires) {
    TestPatch patch(s_types);
    CPlug2* in = PlugOf(patch.Add(s_types.sink), "Audio In");
    CLine2* wire = PlugOf(patch.Add(s_types.source), "Audio Out")->ConnectTo(in);
    ASSERT_NE(wire, nullptr);
    test::NoticeRecorder notices;
    // The recorder listens to the wire, not to the plug that is moved. Its one NC_RECT_CHANGED
    // shows that the plug passes the move on to its wire.
    wire->AddNotifiable(&notices);
    in->SetPosition(12, 34);
    EXPECT_EQ(in->GetPosition(), (Point{12, 34}));
    EXPECT_EQ(notices.seen, (std::vector<test::Notice>{{NC_RECT_CHANGED, 0}}));
    wire->MarkFeedback();
    EXPECT_TRUE(wire->IsFeedback());
    EXPECT_EQ(notices.seen.back(), (test::Notice{NC_LOOK_CHANGED, 0}));
    wire->RemoveNotifiable(&notices);
}

// A container's outer plug shows the range of the pin it reaches inside.
TEST_F(PlugWiring, AnIoPlugTakesTheRangeOfThePinInside) {
    // The type is added for this test because it needs a pin whose range differs from that of the
    // ordinary audio input, which is 10 to 0 below. The "5,-5" at the end of the pin's text comes
    // back as high 5 and low -5.
    Module_Info* ranged = test::AddTestType("T Ranged", MTF_STRUCTURE,
                                            {test::Pin("CV In", DR_IN, DT_AUDIO, "0", "100,0,5,-5")});
    TestPatch patch(s_types);
    TestContainer* box = patch.AddContainer(s_types);
    CUG* inner = box->AddChild(new CUG(ranged));
    // The outer face has no range of its own. It can answer only after this wire has paired it
    // with the IO plug that leads to "CV In".
    ASSERT_NE(box->GetIoModule()->GetPlug(0)->ConnectTo(inner->GetPlug(0)), nullptr);
    const plug_range range = box->GetPlug(0)->GetRangeText();
    EXPECT_EQ(range.m_high, 5.0);
    EXPECT_EQ(range.m_low, -5.0);
    const plug_range plain = PlugOf(patch.Add(s_types.sink), "Audio In")->GetRangeText();
    EXPECT_EQ(plain.m_high, 10.0);
    EXPECT_EQ(plain.m_low, 0.0);
}

// A sound start that failed on a loop marks the wires into the module
// that closed it.
TEST_F(PlugWiring, FeedbackMarksGoOnTheWiresIntoTheTarget) {
    TestPatch patch(s_types);
    CUG* out = patch.Add(s_types.source);
    CUG* target = patch.Add(s_types.sink);
    CUG* other = patch.Add(s_types.sink);
    CLine2* into_target = PlugOf(out, "Audio Out")->ConnectTo(PlugOf(target, "Audio In"));
    CLine2* into_other = PlugOf(out, "Audio Out")->ConnectTo(PlugOf(other, "Audio In"));
    ASSERT_TRUE(into_target && into_other);
    // The sink has no wire that leads to the source, so the search fails. Asking in this order
    // first also shows that the marks checked below come from the call that succeeds.
    EXPECT_FALSE(target->MarkFeedbackWiresTo(out));
    EXPECT_TRUE(out->MarkFeedbackWiresTo(target));
    EXPECT_TRUE(into_target->IsFeedback());
    // Both wires leave the same output plug. The choice must therefore be made by the module at
    // the far end, as marking every wire of the plug would catch this one too.
    EXPECT_FALSE(into_other->IsFeedback());
}

TEST_F(PlugWiring, WireColoursByDatatype) {
    struct Case {
        int type;
        uint32_t bright;
        uint32_t normal;
    };
    // For list, text, MIDI and double wires the normal colour is half the bright one, C8 to 64 in
    // hex. Audio does not follow that pattern, so the pairs are written out and not computed. Bool
    // and float give 0 in both.
    for (const Case& c : {Case{DT_ENUM, 0x00C800, 0x006400}, Case{DT_TEXT, 0x0000C8, 0x000064},
                          Case{DT_MIDI, 0x00C8C8, 0x006464}, Case{DT_DOUBLE, 0xC8C800, 0x646400},
                          Case{DT_AUDIO, 0xFF3200, 0x960000}, Case{DT_BOOL, 0, 0}, Case{DT_FLOAT, 0, 0}}) {
        EXPECT_EQ(CPlug2::GetWireColour(c.type, true), c.bright) << c.type;
        EXPECT_EQ(CPlug2::GetWireColour(c.type, false), c.normal) << c.type;
    }
}

// A wire's selection follows its container or both of its end modules.
TEST_F(PlugWiring, AWireIsSelectedThroughBothEnds) {
    TestPatch patch(s_types);
    CUG* out = patch.Add(s_types.source);
    CUG* in = patch.Add(s_types.sink);
    CLine2* wire = PlugOf(out, "Audio Out")->ConnectTo(PlugOf(in, "Audio In"));
    ASSERT_NE(wire, nullptr);
    EXPECT_FALSE(wire->IsSelected());
    out->SetSelected(true, false);
    // One selected end is not enough. A wire with only one end in the selection still leads to a
    // module outside it.
    EXPECT_FALSE(wire->IsSelected());
    in->SetSelected(true, false);
    EXPECT_TRUE(wire->IsSelected());
    // Both ends are deselected again, so that the selected container is the only reason left for
    // the last check to hold.
    out->SetSelected(false, false);
    in->SetSelected(false, false);
    patch.root.SetSelected(true, false);
    EXPECT_TRUE(wire->IsSelected());
}

// Replacing a module: the new one takes the wires and values of the plugs
// of the same names, the rectangles, name and disabled flag.
TEST_F(PlugWiring, ANewModuleTakesOverAnOldOne) {
    TestPatch patch(s_types);
    CUG* out = patch.Add(s_types.source);
    CUG* old_module = patch.Add(s_types.sink);
    ASSERT_NE(PlugOf(out, "Audio Out")->ConnectTo(PlugOf(old_module, "Audio In")), nullptr);
    PlugOf(old_module, "Double In")->SetValueText("6.5");
    old_module->SetRect(VIEW_STRUCTURE, Rect{1, 2, 3, 4});
    old_module->SetName("Old");
    // Done last, after the wire, the value, the rectangle and the name are in place, so that the
    // replacement has something to take over in each respect.
    old_module->ToggleDisabled();

    CUG* replacement = patch.Add(s_types.sink);
    replacement->TakeOverFrom(old_module);
    EXPECT_EQ(PlugOf(replacement, "Audio In")->GetWires().size(), 1u);
    EXPECT_EQ(PlugOf(replacement, "Audio In")->GetConnectedPlug(), PlugOf(out, "Audio Out"));
    // The old module keeps its wire, so the takeover adds wires and does not move them. Until the
    // old module is deleted the source drives both.
    EXPECT_EQ(PlugOf(old_module, "Audio In")->GetWires().size(), 1u);
    EXPECT_EQ(PlugOf(replacement, "Double In")->GetValueText(), "6.5");
    EXPECT_EQ(replacement->GetRect(VIEW_STRUCTURE), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(replacement->GetName(), "Old");
    EXPECT_TRUE(replacement->GetDisabledFlag());
    // Deleting the old module takes its wire along, which leaves the one wire made for the
    // replacement.
    old_module->Delete();
    EXPECT_EQ(patch.root.CountWires(), 1);
}

}  // namespace
}  // namespace kv
