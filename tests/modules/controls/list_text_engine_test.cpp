// The List Entry and Text Entry modules end to end: a document whose list or
// text control feeds a recorder, built into an engine and run through the
// real master. The list unit maps a 0..1 position onto the item values of
// the list it feeds and resends its value on every recall; the text unit
// passes each program's text on once per recall, allocating nothing, and
// ignores routed controllers.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "base/notifier.h"
#include "engine/core/ug_event.h"
#include "modules/controls/ctl_combo.h"
#include "modules/controls/ctl_text.h"
#include "modules/controls/ug_combobox.h"
#include "modules/controls/ug_text_entry.h"
#include "tests/modules/controls/controls_fixture.h"

namespace kv {
namespace {

using test::EngineControlDocument;

// Records each value its list and text inputs receive, with its time.
class ChoiceRecorder : public ug_base {
public:
    // The values must follow the order of the pins in ListInterface, because InputStateChanged
    // compares them with the pin's index.
    enum { PN_LIST, PN_ONE, PN_TEXT };
    struct Change {
        uint32_t time;
        int pin;
        // Holds the list value for PN_LIST and the value of the one-item input for the other pins,
        // so it says nothing about a text change.
        int value;
        // Filled for PN_TEXT and left empty for the other pins.
        std::string text;
    };
    static ug_base* CreateInstance() { return new (std::nothrow) ChoiceRecorder(); }
    ug_base* Create() override { return CreateInstance(); }
    // Each pin is tied to a member that receives its value. In "Low=0,Mid,High" the items after
    // the first count up, so Mid is 1 and High is 2. "Only=5" makes a list whose single value is
    // not 0, and the file name flag is what later turns a wired text control into a file control.
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(&m_list, "List In", DR_IN, DT_ENUM, "0", "Low=0,Mid,High", 0, "");
        pins.emplace_back(&m_one, "One In", DR_IN, DT_ENUM, "5", "Only=5", 0, "");
        pins.emplace_back(&m_text, "Wave File", DR_IN, DT_TEXT, "", "wav", IOF_FILENAME, "");
    }
    void Open() override {
        ug_base::Open();
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    }
    // The members are read at the moment of the call and copied into the record, so a later value
    // on the same pin does not alter earlier entries.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type /*state*/) override {
        const int pin = connection->m_target->GetIndex();
        m_changes.push_back({time, pin, pin == PN_LIST ? m_list : m_one, pin == PN_TEXT ? m_text : ""});
    }
    // Returns a copy in order of arrival. A test can keep one result while the engine runs on and
    // compare its size with a later one.
    std::vector<Change> Of(int pin) const {
        std::vector<Change> out;
        for (const Change& c : m_changes)
            if (c.pin == pin) out.push_back(c);
        return out;
    }

    int16_t m_list = 0;
    int16_t m_one = 0;
    std::string m_text;
    std::vector<Change> m_changes;
};

// The suite registers the recorder as a module type, so that a document can hold it and the engine
// builds it like a built-in unit. Tests then make a Rig, adjust the control, start it and compare
// what the recorder saw before and after an action.
class ListTextEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The database is attached first, since the lookups and the registration below work on it.
        s_types = test::AttachControlTypes("/tmp/kv-list-text-engine-test/");
        s_list = FindBuiltInType("List Entry");
        s_text = FindBuiltInType("Text Entry");
        s_recorder = test::AddUnitType("T Choice Recorder", MTF_STRUCTURE, &ChoiceRecorder::CreateInstance);
    }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // A recorder with one control wired to it. Construction and Start are separate so that a test
    // can set patch values, plugs and observers before the engine is built.
    struct Rig {
        // The flag chooses between the text control and the list control; the pointer of the one
        // not made stays null, and Start uses that to tell them apart.
        explicit Rig(const char* input, bool text = false) : d(s_types, 44100.0f) {
            recorder_module = d.Add(s_recorder);
            if (text) {
                text_control = static_cast<Ctl_Text*>(d.root->AddChild(s_text->CreateDocObject()));
                // Lets the text follow program changes, which the program change test depends on.
                text_control->FindPlugByName("Ignore Program Change")->SetDefaultValue("0");
                // EXPECT and not ASSERT, because an ASSERT returns from its function and cannot be
                // used in a constructor.
                EXPECT_NE(text_control->FindPlugByName("Text Out")->ConnectTo(recorder_module->FindPlugByName(input)),
                          nullptr);
            } else {
                combo = static_cast<Ctl_Combo*>(d.root->AddChild(s_list->CreateDocObject()));
                EXPECT_NE(combo->FindPlugByName("Choice")->ConnectTo(recorder_module->FindPlugByName(input)), nullptr);
            }
        }
        // Fetches the units once the engine has been built, then runs to 64 so that the initial
        // values have reached the recorder before a test starts counting. A failed ASSERT leaves
        // Start alone; the calling test goes on.
        void Start() {
            d.Start();
            recorder = dynamic_cast<ChoiceRecorder*>(recorder_module->GetUnit());
            ASSERT_NE(recorder, nullptr);
            if (combo) {
                list_unit = dynamic_cast<ug_combobox*>(combo->GetUnit());
                ASSERT_NE(list_unit, nullptr);
            }
            if (text_control) {
                text_unit = dynamic_cast<ug_text_entry*>(text_control->GetUnit());
                ASSERT_NE(text_unit, nullptr);
            }
            d.RunTo(64);
        }

        EngineControlDocument d;
        // The rig borrows these pointers and never deletes what they point to.
        CUG* recorder_module = nullptr;
        Ctl_Combo* combo = nullptr;
        Ctl_Text* text_control = nullptr;
        // The three unit pointers are null until Start has run.
        ChoiceRecorder* recorder = nullptr;
        ug_combobox* list_unit = nullptr;
        ug_text_entry* text_unit = nullptr;
    };

    static test::ControlTypes s_types;
    static Module_Info* s_list;
    static Module_Info* s_text;
    static Module_Info* s_recorder;
};

