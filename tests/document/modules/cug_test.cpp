// Modules: construction, plug order, parameters, commands, rectangle,
// disabled flag, visuals and deletion.
#include "document/modules/cug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/modules/module_gui.h"
#include "document/modules/parameter_cug_xtra2.h"
#include "tests/document/modules/module_fixture.h"

namespace kv {
namespace {

using test::Data;
using test::Notice;
using test::NoticeRecorder;
using test::PlugNames;
using test::PlugOf;
using test::TestContainer;
using test::TestPatch;

// Exercises a module object on its own and inside a small patch, checking how it builds plugs from
// its type's pins, answers commands, tells observers about changes and cleans up when it goes. The
// suite attaches one module database before its first test and releases it after the last, so the
// types in s_types, and those a test registers itself, are shared by the tests that follow. Tests
// of plain state put a CUG on the stack; tests that need a document, wires or a parent container
// go through TestPatch. Observers and the fake GUI record what they are told, and the test
// compares those records afterwards.
class Cug : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachTestDatabase("/tmp/kv-cug-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // Raw pointers into the module database, which took ownership when the types were added. They
    // are meant for use between the suite's set-up and tear-down.
    static test::TestTypes s_types;
};

test::TestTypes Cug::s_types;

TEST_F(Cug, AModuleHasOnePlugPerPinAndItsTitle) {
    CUG module(s_types.sink);
    EXPECT_EQ(module.GetName(), "T Sink");
    // The sink type lists nine pins, so valid plug indexes run from 0 to 8. The lookups of 9 and
    // -1 below pin down that an index just outside either end gives null instead of failing.
    EXPECT_EQ(module.PlugCount(), 9);
    for (int i = 0; i < module.PlugCount(); ++i) {
        EXPECT_EQ(module.GetPlug(i)->GetPinIndex(), i);
        EXPECT_EQ(module.GetPlug(i)->GetOwner(), &module);
    }
    EXPECT_EQ(module.GetPlug(9), nullptr);
    EXPECT_EQ(module.GetPlug(-1), nullptr);
    // A new plug starts with its pin's default text, here "1.5" from the sink's pin list.
    EXPECT_EQ(PlugOf(&module, "Double In")->GetValueText(), "1.5");
    EXPECT_EQ(module.GetRect(VIEW_STRUCTURE), (Rect{0, 0, 20, 20}));
    EXPECT_EQ(module.GetRect(VIEW_PANEL), (Rect{0, 0, 20, 20}));
    EXPECT_FALSE(module.IsDisabled());
    EXPECT_EQ(module.GetUnit(), nullptr);
    // The last argument counts matches of direction and datatype from zero, not plug positions.
    // The sink has two audio inputs, "Audio In" as match 0 and "Hidden In" as match 1, so asking
    // for match 2 gives null.
    EXPECT_EQ(module.FindPlug(DR_IN, DT_AUDIO, 1), PlugOf(&module, "Hidden In"));
    EXPECT_EQ(module.FindPlug(DR_IN, DT_AUDIO, 2), nullptr);
    EXPECT_EQ(module.FindPlug(DR_PARAMETER, DT_DOUBLE, 0), PlugOf(&module, "Setting"));

    generic_parameter* title = module.FindParameter("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetValueText(), "T Sink");
    EXPECT_EQ(title->GetDatatype(), DT_TEXT);
    // The "Title" parameter is a live view of the module's name: writing its text renames the
    // module.
    title->SetValueText("Bass");
    EXPECT_EQ(module.GetName(), "Bass");
    // Plugs are parameters too, found before the module's own.
    EXPECT_EQ(module.FindParameter("Text In"), PlugOf(&module, "Text In"));

    // A module built without a type has no plugs and an empty name, yet it still owns a "Title"
    // parameter.
    CUG empty;
    EXPECT_EQ(empty.PlugCount(), 0);
    EXPECT_EQ(empty.GetName(), "");
    EXPECT_NE(empty.FindParameter("Title"), nullptr);
}

// A plug named "Title" hides the module's own "Title" parameter.
TEST_F(Cug, APlugNamedTitleHidesTheNameParameter) {
    // The pin's default text differs from the type name, so the value read back shows which of the
    // two parameters was found.
    Module_Info* titled = test::AddTestType("T Titled", MTF_STRUCTURE,
                                            {test::Pin("Title", DR_IN, DT_TEXT, "plug title")});
    CUG module(titled);
    generic_parameter* found = module.FindParameter("Title");
    EXPECT_EQ(found, module.GetPlug(0));
    EXPECT_EQ(found->GetValueText(), "plug title");
}

// Only inputs, parameter plugs and renameable outputs are parameters: a
// plain output of the same name is never found.
TEST_F(Cug, PlainOutputsAreNoParameters) {
    Module_Info* mixed = test::AddTestType(
        "T Mixed Plugs", MTF_STRUCTURE,
        {test::Pin("Level", DR_OUT, DT_DOUBLE), test::Pin("Gain", DR_IN, DT_DOUBLE, "1"),
         test::Pin("Mode", DR_PARAMETER, DT_ENUM, "0", "a,b"), test::Pin("Named", DR_OUT, DT_DOUBLE, "", "", IOF_RENAMEABLE),
         test::Pin("Value Out", DR_OUT, DT_DOUBLE, "7", "", IOF_VALUE_OUTPUT), test::Pin("Tail", DR_OUT, DT_AUDIO)});
    CUG module(mixed);
    std::vector<generic_parameter*> walked;
    it_parameter_cug_plugs plugs(&module);
    for (plugs.First(); !plugs.IsDone(); plugs.Next()) walked.push_back(plugs.CurrentItem());
    // Of the six pins, three qualify: the input, the parameter plug and the output flagged
    // IOF_RENAMEABLE. IOF_VALUE_OUTPUT does not make an output a parameter. The walk keeps plug
    // order.
    EXPECT_EQ(walked, (std::vector<generic_parameter*>{PlugOf(&module, "Gain"), PlugOf(&module, "Mode"),
                                                       PlugOf(&module, "Named")}));
    EXPECT_EQ(module.FindParameter("Level"), nullptr);
    EXPECT_EQ(module.FindParameter("Value Out"), nullptr);
    EXPECT_EQ(module.FindParameter("Gain"), PlugOf(&module, "Gain"));
    EXPECT_EQ(module.FindParameter("Named"), PlugOf(&module, "Named"));
}

// New plugs keep copies of a pin together in pin order, and a trailing
// container-IO plug last.
TEST_F(Cug, PlugOrder) {
    Module_Info* io_last = test::AddTestType(
        "T IO Last", MTF_STRUCTURE,
        {test::Pin("In", DR_IN, DT_AUDIO), test::Pin("Set", DR_PARAMETER, DT_DOUBLE),
         test::Pin("Spare", DR_CONTAINER_IO, DT_AUDIO, "", "", test::kSpareFlags)});
    CUG module(io_last);
    EXPECT_EQ(PlugNames(&module), (std::vector<std::string>{"In", "Set", "Spare"}));
    // With a container-IO plug at the end, the copy of "In" does not join the first "In" but goes
    // in just before "Spare".
    module.CreatePlug(0, io_last->GetPins()[0]);
    EXPECT_EQ(PlugNames(&module), (std::vector<std::string>{"In", "Set", "In", "Spare"}));
    // A parameter plug does not go before the IO plug: pin order decides.
    module.CreatePlug(1, io_last->GetPins()[1]);
    EXPECT_EQ(PlugNames(&module), (std::vector<std::string>{"In", "Set", "In", "Set", "Spare"}));
    // A copy of the container-IO pin itself goes to the very end, after the existing "Spare".
    module.CreatePlug(2, io_last->GetPins()[2]);
    EXPECT_EQ(PlugNames(&module), (std::vector<std::string>{"In", "Set", "In", "Set", "Spare", "Spare"}));

    // The adder has no container-IO pin, so here the copies do sit next to their originals:
    // "Level" beside "Level", "Input" beside "Input", with "Out" still last.
    CUG adder(s_types.adder);
    adder.CreatePlug(0, s_types.adder->GetPins()[0]);
    adder.CreatePlug(1, s_types.adder->GetPins()[1]);
    EXPECT_EQ(PlugNames(&adder), (std::vector<std::string>{"Level", "Level", "Input", "Input", "Out"}));
}

TEST_F(Cug, NameChangesNotifyTheModuleAndItsContainer) {
    TestPatch patch(s_types);
    CUG* module = patch.Add(s_types.source);
    NoticeRecorder own;
    NoticeRecorder container;
    module->AddNotifiable(&own);
    patch.root.AddNotifiable(&container);
    // Building the patch may already have marked the document modified, so the test measures the
    // increase from here rather than an absolute count.
    const int modified = patch.doc.document.m_modified_calls;
    module->SetName("Osc 2");
    EXPECT_EQ(module->GetName(), "Osc 2");
    EXPECT_EQ(patch.doc.document.m_modified_calls, modified + 1);
    ASSERT_EQ(own.seen.size(), 1u);
    EXPECT_EQ(own.seen[0].code, NC_NAME_CHANGED);
    EXPECT_EQ(*reinterpret_cast<const std::string*>(own.seen[0].data), "Osc 2");
    // Data compares raw addresses, and a base-class pointer may differ from the CUG pointer. The
    // cast gives the same CDocOb address that the notice carries.
    EXPECT_EQ(container.seen, (std::vector<Notice>{{NC_CHILD_CHANGED, Data(static_cast<CDocOb*>(module))}}));
    // The recorders are locals that die before the patch does, so they must be detached here or
    // the patch's teardown could call into destroyed objects.
    module->RemoveNotifiable(&own);
    patch.root.RemoveNotifiable(&container);
}

TEST_F(Cug, OnlyTheStructureRectangleIsStored) {
    CUG module(s_types.source);
    NoticeRecorder notices;
    module.AddNotifiable(&notices);
    // Setting a rectangle for the panel view is ignored without a notice, and the structure
    // rectangle stays at its default.
    module.SetRect(VIEW_PANEL, Rect{5, 5, 50, 50});
    EXPECT_EQ(module.GetRect(VIEW_STRUCTURE), (Rect{0, 0, 20, 20}));
    EXPECT_TRUE(notices.seen.empty());
    module.SetRect(VIEW_STRUCTURE, Rect{5, 5, 50, 50});
    // Repeating the same rectangle is deliberate: an unchanged value sends no second notice, which
    // is why one entry is expected below.
    module.SetRect(VIEW_STRUCTURE, Rect{5, 5, 50, 50});
    EXPECT_EQ(module.GetRect(VIEW_STRUCTURE), (Rect{5, 5, 50, 50}));
    EXPECT_EQ(notices.seen, (std::vector<Notice>{{NC_RECT_CHANGED, 0x100}}));
    // Moving keeps the size. The rectangle is 45 by 45, so a new corner at 100, 200 puts the
    // opposite corner at 145, 245.
    module.MoveTo(100, 200, VIEW_STRUCTURE);
    EXPECT_EQ(module.GetRect(VIEW_STRUCTURE), (Rect{100, 200, 145, 245}));
    module.RemoveNotifiable(&notices);
}

TEST_F(Cug, ToggleDisabledRestartsOnlyARunningSound) {
    TestPatch patch(s_types);
    CUG* module = patch.Add(s_types.source);
    NoticeRecorder notices;
    module->AddNotifiable(&notices);
    module->OnCommand(0, CMD_TOGGLE_DISABLED);
    EXPECT_TRUE(module->IsDisabled());
    // The sound is not running yet, so the flag changes and the observer hears of it, but the
    // application gets no call.
    EXPECT_TRUE(patch.doc.app.m_calls.empty());
    EXPECT_EQ(notices.seen, (std::vector<Notice>{{NC_DISABLED_CHANGED, 1}}));
    patch.doc.app.m_running = true;
    module->ToggleDisabled();
    EXPECT_FALSE(module->IsDisabled());
    // Enabling the module while the sound runs leads to a single "start" call. The notice data is
    // the new state: 1 for disabled, 0 for enabled.
    EXPECT_EQ(patch.doc.app.m_calls, (std::vector<std::string>{"start"}));
    EXPECT_EQ(notices.seen.back(), (Notice{NC_DISABLED_CHANGED, 0}));
    module->RemoveNotifiable(&notices);
    // A disabled module makes no unit.
    module->ToggleDisabled();
    EXPECT_EQ(module->CreateUnitGenerator(), nullptr);
}

// Program commands set the "Program" parameter, when the module has one.
TEST_F(Cug, ProgramCommandsSetTheProgramParameter) {
    CUG plain(s_types.source);
    plain.OnCommand(0, CMD_PROGRAM_FIRST);  // nothing to set: nothing happens

    CUG module(s_types.source);
    int program = -1;
    // The parameter reads and writes the local variable through its two callbacks, so the test
    // sees what a command sets. release() hands the parameter over to the module, which deletes
    // it.
    module.AddParameter(parameter_cug_xtra2::ConstructInt(
                            &module, "Program", [&](int p) { program = p; }, [&] { return program; }, "")
                            .release());
    struct Case {
        int command;
        int program;
    };
    // The program number is the command minus 34927, so 34930 gives 3 and 35126 gives 199, the
    // last of 200 programs.
    for (const Case& c : {Case{34927, 0}, Case{34930, 3}, Case{35126, 199}}) {
        module.OnCommand(0, c.command);
        EXPECT_EQ(program, c.program) << c.command;
    }
    // No program command yields -1, so a stray write from the commands below would show. 35127 and
    // 34926 lie one past either end of the range.
    program = -1;
    module.OnCommand(0, 35127);
    module.OnCommand(0, 34926);
    module.OnCommand(0, CMD_MODULE_NOTHING);
    module.OnCommand(0, CMD_IDENTIFY_UNIT);  // no unit: nothing
    EXPECT_EQ(program, -1);
}

// The properties and help commands reach the document and application.
TEST_F(Cug, BaseCommandsStillWork) {
    TestPatch patch(s_types);
    CUG* module = patch.Add(s_types.source);
    module->SetName("Lead");
    module->OnCommand(0, CMD_PROPERTIES);
    ASSERT_EQ(patch.doc.document.m_view_requests.size(), 1u);
    // The properties title joins the type's name with the module's own name in quotes.
    EXPECT_EQ(patch.doc.document.m_view_requests[0].title, "T Source 'Lead'");
    module->OnCommand(0, CMD_HELP);
    ASSERT_EQ(patch.doc.app.m_help_topics.size(), 1u);
}

// A module that is deleted takes its wires with it; the plugs at the other
// ends lose their spares.
TEST_F(Cug, DeletingAModuleDeletesItsWires) {
    TestPatch patch(s_types);
    CUG* out = patch.Add(s_types.source);
    CUG* adder = patch.Add(s_types.adder);
    CUG* in = patch.Add(s_types.sink);
    ASSERT_NE(PlugOf(out, "Audio Out")->ConnectTo(adder->GetPlug(1)), nullptr);
    ASSERT_NE(PlugOf(adder, "Out")->ConnectTo(PlugOf(in, "Audio In")), nullptr);
    // Wiring the auto-duplicating "Input" made a fresh spare, taking the adder from three plugs to
    // four. Its "Out" and the sink's "Audio In" do not duplicate.
    ASSERT_EQ(adder->PlugCount(), 4);
    out->Delete();
    EXPECT_EQ(patch.root.Modules().size(), 2u);
    EXPECT_EQ(patch.root.CountWires(), 1);
    // With its wire gone, the adder keeps one unconnected "Input" rather than two. The wire from
    // "Out" to the sink is untouched, hence the count of one above.
    EXPECT_EQ(PlugNames(adder), (std::vector<std::string>{"Level", "Input", "Out"}));
    adder->Delete();
    EXPECT_EQ(patch.root.CountWires(), 0);
    EXPECT_TRUE(PlugOf(in, "Audio In")->GetWires().empty());
}

// Destroying the IO module of a container takes the IO pairs off the
// container too.
TEST_F(Cug, DestroyingAnIoModuleDeletesThePartnerPlugs) {
    TestPatch patch(s_types);
    TestContainer* box = patch.AddContainer(s_types);
    CUG* io = box->GetIoModule();
    ASSERT_NE(io->GetPlug(0)->ConnectTo(PlugOf(box->AddChild(new CUG(s_types.sink)), "Audio In")), nullptr);
    // Connecting the IO module's spare plug created a pair: the container outside now has the
    // connected plug plus a new spare.
    ASSERT_EQ(box->PlugCount(), 2);
    // Attached after the wiring, so the record holds notices from the deletion alone.
    NoticeRecorder notices;
    box->AddNotifiable(&notices);
    io->Delete();
    box->RemoveNotifiable(&notices);
    EXPECT_EQ(box->PlugCount(), 1);
    EXPECT_EQ(box->CountWires(), 0);
    EXPECT_GE(notices.Count(NC_CHILD_REMOVED), 1);
    EXPECT_GE(notices.Count(NC_CHILD_CHANGED), 1);
}

// A module whose type is the built-in placeholder never runs.
TEST_F(Cug, ThePlaceholderTypeCountsAsDisabled) {
    CUG placeholder(FindBuiltInType("Plugin"));
    ASSERT_NE(placeholder.GetType(), nullptr);
    // IsDisabled is more than the stored flag: the placeholder type makes it true while
    // GetDisabledFlag stays false. Code that needs the user's own setting must read the flag.
    EXPECT_TRUE(placeholder.IsDisabled());
    EXPECT_FALSE(placeholder.GetDisabledFlag());
    EXPECT_EQ(placeholder.CreateUnitGenerator(), nullptr);
    // A module-file type of the same name is a real type.
    Module_Info* named_plugin = test::AddTestType("Plugin", MTF_STRUCTURE, {});
    // The name "Plugin" alone does not make a type a placeholder, so this module counts as
    // enabled.
    CUG real(named_plugin);
    EXPECT_FALSE(real.IsDisabled());
}

// What a module asks of the panel GUI, recorded.
class RecordingGui : public ModuleGui {
public:
    struct Frame {
        CUG* module;
        int kind;
    };
    CVisualOb* CreateModuleFrame(CUG& module, int view_kind) override {
        frames.push_back({&module, view_kind});
        return Visual(view_kind);
    }
    // Undoes the cast in Visual. These pointers are just numbers in disguise and must not be
    // dereferenced; a kind of 0 would look like a null visual.
    int GetViewKind(CVisualOb* visual) override { return static_cast<int>(reinterpret_cast<intptr_t>(visual)); }
    void AddModuleTitle(CVisualOb*, CUG&, const ModuleTitle& title) override { titles.push_back(title); }
    CVisualOb* CreatePlugVisual(CPlug2& plug) override {
        plug_labels.push_back(plug.GetName());
        return Visual(1);
    }
    CVisualOb* CreateWireVisual(CLine2&) override { return Visual(2); }
    void AddOwnedChild(CVisualOb*, CVisualOb*) override { ++owned_children; }

    // The view kind stands in for the visual.
    static CVisualOb* Visual(int kind) { return reinterpret_cast<CVisualOb*>(static_cast<intptr_t>(kind)); }

    std::vector<Frame> frames;
    std::vector<ModuleTitle> titles;
    std::vector<std::string> plug_labels;
    int owned_children = 0;
};

TEST_F(Cug, VisualsFollowTheTypeAndTheTitleSetting) {
    RecordingGui gui;
    SetModuleGui(&gui);
    CUG panel_module(s_types.source);  // panel and structure
    CUG structure_module(s_types.sink);  // structure only
    EXPECT_NE(panel_module.CreateFrame(VIEW_PANEL), nullptr);
    EXPECT_NE(panel_module.CreateFrame(VIEW_STRUCTURE), nullptr);
    EXPECT_EQ(structure_module.CreateFrame(VIEW_PANEL), nullptr);
    EXPECT_EQ(structure_module.CreateFrame(VIEW_PROPERTIES), nullptr);
    // The two refused requests never reached the GUI: the module checks its type's flags first,
    // and the sink has no panel flag.
    ASSERT_EQ(gui.frames.size(), 2u);

    structure_module.ToggleDisabled();
    structure_module.BuildVisual(RecordingGui::Visual(VIEW_STRUCTURE));
    ASSERT_EQ(gui.titles.size(), 1u);
    EXPECT_TRUE(gui.titles[0].shown);
    EXPECT_EQ(gui.titles[0].text, "T Sink");
    EXPECT_EQ(gui.titles[0].font_category, "module_title");
    EXPECT_TRUE(gui.titles[0].disabled_style);
    EXPECT_FALSE(gui.titles[0].transparent_centred);
    EXPECT_EQ(gui.titles[0].icon, 0);
    // Parameters and unconnected hide-when-unconnected plugs get no label.
    EXPECT_EQ(gui.plug_labels, (std::vector<std::string>{"Audio In", "Double In", "List In", "Other List In",
                                                         "MIDI In", "Text In", "File In"}));
    // Seven of the sink's nine plugs get a visual, leaving out "Setting" and "Hidden In", and each
    // visual is attached as an owned child.
    EXPECT_EQ(gui.owned_children, 7);

    // A plug "Show Title On Panel" at "0" hides the panel title.
    Module_Info* titled = test::AddTestType("T Untitled", MTF_PANEL,
                                            {test::Pin("Show Title On Panel", DR_PARAMETER, DT_ENUM, "0")});
    CUG untitled(titled);
    untitled.BuildVisual(RecordingGui::Visual(VIEW_PANEL));
    ASSERT_EQ(gui.titles.size(), 2u);
    EXPECT_FALSE(gui.titles[1].shown);
    // A hidden title is still handed to the GUI, with three blanks as its text and shown set to
    // false.
    EXPECT_EQ(gui.titles[1].text, "   ");
    EXPECT_TRUE(gui.titles[1].transparent_centred);
    // The setting is read when the visual is built, so the change takes effect at the next
    // BuildVisual.
    untitled.GetPlug(0)->SetValueText("1");
    untitled.BuildVisual(RecordingGui::Visual(VIEW_PANEL));
    EXPECT_TRUE(gui.titles[2].shown);
    EXPECT_EQ(gui.titles[2].font_category, "control_label");

    TestContainer box(s_types.container);
    box.BuildVisual(RecordingGui::Visual(VIEW_STRUCTURE));
    EXPECT_EQ(gui.titles.back().icon, 133);
    // The installed GUI is a global pointer to this test's local object, so it must be cleared
    // before the test ends. Without a GUI, even a panel type gets no frame.
    SetModuleGui(nullptr);
    EXPECT_EQ(panel_module.CreateFrame(VIEW_PANEL), nullptr);
}

// The destructor tells the container, deletes the parameters and the plugs
// (each telling the module's observers).
TEST_F(Cug, DestructionTellsTheContainerAndThePlugObservers) {
    TestPatch patch(s_types);
    auto* module = new CUG(s_types.adder);
    patch.root.LinkChild(module);
    NoticeRecorder plug_notices;
    module->GetPlug(0)->AddNotifiable(&plug_notices);
    NoticeRecorder container;
    patch.root.AddNotifiable(&container);
    // The plain delete below bypasses Delete(), so the module is taken out of the root's list by
    // hand; otherwise the list would keep a pointer to freed memory.
    std::erase(patch.root.m_children, static_cast<CDocOb*>(module));
    delete module;
    patch.root.RemoveNotifiable(&container);
    // The plug went with its module, so this recorder needs no RemoveNotifiable.
    EXPECT_EQ(plug_notices.seen, (std::vector<Notice>{{NC_DELETED, 0}}));
    ASSERT_FALSE(container.seen.empty());
    // The removal notice comes first, ahead of the changes caused by deleting the plugs. The three
    // change notices match the adder's three plugs.
    EXPECT_EQ(container.seen[0], (Notice{NC_CHILD_REMOVED, Data(static_cast<CDocOb*>(module))}));
    EXPECT_EQ(container.Count(NC_CHILD_CHANGED), 3);
}

}  // namespace
}  // namespace kv
