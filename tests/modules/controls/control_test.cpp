// The panel-control base: values per program, their texts, the effective
// patch count, announcements, the pin a control adopts when it is wired and
// forgets when the wire goes, ids unique per container, geometry, MIDI
// assignment plugs, and the stored record with its version gates.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "parameters/param_msg_map_row.h"
#include "tests/modules/controls/controls_fixture.h"

namespace kv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ControlDocument;
using test::Notice;
using test::NoticeRecorder;

// A control that keeps one value of the given datatype per program, for
// the datatypes the slider does not use.
class TypedControl : public CControl {
public:
    // Named by this descriptor, a stored TypedControl can be found again: Classes() adds it to the
    // registry that Load hands to the reader, and CControl's descriptor is its parent.
    static const RuntimeClass s_class;
    // Serves creation without arguments when a record is loaded. DT_TEXT makes such a control
    // match the text records that the last test stores and reads.
    TypedControl() : TypedControl(nullptr, DT_TEXT) {}
    TypedControl(Module_Info* type, int datatype) : CControl(type) { SetDatatype(datatype); }
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
};
// The class name is repeated by hand in the damaged record of the last test, so a rename here has
// to be made there too.
const RuntimeClass TypedControl::s_class{"T TypedControl", 1, false, &CreateSerializable<TypedControl>,
                                         &CControl::s_class};

// The document's own classes plus the test control. The registry is built on the first call and
// shared afterwards, so it does not depend on the order in which static objects are set up.
const ClassRegistry& Classes() {
    static const ClassRegistry classes = [] {
        ClassRegistry c = DocumentClasses();
        c.Add(&TypedControl::s_class);
        return c;
    }();
    return classes;
}