test::ControlTypes ListTextEngine::s_types;
Module_Info* ListTextEngine::s_list = nullptr;
Module_Info* ListTextEngine::s_text = nullptr;
Module_Info* ListTextEngine::s_recorder = nullptr;

TEST_F(ListTextEngine, APositionPicksTheNearestItemValue) {
    Rig rig("List In");
    rig.Start();
    EXPECT_EQ(rig.combo->GetEnumList(), "Low=0,Mid,High");
    struct Case {
        float x;
        int value;
        bool changed;
    };
    // In order: each case starts from the value the one before left.
    for (const Case& c : {Case{0.25f, 1, true}, Case{0.74f, 1, false}, Case{0.75f, 2, true}, Case{0.24f, 0, true},
                          Case{1.0f, 2, true}, Case{0.0f, 0, true}}) {
        SCOPED_TRACE(c.x);
        // The start has already recorded values, so each case counts from here.
        const size_t before = rig.recorder->Of(ChoiceRecorder::PN_LIST).size();
        const uint32_t t = rig.d.Clock();
        // The answer tells whether the item value changed, not whether the position did: going
        // from 0.25 to 0.74 stays on item 1, answers false and sends nothing.
        EXPECT_EQ(rig.list_unit->SetNormalisedValue(c.x), c.changed);
        EXPECT_EQ(rig.list_unit->GetValueText(), std::to_string(c.value));
        rig.d.RunTo(t + 64);
        const auto seen = rig.recorder->Of(ChoiceRecorder::PN_LIST);
        ASSERT_EQ(seen.size(), before + (c.changed ? 1 : 0));
        if (c.changed) {
            EXPECT_EQ(seen.back().value, c.value);
            // The change carries the clock at which it was set, not the end of the stretch that
            // was run to deliver it.
            EXPECT_EQ(seen.back().time, t);
        }
    }
    EXPECT_EQ(rig.list_unit->GetNormalisedValue(), 0.0f);
    EXPECT_TRUE(rig.list_unit->SetNormalisedValue(0.5f));
    // Read back, the position is that of the chosen item: 1 of 0..2 gives 0.5.
    EXPECT_EQ(rig.list_unit->GetNormalisedValue(), 0.5f);
    // The panel learns the value from the refresh.
    rig.d.Idle();
    EXPECT_EQ(rig.combo->GetValueText(), "1");
}

TEST_F(ListTextEngine, AOneItemListGivesItsValueEverywhere) {
    Rig rig("One In");
    rig.Start();
    // The item's value 5 comes from the list text, so it shows that the unit answers with item
    // values and not with indexes.
    for (float x : {0.0f, 0.3f, 0.5f, 1.0f}) {
        rig.list_unit->SetNormalisedValue(x);
        EXPECT_EQ(rig.list_unit->GetValueText(), "5") << x;
        // No division by zero: the position of a one-value list is 0.
        EXPECT_EQ(rig.list_unit->GetNormalisedValue(), 0.0f) << x;
    }
}

TEST_F(ListTextEngine, EveryRecallResendsTheValueEvenWhenUnchanged) {
    Rig rig("List In");
    // Set before Start, so 2 is the value the unit begins with.
    rig.combo->SetPatchInt(0, 2);
    rig.Start();
    ASSERT_FALSE(rig.recorder->Of(ChoiceRecorder::PN_LIST).empty());
    EXPECT_EQ(rig.recorder->Of(ChoiceRecorder::PN_LIST).back().value, 2);
    const size_t before = rig.recorder->Of(ChoiceRecorder::PN_LIST).size();
    // This path sends without comparing, unlike SetNormalisedValue, which stays silent when the
    // value is the same.
    rig.combo->SendValueToUnit();  // the same value again
    rig.d.RunTo(256);
    const auto seen = rig.recorder->Of(ChoiceRecorder::PN_LIST);
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back().value, 2);
}

TEST_F(ListTextEngine, AFedInputsValueBecomesTheControlsOwn) {
    test::NoticeRecorder seen;  // outlives the control it observes
    Rig rig("List In");
    test::ObserveParameter(rig.combo, &seen);
    CPlug2* input = rig.recorder_module->FindPlugByName("List In");
    input->SetDefaultValue("2");
    // The input offers its own value up the wire and the control adopts it, with one notice for
    // its observers in all.
    input->PassUpstream(input, NC_SOURCE_VALUE);
    EXPECT_EQ(rig.combo->GetValueText(), "2");
    EXPECT_EQ(seen.Count(NC_VALUE_CHANGED), 1);
    // A changed list refills a combo box; codes it does not know change
    // nothing.
    input->PassUpstream(input, NC_SOURCE_CHOICES);
    EXPECT_EQ(seen.Count(NC_CHOICES_CHANGED), 1);
    input->PassUpstream(input, NC_REDRAW);
    // The two notices are the value and the choices; the redraw code added none.
    EXPECT_EQ(seen.seen.size(), 2u);
}

// A combo box can refill its list in place and tells its parameter observers. The other
// appearances tried here have to be built again, which the container announces as a changed child.
TEST_F(ListTextEngine, AChangedListRebuildsEveryAppearanceButTheComboBox) {
    for (const char* appearance : {"0", "1", "5", "7"}) {
        SCOPED_TRACE(appearance);
        test::NoticeRecorder container_seen, parameter_seen;  // outlive what they observe
        Rig rig("List In");
        // Set before the observers are added, so that notices caused by the new appearance itself
        // are not counted.
        rig.combo->FindPlugByName("Appearance")->SetDefaultValue(appearance);
        rig.d.root->AddNotifiable(&container_seen);
        test::ObserveParameter(rig.combo, &parameter_seen);
        CPlug2* input = rig.recorder_module->FindPlugByName("List In");
        input->PassUpstream(input, NC_SOURCE_CHOICES);
        const bool combo_box = std::string(appearance) == "0";
        EXPECT_EQ(parameter_seen.Count(NC_CHOICES_CHANGED), combo_box ? 1 : 0);
        EXPECT_EQ(container_seen.Count(NC_CHILD_CHANGED), combo_box ? 0 : 1);
        rig.d.root->RemoveNotifiable(&container_seen);
    }
}

// Without a wire there is no item list to borrow, so the control shows a placeholder, and both
// limits are 0.
TEST_F(ListTextEngine, AnUnwiredListOffersNone) {
    EngineControlDocument d(s_types);
    auto* combo = static_cast<Ctl_Combo*>(d.root->AddChild(s_list->CreateDocObject()));
    EXPECT_EQ(combo->GetEnumList(), "<none>");
    EXPECT_EQ(combo->GetMinimum(), 0);
    EXPECT_EQ(combo->GetMaximum(), 0);
}

TEST_F(ListTextEngine, ACommittedEditSendsTheTextOnce) {
    Rig rig("Wave File", true);
    // Stored before Start, so this text arrives with the initial values and not as an edit.
    rig.text_control->SetPatchText(0, "first.wav");
    rig.Start();
    auto seen = rig.recorder->Of(ChoiceRecorder::PN_TEXT);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().text, "first.wav");
    const size_t before = seen.size();
    // A long text: the unit made room for it on this thread.
    const std::string path = "/tmp/" + std::string(5000, 'x') + ".wav";
    rig.text_control->SetValueText(path);
    rig.d.RunTo(256);
    seen = rig.recorder->Of(ChoiceRecorder::PN_TEXT);
    // One more entry and no more: an edit that was sent twice would fail here even though the last
    // text is right.
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back().text, path);
    EXPECT_EQ(rig.text_unit->GetText(), path);
    // The same text again is no edit.
    rig.text_control->SetValueText(path);
    rig.d.RunTo(512);
    EXPECT_EQ(rig.recorder->Of(ChoiceRecorder::PN_TEXT).size(), before + 1);
}