class Controls : public ::testing::Test {
protected:
    // Runs once for the suite. Until then the pointers in s_types are null, and the tests build
    // their documents from them.
    static void SetUpTestSuite() { s_types = test::AttachControlTypes("/tmp/kv-controls-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // Returns the object's record as bytes; the caller keeps the object.
    static Bytes Store(Serializable* object) {
        Archive writer;
        writer.WriteObject(object);
        return writer.TakeBytes();
    }
    // Reads one object back as a file of the given version. The result may be null, so callers
    // assert on it before use. The check for leftover bytes catches a reader that gets the fields
    // right but stops too early or skips a trailing one.
    template <class T>
    static std::unique_ptr<T> Load(const Bytes& bytes, int version = kCurrentFileVersion) {
        Archive reader(bytes, Classes());
        // The version has to be known before the object is read, because it decides which fields
        // the reader expects.
        reader.SetFileVersion(version);
        std::unique_ptr<T> object(reader.ReadObject<T>());
        EXPECT_EQ(reader.BytesLeft(), 0u);
        return object;
    }

    static test::ControlTypes s_types;
};

test::ControlTypes Controls::s_types;

// The same value is read as program 0's text and as the current text, since a new document is on
// program 0.
TEST_F(Controls, DoubleTextsTakeTheirDecimalsFromTheMagnitude) {
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    struct Case {
        double volts;
        const char* text;
    };
    // The cases sit at the borders where the decimals change, and the choice comes before
    // rounding: 0.9996 is still below 1, takes three decimals and becomes 1.000; 99.999 is below
    // 100, takes two and becomes 100.00, while 100.0 itself takes one. Negative values keep three:
    // -2.0 gives -2.000, whereas 2.5 gives 2.50 in the program-change test.
    for (const Case& c : {Case{0.5, "0.500"}, Case{12.25, "12.25"}, Case{150.0, "150.0"}, Case{-2.0, "-2.000"},
                          Case{0.9996, "1.000"}, Case{99.999, "100.00"}, Case{100.0, "100.0"}, Case{0.0, "0.000"}}) {
        s->SetPatchDouble(0, c.volts);
        EXPECT_EQ(s->GetPatchText(0), c.text) << c.volts;
        EXPECT_EQ(s->GetValueText(), c.text) << c.volts;
    }
}

// These controls stand alone, outside any container, so the conversions are tested without a
// document. A datatype with no text form answers a fixed message instead of failing.
TEST_F(Controls, TextsOfTheOtherDatatypes) {
    TypedControl ints(s_types.plain_control, DT_ENUM);
    ints.SetPatchText(0, "-12");
    EXPECT_EQ(ints.GetPatchText(0), "-12");
    EXPECT_EQ(ints.GetPatchInt(0), -12);
    TypedControl texts(s_types.plain_control, DT_TEXT);
    texts.SetPatchText(0, "hello");
    EXPECT_EQ(texts.GetPatchText(0), "hello");
    TypedControl flags(s_types.plain_control, DT_BOOL);
    EXPECT_EQ(flags.GetPatchText(0), "UnSupported Datatype");
}

// Covers the three ways a control can stand towards programs: the plug at "0" gives 128 values,
// the plug at "1" gives one, and a type without the plug also gives one.
TEST_F(Controls, ValuesArePerProgramOnlyWithIgnoreProgramChangeOff) {
    ControlDocument d(s_types);
    Ctl_Slider* per_program = d.AddProgramSlider();
    Ctl_Slider* single = d.AddSlider();
    single->FindPlugByName("Ignore Program Change")->SetDefaultValue("1");
    auto* plain = d.root->AddChild(new TypedControl(s_types.plain_control, DT_DOUBLE));

    EXPECT_EQ(per_program->GetPatchCount(), 128);
    EXPECT_TRUE(per_program->HasPatchValues());
    EXPECT_EQ(single->GetPatchCount(), 1);
    EXPECT_FALSE(single->HasPatchValues());
    EXPECT_EQ(plain->GetPatchCount(), 1);  // no "Ignore Program Change" plug

    d.root->SetCurrentProgram(3);
    // The write goes to the slot of the control's current program: slot 3 for per_program, but
    // slot 0 for the two controls that do not follow the program.
    for (CControl* c : std::vector<CControl*>{per_program, single, plain}) c->SetValueText("4");
    d.root->SetCurrentProgram(0);
    // Back on program 0 the slider shows its untouched slot, and the 4 waits in slot 3. The other
    // two still show 4.00, because their slot did not change with the program.
    EXPECT_EQ(per_program->GetValueText(), "0.000");
    EXPECT_EQ(per_program->GetPatchText(3), "4.00");
    EXPECT_EQ(single->GetValueText(), "4.00");
    EXPECT_EQ(plain->GetValueText(), "4.00");
    EXPECT_EQ(single->GetPatchText(3), "0.000");  // never written: program 3 is not its current one
}

TEST_F(Controls, AProgramChangeIsAnnouncedQuietlyByControlsWithProgramValuesOnly) {
    // Declared before the document so that they are destroyed after it: the controls may still
    // notify while they go.
    NoticeRecorder seen_a, seen_b, seen_single;
    ControlDocument d(s_types);
    Ctl_Slider* a = d.AddProgramSlider();
    Ctl_Slider* b = d.AddProgramSlider();
    Ctl_Slider* single = d.AddSlider();
    single->FindPlugByName("Ignore Program Change")->SetDefaultValue("1");
    // Written before the observers are attached, so the lists checked below hold only what the
    // program change itself caused.
    a->SetPatchDouble(2, 2.5);
    b->SetPatchDouble(2, 7.5);
    test::ObserveParameter(a, &seen_a);
    test::ObserveParameter(b, &seen_b);
    test::ObserveParameter(single, &seen_single);

    d.root->SetCurrentProgram(2);
    EXPECT_EQ(a->GetValueText(), "2.50");
    // The slider's range is 0 to 10 here, so 2.5 becomes (2.5 - 0) / (10 - 0) = 0.25, and 7.5
    // becomes 0.75 below.
    EXPECT_FLOAT_EQ(a->GetNormalised(), 0.25f);
    EXPECT_EQ(b->GetValueText(), "7.50");
    EXPECT_FLOAT_EQ(b->GetNormalised(), 0.75f);
    // One notice per control, with 1 as its data. A value set directly is announced with 0, as the
    // next test shows, so an observer can tell the two apart.
    EXPECT_EQ(seen_a.seen, (std::vector<Notice>{{NC_VALUE_CHANGED, 1}}));
    EXPECT_EQ(seen_b.seen, (std::vector<Notice>{{NC_VALUE_CHANGED, 1}}));
    EXPECT_TRUE(seen_single.seen.empty());
}

TEST_F(Controls, AnEqualValueNeitherNotifiesNorMarksTheDocument) {
    NoticeRecorder seen;
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    s->SetPatchDouble(0, 3.0);
    test::ObserveParameter(s, &seen);
    // Taken after the first write, which may have marked the document itself; only later marks
    // count.
    const int marks = d.doc.document.m_modified_calls;
    s->SetPatchDouble(0, 3.0);
    // The text "3" differs from the displayed "3.00" but means the same number, so equality has to
    // be judged on the value and not on the text.
    s->SetValueText("3");
    EXPECT_TRUE(seen.seen.empty());
    EXPECT_EQ(d.doc.document.m_modified_calls, marks);
    s->SetValueText("3.5");
    EXPECT_EQ(seen.seen, (std::vector<Notice>{{NC_VALUE_CHANGED, 0}}));
    // Only growth is required, so a change may mark the document more than once.
    EXPECT_GT(d.doc.document.m_modified_calls, marks);
}

TEST_F(Controls, ProgramsOutsideTheStoredRangeAreNeverWrittenAndReadAsProgramZero) {
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddProgramSlider();
    s->SetPatchDouble(0, 1.0);
    // These two writes must be dropped, not clamped: clamping would put 9.0 into program 127,
    // which the next check finds still at zero.
    s->SetPatchDouble(128, 9.0);
    s->SetPatchDouble(100000, 9.0);
    EXPECT_EQ(s->GetPatchText(127), "0.000");
    // Program 0 holds 1.0 and program 127 holds 0.0, so reading 1.0 shows a fall back to program 0
    // rather than to the last program. The read made for the unit has to agree with the other two.
    for (int program : {128, 500, 65535}) {
        EXPECT_EQ(s->GetPatchText(program), "1.00") << program;
        EXPECT_EQ(s->GetPatchDouble(program), 1.0) << program;
        EXPECT_EQ(s->ReadPatchDoubleForUnit(program), 1.0) << program;
    }
}

// CopyPatchValue takes the source program, then the first and last program to fill, both included.
TEST_F(Controls, CopyingAValueClampsTheRangeAndAnnouncesTheCurrentProgramOnly) {
    NoticeRecorder seen;
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddProgramSlider();
    d.root->SetCurrentProgram(5);
    s->SetPatchDouble(1, 6.0);
    test::ObserveParameter(s, &seen);
    s->CopyPatchValue(1, 2, 4);  // program 5 not among them
    EXPECT_TRUE(seen.seen.empty());
    // The end of 1000 is cut to 127, and the programs from 120 up receive the 6.0. The current
    // program 5 is outside this range as well, so there is still no notice.
    s->CopyPatchValue(1, 120, 1000);
    EXPECT_EQ(s->GetPatchText(127), "6.00");
    s->CopyPatchValue(1, 5, 5);
    // Of the three copies so far only the one that reached program 5 was announced, and with 0,
    // like a value set directly.
    EXPECT_EQ(seen.seen, (std::vector<Notice>{{NC_VALUE_CHANGED, 0}}));
    for (int p : {2, 3, 4, 5, 120, 127}) EXPECT_EQ(s->GetPatchDouble(p), 6.0) << p;
    EXPECT_EQ(s->GetPatchDouble(6), 0.0);
    s->CopyPatchValue(128, 0, 127);  // no program 128: nothing
    EXPECT_EQ(s->GetPatchDouble(0), 0.0);
}

// Checks the id function first on a hand-made list of children, then through AddChild, which uses
// up ids in a real container.
TEST_F(Controls, UniqueIdsTakeTheWantedIdOnlyWhenFree) {
    ControlDocument d(s_types);
    std::vector<CDocOb*> children;
    std::vector<std::unique_ptr<TypedControl>> owned;
    for (int id : {5, 7, 2}) {
        owned.push_back(std::make_unique<TypedControl>(s_types.plain_control, DT_DOUBLE));
        owned.back()->SetParameterId(id);
        children.push_back(owned.back().get());
    }
    CUG other_module(s_types.target);
    // A child that is not a control, to show that the search passes over it.
    children.push_back(&other_module);
    struct Case {
        int wanted;
        int expected;
    };
    // With 5, 7 and 2 in use, the free ids 3 and 0 are granted as asked. A taken id (5 or 7) or a
    // negative one gets the largest id in use plus one: 7 + 1 = 8.
    for (const Case& c : {Case{3, 3}, Case{0, 0}, Case{5, 8}, Case{7, 8}, Case{-1, 8}}) {
        EXPECT_EQ(MakeUniqueControlId(children, c.wanted, nullptr), c.expected) << c.wanted;
    }
    // The control itself does not count.
    EXPECT_EQ(MakeUniqueControlId(children, 5, owned[0].get()), 5);
    // With no children a negative wish gives 0, the first id.
    EXPECT_EQ(MakeUniqueControlId({}, -4, nullptr), 0);
    // With the largest int in use, one more would overflow: the smallest
    // free id instead.
    owned[1]->SetParameterId(INT_MAX);
    // The ids in use are now 1, INT_MAX and 0, so the smallest free one is 2.
    owned[2]->SetParameterId(0);
    owned[0]->SetParameterId(1);
    EXPECT_EQ(MakeUniqueControlId(children, INT_MAX, nullptr), 2);

    // Added to a container, each control gets an id of its own.
    Ctl_Slider* a = d.AddSlider();
    Ctl_Slider* b = d.AddSlider();
    auto* c = static_cast<Ctl_Slider*>(s_types.slider->CreateDocObject());
    // The wish is made before AddChild, which settles the id. Slider b already holds 1, the
    // largest in use, so c ends up with 1 + 1 = 2.
    c->SetParameterId(1);
    d.root->AddChild(c);
    EXPECT_EQ(a->GetParameterId(), 0);
    EXPECT_EQ(b->GetParameterId(), 1);
    EXPECT_EQ(c->GetParameterId(), 2);
}

TEST_F(Controls, ThePanelRectangleIsTheControlsOwn) {
    NoticeRecorder seen;
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    EXPECT_EQ(s->GetRect(VIEW_PANEL), (Rect{0, 0, 10, 10}));
    // A control has two notifiers, one as a document object and one as a parameter. The cast picks
    // the first, where rectangle changes are announced; ObserveParameter picks the other.
    static_cast<CDocOb*>(s)->AddNotifiable(&seen);
    s->SetRect(VIEW_PANEL, Rect{10, 20, 60, 80});
    // The repeated rectangle is deliberate: the list checked next may hold one notice, not two.
    s->SetRect(VIEW_PANEL, Rect{10, 20, 60, 80});
    EXPECT_EQ(seen.seen, (std::vector<Notice>{{NC_RECT_CHANGED, 0x80}}));
    EXPECT_EQ(s->GetRect(VIEW_PANEL), (Rect{10, 20, 60, 80}));
    // The structure view keeps a rectangle of its own, so setting it must leave the panel's as it
    // was.
    s->SetRect(VIEW_STRUCTURE, Rect{1, 2, 3, 4});
    EXPECT_EQ(s->GetRect(VIEW_STRUCTURE), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(s->GetRect(VIEW_PANEL), (Rect{10, 20, 60, 80}));
}

// The property panel's controller and NRPN rows over a slider: the row at
// -1 shows "<None>"; choosing "7 - Volume" in its list stores 7 in the
// slider's plug, and the row redraws; the NRPN row takes 16383.
TEST_F(Controls, AssignmentRowsWriteThroughToTheControlsPlugs) {
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    // Both rows refer to the slider and are declared after the document, so they are destroyed
    // while it still exists.
    ParamMsgMapRow controller(s, PMM_CONTROLLER);
    ParamMsgMapRow nrpn(s, PMM_NRPN);
    NoticeRecorder row_seen;
    controller.AddNotifiable(&row_seen);
    EXPECT_EQ(controller.GetDisplayText(), "<None>");
    controller.SetValueText("7");  // the list writes the chosen item's number
    EXPECT_EQ(s->FindPlugByName("MIDI Controller ID")->GetValueText(), "7");
    EXPECT_EQ(controller.GetDisplayText(), "7 - Volume");
    // At least one notice is asked for, since the exact number of redraws is not part of the rule.
    EXPECT_GE(row_seen.Count(NC_VALUE_CHANGED), 1);
    nrpn.SetValueText("16383");
    EXPECT_EQ(s->FindPlugByName("MIDI NRPN")->GetValueText(), "16383");
    EXPECT_EQ(nrpn.GetValueText(), "16383");
    // The recorder is declared after the row and is therefore destroyed first; left attached, the
    // row would keep a pointer to a dead observer.
    controller.RemoveNotifiable(&row_seen);
}

TEST_F(Controls, MidiAssignmentPlugsAreReadAndWrittenAsNumbers) {
    NoticeRecorder plain_seen;
    NoticeRecorder seen;
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    // The two plugs start differently: -1 stands for no controller, while the NRPN plug starts at
    // 0.
    EXPECT_EQ(s->GetMidiController(), -1);
    EXPECT_EQ(s->GetMidiNrpn(), 0);
    test::ObserveParameter(s, &seen);
    s->SetMidiController(74);
    s->SetMidiNrpn(300);
    // The setters store through the plugs, so the plug's text and the getter must show the same
    // number.
    EXPECT_EQ(s->FindPlugByName("MIDI Controller ID")->GetValueText(), "74");
    EXPECT_EQ(s->FindPlugByName("MIDI NRPN")->GetValueText(), "300");
    EXPECT_EQ(s->GetMidiController(), 74);
    EXPECT_EQ(s->GetMidiNrpn(), 300);
    EXPECT_GE(seen.Count(NC_MIDI_CC_CHANGED), 1);
    EXPECT_GE(seen.Count(NC_NRPN_CHANGED), 1);

    // A control without the NRPN plug answers -1 and writes nothing.
    TypedControl plain(s_types.plain_control, DT_DOUBLE);
    test::ObserveParameter(&plain, &plain_seen);
    // The plain type has a controller pin but no NRPN pin. The -1 tells this case from a present
    // plug that holds 0.
    EXPECT_EQ(plain.GetMidiNrpn(), -1);
    plain.SetMidiNrpn(5);
    EXPECT_EQ(plain_seen.Count(NC_NRPN_CHANGED), 0);
}

TEST_F(Controls, AppearancePlugsMakeTheContainerRebuildTheControl) {
    NoticeRecorder container_seen, seen;
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    // Watches the container as a document object, which is where it announces changes to its
    // children.
    static_cast<CDocOb*>(d.root.get())->AddNotifiable(&container_seen);
    test::ObserveParameter(s, &seen);
    for (const char* name : {"Appearance", "Show Readout", "Show Title On Panel"}) {
        // Both lists are emptied for each plug, so that the exact comparisons below see one change
        // only.
        container_seen.seen.clear();
        seen.seen.clear();
        CPlug2* plug = s->FindPlugByName(name);
        // Picks a text that differs from the present one, whatever the plug's default is, because
        // an equal value might announce nothing.
        plug->SetDefaultValue(plug->GetValueText() == "2" ? "3" : "2");
        // The notice carries the child's address as a CDocOb. The cast matters: with several base
        // classes the address of the CDocOb part can differ from that of the slider.
        EXPECT_EQ(container_seen.seen, (std::vector<Notice>{{NC_CHILD_CHANGED, test::Data(static_cast<CDocOb*>(s))}}))
            << name;
        EXPECT_EQ(seen.seen, (std::vector<Notice>{{NC_VALUE_CHANGED, 1}})) << name;
    }
}

// ---- adopting the wired pin ---------------------------------------------------

TEST_F(Controls, TheFirstWireAdoptsThePinAndLosingItForgetsIt) {
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddProgramSlider();
    CUG* target = d.Add(s_types.target);
    // A value in a program other than the current one, to show below that adoption overwrites
    // every program and not just the one on display.
    s->SetPatchDouble(7, 9.0);
    CLine2* wire = s->FindPlugByName("Signal Out")->ConnectTo(target->FindPlugByName("Cutoff"));
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(s->GetName(), "Cutoff");
    EXPECT_EQ(s->GetHint(), "the cutoff");
    // The pin's range text is "100,0,5,-5"; its third number becomes the high value and its fourth
    // the low one. The pin's default "3.5" then fills the programs.
    EXPECT_EQ(s->FindPlugByName("Lo Value")->GetValueText(), "-5.000");
    EXPECT_EQ(s->FindPlugByName("Hi Value")->GetValueText(), "5.000");
    for (int p : {0, 7, 127}) EXPECT_EQ(s->GetPatchText(p), "3.50") << p;
    EXPECT_EQ(s->FindPlugByName("Ignore Program Change")->GetValueText(), "0");

    // A second wire adopts nothing.
    CUG* other = d.Add(s_types.target);
    // "Tuning" was chosen because it carries the flag that switches program changes off. Had the
    // second wire been adopted, the plug would read "1" and the title would have changed.
    s->FindPlugByName("Signal Out")->ConnectTo(other->FindPlugByName("Tuning"));
    EXPECT_EQ(s->GetName(), "Cutoff");
    EXPECT_EQ(s->FindPlugByName("Ignore Program Change")->GetValueText(), "0");

    // The last wire going resets what the pin gave.
    s->SetPatchDouble(7, 4.0);
    // Loops over a copy of the wire list, since deleting a wire takes it out of the plug's own
    // list and would upset the iteration. Both wires have to go before the reset happens.
    for (CLine2* w : std::vector<CLine2*>(s->FindPlugByName("Signal Out")->GetWires())) w->Delete();
    EXPECT_EQ(s->FindPlugByName("Lo Value")->GetValueText(), "0.000");
    EXPECT_EQ(s->FindPlugByName("Hi Value")->GetValueText(), "10.000");
    for (int p : {0, 7, 127}) EXPECT_EQ(s->GetPatchDouble(p), 0.0) << p;
    EXPECT_EQ(s->GetName(), "Cutoff");  // the title stays
}

TEST_F(Controls, APinThatIgnoresProgramChangesSwitchesThemOffUntilTheWireGoes) {
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddProgramSlider();
    CUG* target = d.Add(s_types.target);
    CLine2* wire = s->FindPlugByName("Signal Out")->ConnectTo(target->FindPlugByName("Tuning"));
    ASSERT_NE(wire, nullptr);
    // Comes from the pin's IOF_IGNORE_PROGRAM_CHANGE flag. With the plug at "1" the patch count
    // drops from 128 to 1, and the pin's default "1" shows as 1.00.
    EXPECT_EQ(s->FindPlugByName("Ignore Program Change")->GetValueText(), "1");
    EXPECT_EQ(s->GetPatchCount(), 1);
    EXPECT_EQ(s->GetValueText(), "1.00");
    // The pin has no range: the defaults (100, 0, 10, 0).
    EXPECT_EQ(s->FindPlugByName("Hi Value")->GetValueText(), "10.000");
    wire->Delete();
    // The reset puts the plug back to "0", so the control has its 128 programs again.
    EXPECT_EQ(s->FindPlugByName("Ignore Program Change")->GetValueText(), "0");
    EXPECT_EQ(s->GetPatchCount(), 128);
}

TEST_F(Controls, WithoutEditingALostWireChangesNothing) {
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddProgramSlider();
    CUG* target = d.Add(s_types.target);
    CLine2* wire = s->FindPlugByName("Signal Out")->ConnectTo(target->FindPlugByName("Tuning"));
    ASSERT_NE(wire, nullptr);
    // Locked after wiring, so the adoption has taken place and only the reset is held back. The
    // plug and the value must keep what the pin gave them.
    d.doc.document.m_edit_allowed = false;
    wire->Delete();
    EXPECT_EQ(s->FindPlugByName("Ignore Program Change")->GetValueText(), "1");
    EXPECT_EQ(s->GetValueText(), "1.00");
}

TEST_F(Controls, MidiWiresAreNeitherAdoptedNorForgotten) {
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddProgramSlider();
    CUG* target = d.Add(s_types.target);
    s->SetPatchDouble(0, 6.0);
    const std::string name = s->GetName();
    CLine2* wire = s->FindPlugByName("MIDI Out")->ConnectTo(target->FindPlugByName("MIDI In"));
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(s->GetName(), name);
    wire->Delete();
    EXPECT_EQ(s->GetPatchDouble(0), 6.0);
    // Still the plain default text "10". An adoption or a reset would have rewritten it with
    // decimals as "10.000", so this also shows that the plug was not touched.
    EXPECT_EQ(s->FindPlugByName("Hi Value")->GetValueText(), "10");
}

// ---- the stored record --------------------------------------------------------

// The bytes a control appends to the module record.
Bytes ControlTail(int32_t id, const std::vector<double>& values, const Rect& rect, const std::string& hint) {
    // The order is fixed by the file format: id, number of values, the values, panel rectangle,
    // hint. This is the current layout for number values; older ones are built by OldSliderRecord.
    Archive ar;
    ar.WriteInt32(id);
    ar.WriteInt32(static_cast<int32_t>(values.size()));
    for (double v : values) ar.WriteDouble(v);
    WriteRect(ar, rect);
    ar.WriteString(hint);
    return ar.TakeBytes();
}

bool EndsWith(const Bytes& bytes, const Bytes& tail) {
    // The length is compared first, because stepping back further than the start of the bytes
    // would be undefined. Comparing only the end leaves the module part of the record out of these
    // tests.
    return bytes.size() >= tail.size() && std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<long>(tail.size()));
}

TEST_F(Controls, WithAPatchSelectModuleEveryProgramIsStored) {
    ControlDocument d(s_types);
    // The presence of this module in the container is what makes the slider store 128 values
    // instead of one.
    d.Add(s_types.patch_select);
    Ctl_Slider* s = d.AddProgramSlider();
    s->SetParameterId(42);
    std::vector<double> values(128, 0.0);
    for (int p = 0; p < 128; ++p) {
        // Gives each program a value of its own, from -3.0 for program 0 to 60.5 for program 127,
        // so a shifted or repeated slot shows up. Halves are exact in a double, which allows plain
        // equality.
        values[static_cast<std::size_t>(p)] = p * 0.5 - 3.0;
        s->SetPatchDouble(p, values[static_cast<std::size_t>(p)]);
    }
    s->SetRect(VIEW_PANEL, Rect{1, 2, 30, 40});
    s->SetHintText("tip");
    const Bytes bytes = Store(s);
    EXPECT_TRUE(EndsWith(bytes, ControlTail(42, values, Rect{1, 2, 30, 40}, "tip")));

    auto loaded = Load<Ctl_Slider>(bytes);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetParameterId(), 42);
    for (int p = 0; p < 128; ++p) EXPECT_EQ(loaded->GetPatchDouble(p), values[static_cast<std::size_t>(p)]) << p;
    EXPECT_EQ(loaded->GetRect(VIEW_PANEL), (Rect{1, 2, 30, 40}));
    EXPECT_EQ(loaded->GetHintText(), "tip");
    EXPECT_EQ(loaded->FindPlugByName("Ignore Program Change")->GetValueText(), "0");
}

TEST_F(Controls, WithoutAPatchSelectModuleOneValueIsStoredAndSpreadOnLoading) {
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddProgramSlider();
    s->SetPatchDouble(0, 2.0);
    // Program 9 differs on purpose: its 8.0 is left out of the record, and after loading it reads
    // 2.0 like the rest.
    s->SetPatchDouble(9, 8.0);
    const Bytes bytes = Store(s);
    EXPECT_TRUE(EndsWith(bytes, ControlTail(0, {2.0}, Rect{0, 0, 10, 10}, "")));
    auto loaded = Load<Ctl_Slider>(bytes);
    ASSERT_NE(loaded, nullptr);
    for (int p : {0, 9, 127}) EXPECT_EQ(loaded->GetPatchDouble(p), 2.0) << p;
}

// A slider record as a file of the given version stores it: no plugs, so
// the control keeps one value (no "Ignore Program Change" plug).
Bytes OldSliderRecord(int version, const std::vector<double>& values, int32_t count, int32_t id,
                      const std::string& hint, const std::vector<std::string>& old_texts = {}) {
    // Written field by field rather than by storing a slider, since the current writer cannot
    // produce the older layouts. The version checks below must match those of the reader, or later
    // fields would be read from the wrong place.
    Archive ar;
    ar.WriteUInt16(0xFFFF);
    ar.WriteUInt16(1);
    const std::string name = "Ctl_Slider";
    ar.WriteUInt16(static_cast<uint16_t>(name.size()));
    ar.WriteBytes(name.data(), name.size());
    if (version > 36) {  // the document-object record
        // Up to version 78 the module type is stored as a number, afterwards as text.
        if (version <= 78)
            ar.WriteInt32(5);
        else
            ar.WriteString("BI5");
        if (version < 59) ar.WriteUInt16(0);
    }
    ar.WriteCount(0);  // no plugs
    ar.WriteString("Old");
    if (version <= 7) ar.WriteInt32(5);
    ar.WriteUInt16(0);
    // Differs from the panel rectangle written further down, so a reader that mixes up the two is
    // noticed.
    if (version > 36) WriteRect(ar, Rect{0, 0, 20, 20});
    // Before version 19 the values are an array of texts, and the count, id and numbers passed in
    // are ignored.
    if (version < 19) {
        ar.WriteStringArray(old_texts);
    } else {
        if (version > 83) ar.WriteInt32(id);
        // The count is a separate argument and need not equal the number of values, which lets a
        // test write a damaged record.
        ar.WriteInt32(count);
        for (double v : values) ar.WriteDouble(v);
    }
    WriteRect(ar, Rect{5, 6, 7, 8});
    if (version > 60) ar.WriteString(hint);
    return ar.TakeBytes();
}

TEST_F(Controls, OlderFilesLackTheIdAndTheHint) {
    struct Case {
        int version;
        int id;
        const char* hint;
    };
    // The versions come in pairs on either side of a gate: the hint appears from 61 on, the id
    // from 84 on. The same id 17 and hint "h" are passed for each version, and where the field is
    // missing the control must keep 0 or an empty text.
    for (const Case& c : {Case{60, 0, ""}, Case{61, 0, "h"}, Case{83, 0, "h"}, Case{84, 17, "h"}}) {
        auto s = Load<Ctl_Slider>(OldSliderRecord(c.version, {4.0}, 1, 17, "h"), c.version);
        ASSERT_NE(s, nullptr) << c.version;
        EXPECT_EQ(s->GetParameterId(), c.id) << c.version;
        EXPECT_EQ(s->GetHintText(), c.hint) << c.version;
        EXPECT_EQ(s->GetPatchDouble(0), 4.0) << c.version;
        EXPECT_EQ(s->GetPatchDouble(127), 4.0) << c.version;
        EXPECT_EQ(s->GetRect(VIEW_PANEL), (Rect{5, 6, 7, 8})) << c.version;
    }
}

TEST_F(Controls, FilesBeforeVersion19HoldValueTexts) {
    // Version 18 is the last with texts, and 19, tested below, the first with numbers. The "7" is
    // there to be dropped, because without the plug the control keeps one value.
    auto s = Load<Ctl_Slider>(OldSliderRecord(18, {}, 0, 0, "", {"3.5", "7"}), 18);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetPatchDouble(0), 3.5);
    EXPECT_EQ(s->GetPatchDouble(1), 0.0);  // one value without program values
    EXPECT_EQ(s->GetRect(VIEW_PANEL), (Rect{5, 6, 7, 8}));
    auto v19 = Load<Ctl_Slider>(OldSliderRecord(19, {6.0}, 1, 0, ""), 19);
    ASSERT_NE(v19, nullptr);
    EXPECT_EQ(v19->GetPatchDouble(0), 6.0);
}

TEST_F(Controls, ValuesBeyondThePatchCountAreReadAndDropped) {
    // Two more values than there are programs. The surplus has to be read all the same: if it were
    // left in the archive, the rectangle and the hint "x" after it would come out wrong.
    std::vector<double> values(130);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i);
    auto s = Load<Ctl_Slider>(OldSliderRecord(kCurrentFileVersion, values, 130, 3, "x"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetPatchDouble(127), 127.0);
    EXPECT_EQ(s->GetHintText(), "x");
}

// A damaged file's NaN or infinity never becomes a control's value (the
// engine would play it as a signal).
TEST_F(Controls, NonFiniteStoredValuesReadAsZero) {
    const double inf = std::numeric_limits<double>::infinity();
    // The bad value is the only one in the record and would be spread over the programs, so
    // program 127 is checked as well as program 0.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
        auto s = Load<Ctl_Slider>(OldSliderRecord(kCurrentFileVersion, {bad}, 1, 0, ""));
        ASSERT_NE(s, nullptr) << bad;
        EXPECT_EQ(s->GetPatchDouble(0), 0.0) << bad;
        EXPECT_EQ(s->GetPatchDouble(127), 0.0) << bad;
    }
}

TEST_F(Controls, ACountThatCannotFitFailsTheRead) {
    // The record holds two values, 16 bytes. A negative count, one that would need 8000 bytes and
    // the largest possible one must each be refused.
    for (int32_t count : {-1, 1000, INT32_MAX}) {
        const Bytes bytes = OldSliderRecord(kCurrentFileVersion, {1.0, 2.0}, count, 0, "");
        // Reads without Load, whose check for leftover bytes makes no sense for a read that throws
        // halfway.
        Archive reader(bytes, Classes());
        EXPECT_THROW(reader.ReadObject<Ctl_Slider>(), ArchiveException) << count;
    }
}