// A program without text must still be sent, or the receiver would keep the text of the program
// before it. The count shows that a send took place.
TEST_F(ListTextEngine, AProgramChangeSendsThatProgramsTextEvenWhenEmpty) {
    Rig rig("Wave File", true);
    rig.text_control->SetPatchText(0, "zero.wav");
    rig.text_control->SetPatchText(1, "");
    rig.text_control->SetPatchText(2, "two.wav");
    rig.Start();
    // Program 2 comes first so that the later move to program 1 starts from a text that differs
    // from the initial one.
    rig.d.unit->SendProgramChange(rig.d.unit, 2);
    rig.d.RunTo(256);
    EXPECT_EQ(rig.recorder->Of(ChoiceRecorder::PN_TEXT).back().text, "two.wav");
    const size_t before = rig.recorder->Of(ChoiceRecorder::PN_TEXT).size();
    rig.d.unit->SendProgramChange(rig.d.unit, 1);
    rig.d.RunTo(512);
    const auto seen = rig.recorder->Of(ChoiceRecorder::PN_TEXT);
    ASSERT_EQ(seen.size(), before + 1);
    EXPECT_EQ(seen.back().text, "");
}

TEST_F(ListTextEngine, RoutedControllersLeaveTheTextAlone) {
    Rig rig("Wave File", true);
    rig.text_control->SetPatchText(0, "keep.wav");
    rig.Start();
    // Counts the changes of all pins, so a stray value on a list input would be noticed too.
    const size_t before = rig.recorder->m_changes.size();
    // The event carries its value as an integer, so the float's bits are passed unchanged; a plain
    // conversion would turn 0.8 into 0.
    rig.text_unit->AddEvent(rig.text_unit->NewEvent(rig.d.Clock(), UET_MIDI_CONTROLLER, 7, std::bit_cast<int32_t>(0.8f)));
    rig.d.RunTo(512);
    EXPECT_EQ(rig.recorder->m_changes.size(), before);
    EXPECT_EQ(rig.text_unit->GetText(), "keep.wav");
    // The text is read through GetText; the value text of this unit stays empty even while it
    // holds one.
    EXPECT_EQ(rig.text_unit->GetValueText(), "");
}

// Runs on the document alone, since the engine is never started. The control learns from the pin
// it feeds that the text is a file name and which extension it has.
TEST_F(ListTextEngine, WiringToAFileInputRebuildsWithABrowseButton) {
    test::NoticeRecorder container_seen;
    EngineControlDocument d(s_types);
    CUG* recorder = d.Add(s_recorder);
    auto* text = static_cast<Ctl_Text*>(d.root->AddChild(s_text->CreateDocObject()));
    d.root->AddNotifiable(&container_seen);
    EXPECT_FALSE(text->IsFileName());
    CLine2* wire = text->FindPlugByName("Text Out")->ConnectTo(recorder->FindPlugByName("Wave File"));
    ASSERT_NE(wire, nullptr);
    EXPECT_TRUE(text->IsFileName());
    EXPECT_EQ(text->GetFileExtension(), "wav");
    EXPECT_EQ(text->GetStoredFileExtension(), "wav");
    // Only a changed extension rebuilds the control.
    const int rebuilt = container_seen.Count(NC_CHILD_CHANGED);
    text->SetFileExtension("wav");
    EXPECT_EQ(container_seen.Count(NC_CHILD_CHANGED), rebuilt);
    // Without the wire the control is plain text again and the stored extension is cleared. That
    // is a changed extension, so it is rebuilt once more.
    wire->Delete();
    EXPECT_FALSE(text->IsFileName());
    EXPECT_EQ(text->GetStoredFileExtension(), "");
    EXPECT_GT(container_seen.Count(NC_CHILD_CHANGED), rebuilt);
    // The recorder was declared first and outlives the document; taking it off here keeps notices
    // sent during teardown out of it.
    d.root->RemoveNotifiable(&container_seen);
}

// A text control of a container with three programs.
struct ThreeProgramText : Ctl_Text {
    // Sets the count directly, which saves building a container that really has three programs.
    explicit ThreeProgramText(Module_Info* type) : Ctl_Text(type) { m_patch_count = 3; }
};

TEST_F(ListTextEngine, AProgramNameControlListsTheProgramsTexts) {
    EngineControlDocument d(s_types);
    auto* text = d.root->AddChild(new ThreeProgramText(s_text));
    // Makes the control keep a text for each program, which the three texts below need.
    text->FindPlugByName("Ignore Program Change")->SetDefaultValue("0");
    text->SetPatchText(0, "A");
    text->SetPatchText(1, "B");
    text->SetPatchText(2, "C");
    EXPECT_EQ(text->GetEnumList(), "");
    // The name alone switches the list on: the same three texts gave an empty list a line earlier.
    text->SetName("Program Name");
    // The first item carries its number and the rest count up from it, so C is 2, which is also
    // the maximum.
    EXPECT_EQ(text->GetEnumList(), "A=0,B,C");
    EXPECT_EQ(text->GetMaximum(), 2);
}

}  // namespace
}  // namespace kv