TEST_F(Controls, TextValuesKeepEveryProgramAndAShortArrayIsPadded) {
    ControlDocument d(s_types);
    d.Add(s_types.patch_select);
    // Built on the slider's type because that has the "Ignore Program Change" plug, which the
    // plain type lacks. Without it the control would keep one text only.
    auto* t = d.root->AddChild(new TypedControl(s_types.slider, DT_TEXT));
    t->FindPlugByName("Ignore Program Change")->SetDefaultValue("0");
    // The first and last programs mark both ends of the stored array.
    t->SetPatchText(0, "zero");
    t->SetPatchText(127, "last");
    auto loaded = Load<TypedControl>(Store(t));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetPatchText(0), "zero");
    EXPECT_EQ(loaded->GetPatchText(127), "last");

    // A damaged record with three texts: the rest stay empty and readable.
    Archive ar;
    // A record in the current layout, written by hand because a control would not store so few
    // texts. The class name must equal the one in TypedControl::s_class, or the reader cannot find
    // the class.
    ar.WriteUInt16(0xFFFF);
    ar.WriteUInt16(1);
    const std::string name = "T TypedControl";
    ar.WriteUInt16(static_cast<uint16_t>(name.size()));
    ar.WriteBytes(name.data(), name.size());
    ar.WriteString("BI5");
    ar.WriteCount(0);
    ar.WriteString("Text");
    ar.WriteUInt16(0);
    WriteRect(ar, Rect{});
    ar.WriteInt32(0);
    // For texts the count is followed by an array that carries its own length; here both say
    // three.
    ar.WriteInt32(3);
    ar.WriteStringArray({"a", "b", "c"});
    WriteRect(ar, Rect{});
    ar.WriteString("");
    auto short_array = Load<TypedControl>(ar.TakeBytes());
    ASSERT_NE(short_array, nullptr);
    EXPECT_EQ(short_array->GetPatchText(2), "c");
    EXPECT_EQ(short_array->GetPatchText(3), "");
    // Writing to the last program shows that the missing slots really exist after loading and are
    // not merely read as empty.
    short_array->SetPatchText(127, "z");
    EXPECT_EQ(short_array->GetPatchText(127), "z");
}

}  // namespace
}  // namespace kv
