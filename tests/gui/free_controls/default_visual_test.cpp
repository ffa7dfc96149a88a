// Every parameter's default widget: chosen by datatype, or by the
// parameter's own description (a sequencer's fields).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "builtin/panel_gui.h"
#include "engine/core/interface_object.h"
#include "gui/free_controls/default_visual_factory.h"
#include "gui/free_controls/param_msg_map.h"
#include "gui/visuals/group.h"
#include "gui/widgets/my_bmp_ctrl.h"
#include "gui/widgets/my_text_button.h"
#include "gui/widgets/my_text_label.h"
#include "gui/window_widgets/my_browse_button.h"
#include "gui/window_widgets/my_combobox.h"
#include "gui/window_widgets/my_edit.h"
#include "gui/window_widgets/my_spin_button_ctrl.h"
#include "modules/sequencers/parameter_sequencer.h"
#include "modules/sequencers/patt_seq.h"
#include "modules/sequencers/sequence_data.h"
#include "parameters/control_mapper_bmc_param.h"
#include "tests/parameters/test_parameter.h"

namespace kv::test {
namespace {

// Checks which widget a parameter creates and how it is set up, without opening a view. A test
// makes a parameter, calls CreateDefaultVisual, keeps the result in a unique_ptr and casts it to
// the expected class; Children and Driven look inside groups and mappers. The parameter is
// declared before its widget, so it is destroyed after it, which matters because widgets refer
// back to their parameter. The panel GUI is installed once for the whole suite, before its first
// test.
class DefaultVisual : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallPanelGui(); }
};

// Lists the direct children in iteration order, which the tests use as the expected layout order.
// The pointers are borrowed from the parent and dangle once it is destroyed.
std::vector<CVisualOb*> Children(CVisualOb* visual) {
    std::vector<CVisualOb*> out;
    std::unique_ptr<it_visual_ob> it(visual->CreateChildIterator());
    for (it->First(); !it->IsDone(); it->Next()) out.push_back(it->CurrentItem());
    return out;
}

// The parameter the bitmap control's mapper drives.
generic_parameter* Driven(CMyBmpCtrl* control) {
    // A missing mapper or one of another class gives null, so a comparison with the expected
    // parameter fails instead of crashing.
    auto* mapper = dynamic_cast<control_mapper_bmc_param*>(control->GetMapper());
    return mapper != nullptr ? mapper->GetWatched() : nullptr;
}

// A plain TEST, since ComboWidthChars takes just the list text and needs no installed GUI. The
// longest item's length is held between 2 and 12: "x=10" counts as 4, an empty list gives 2, and
// 20 characters give 12.
TEST(ComboWidth, TheLongestItemAsWrittenBetweenTwoAndTwelve) {
    const struct {
        const char* list;
        int chars;
    } cases[] = {
        {"Off,On", 3},
        {"Short,abcdefghijklmnopqrst", 12},  // 20 characters
        {"A,B,Longest", 7},                  // the last item counts
        {"x=10,y", 4},                       // "=n" counts
        {"", 2},
        {"a", 2},
        {"abcdefghijklm,abcdefghijklmnopqrstuvwxyz", 12},  // stops at 13
    };
    for (const auto& c : cases) EXPECT_EQ(ComboWidthChars(c.list), c.chars) << c.list;
}

TEST_F(DefaultVisual, ABooleanGetsALatchingSmallButton) {
    StoringParameter p(DT_BOOL, "", "1");
    std::unique_ptr<CVisualOb> visual(p.CreateDefaultVisual());
    auto* button = dynamic_cast<CMyBmpCtrl*>(visual.get());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetPictureName(), "button_sm");
    EXPECT_TRUE(button->IsLatching());
    EXPECT_TRUE(button->TestFlags(VOF_OWNED));
    // The button works on the parameter through its mapper, so this is the check that a click
    // would change the right one.
    EXPECT_EQ(Driven(button), &p);
}

TEST_F(DefaultVisual, ANormalisedValueGetsASmallKnobAndKeepsItsValueRowInTheGroup) {
    StoringParameter p(DT_NORMALISED, "", "0.5");
    std::unique_ptr<CVisualOb> visual(p.CreateDefaultVisual());
    auto* group = dynamic_cast<CGroup*>(visual.get());
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->TestFlags(VOF_OWNED | VOF_STRETCH_X));
    const std::vector<CVisualOb*> items = Children(group);
    // The three children are the knob, its text label and the ParamMsgMap row, in that order;
    // TheKnobsLabelFollowsTheDisplayText relies on the label being at index 1.
    ASSERT_EQ(items.size(), 3u);
    auto* knob = dynamic_cast<CMyBmpCtrl*>(items[0]);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->GetPictureName(), "knob_sm");
    EXPECT_EQ(knob->GetTabOrder(), 1);
    EXPECT_EQ(Driven(knob), &p);
    auto* row = dynamic_cast<ParamMsgMap*>(items.back());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetKind(), PMM_VALUE);
    EXPECT_EQ(row->GetWatched(), &p);
    EXPECT_EQ(row->GetRect(), (platform::Rect{-1, -1, -1, -1}));
    // The row goes with the group.
    CodeCounter deleted(NC_DELETED);
    // The counter listens on the row, not on the group. Destroying just the group must then
    // produce exactly one NC_DELETED, which shows that the group owns the row and deletes it once.
    row->AddNotifiable(&deleted);
    visual.reset();
    EXPECT_EQ(deleted.m_data.size(), 1u);
}

// A parameter whose editability and file-name flag the test sets.
class FlaggedParameter : public StoringParameter {
public:
    // The item list is always empty, so the widget depends on the datatype and the two flags.
    FlaggedParameter(int type, std::string value, bool editable, bool file_name)
        : StoringParameter(type, "", std::move(value)), m_editable(editable), m_file_name(file_name) {}
    bool IsEditable() override { return m_editable; }
    bool IsFileName() override { return m_file_name; }
    bool m_editable;
    bool m_file_name;
};

TEST_F(DefaultVisual, AnItemListGetsAComboBoxAsWideAsItsLongestItem) {
    const struct {
        const char* list;
        int chars;
    } cases[] = {{"Off,On", 3}, {"Short,abcdefghijklmnopqrst", 12}, {"A,B,Longest", 7}};
    // The same lists as in ComboWidth, now checked on the finished widget: the 20-character item
    // still gives a width of 12.
    for (const auto& c : cases) {
        StoringParameter p(DT_ENUM, c.list, "0");
        std::unique_ptr<CVisualOb> visual(p.CreateDefaultVisual());
        auto* combo = dynamic_cast<CMyCombobox*>(visual.get());
        ASSERT_NE(combo, nullptr) << c.list;
        EXPECT_EQ(combo->GetWidthChars(), c.chars) << c.list;
        EXPECT_TRUE(combo->TestFlags(VOF_OWNED | VOF_STRETCH_X));
        EXPECT_EQ(combo->GetParameter(), &p);
    }
}

TEST_F(DefaultVisual, ARangeListGetsAnEditBoxWithASpinButton) {
    // Also a DT_ENUM, but the "range" prefix makes the list describe limits instead of items, so
    // no combo box is made.
    StoringParameter p(DT_ENUM, "range 0,16", "3");
    std::unique_ptr<CVisualOb> visual(p.CreateDefaultVisual());
    auto* group = dynamic_cast<CGroup*>(visual.get());
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->TestFlags(VOF_STRETCH_X));
    const std::vector<CVisualOb*> items = Children(group);
    ASSERT_EQ(items.size(), 2u);
    auto* edit = dynamic_cast<CMyEdit*>(items[0]);
    auto* spin = dynamic_cast<CMySpinButtonCtrl*>(items[1]);
    ASSERT_TRUE(edit && spin);
    EXPECT_EQ(edit->GetDatatype(), DT_ENUM);
    EXPECT_EQ(edit->GetTabOrder(), 1);
    EXPECT_TRUE(edit->TestFlags(VOF_STRETCH_X));
    // Both halves hold the same parameter, and the spin button also knows the edit box as its
    // buddy; losing either link would separate the arrows from the number shown.
    EXPECT_EQ(edit->GetParameter(), &p);
    EXPECT_EQ(spin->GetParameter(), &p);
    EXPECT_EQ(spin->GetBuddy(), edit);
}

// Three outcomes: an editable text gets a bare edit box, an editable file name gets a group of
// edit box and browse button, and a parameter that is not editable gets a label.
TEST_F(DefaultVisual, TextsGetAnEditBoxABrowseButtonForFilesAndALabelWhenReadOnly) {
    FlaggedParameter text(DT_TEXT, "abc", true, false);
    std::unique_ptr<CVisualOb> a(text.CreateDefaultVisual());
    auto* edit = dynamic_cast<CMyEdit*>(a.get());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetDatatype(), DT_TEXT);
    EXPECT_EQ(edit->GetWidthChars(), 10);
    EXPECT_TRUE(edit->TestFlags(VOF_STRETCH_X));

    FlaggedParameter file(DT_TEXT, "/tmp/a.wav", true, true);
    std::unique_ptr<CVisualOb> b(file.CreateDefaultVisual());
    auto* row = dynamic_cast<CGroup*>(b.get());
    ASSERT_NE(row, nullptr);
    const std::vector<CVisualOb*> items = Children(row);
    ASSERT_EQ(items.size(), 2u);
    ASSERT_NE(dynamic_cast<CMyEdit*>(items[0]), nullptr);
    auto* browse = dynamic_cast<CMyBrowseButton*>(items[1]);
    ASSERT_NE(browse, nullptr);
    // The tab order follows the reading order, edit box first and browse button second.
    EXPECT_EQ(items[0]->GetTabOrder(), 1);
    EXPECT_EQ(browse->GetTabOrder(), 2);
    EXPECT_EQ(browse->GetParameter(), &file);

    for (int type : {int(DT_TEXT), int(DT_DOUBLE), int(DT_AUDIO), int(DT_FLOAT)}) {
        // The file-name flag is set too, yet a label is expected: being read-only outranks it, and
        // it does so for each datatype in the loop, not just for text.
        FlaggedParameter fixed(type, "1.5", false, true);
        std::unique_ptr<CVisualOb> c(fixed.CreateDefaultVisual());
        auto* label = dynamic_cast<CMyTextLabel*>(c.get());
        ASSERT_NE(label, nullptr) << type;
        EXPECT_EQ(label->GetText(), "1.5");
        EXPECT_EQ(label->GetTextColour(), 0u);
        EXPECT_TRUE(label->GetStyle() & LS_TRANSPARENT);
        EXPECT_TRUE(label->TestFlags(VOF_STRETCH_X));
        EXPECT_EQ(label->GetParameter(), &fixed);
    }
}

TEST_F(DefaultVisual, TheKnobsLabelFollowsTheDisplayText) {
    StoringParameter p(DT_NORMALISED, "", "0.5");
    std::unique_ptr<CVisualOb> visual(p.CreateDefaultVisual());
    const std::vector<CVisualOb*> items = Children(visual.get());
    ASSERT_EQ(items.size(), 3u);
    auto* label = dynamic_cast<CMyTextLabel*>(items[1]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), "0.5");
    // The text changes on the parameter after the widget exists. The label has to follow at once,
    // as there is no view here and no event loop to pump.
    p.SetValueText("0.75");
    EXPECT_EQ(label->GetText(), "0.75");
}

TEST_F(DefaultVisual, TheSequencersFieldsAndDrumRows) {
    CStepSeq2 seq;
    // Expected widths in characters for each field. Where spin is true the field comes as a group
    // of edit box and spin button, otherwise as a bare edit box.
    const struct {
        int field;
        bool spin;
        int chars;
    } edits[] = {{SF_BPM, false, 3},      {SF_STEP_COUNT, false, 3}, {SF_NOTE, false, 3},
                 {SF_VELOCITY, false, 3}, {SF_MODULATION, false, 3}, {SF_STEP_NUM, true, 2},
                 {SF_BAR, true, 2},       {SF_PATTERN, true, 3}};
    for (const auto& e : edits) {
        SCOPED_TRACE(e.field);
        std::unique_ptr<CVisualOb> visual(seq.Field(e.field)->CreateDefaultVisual());
        // Null for the fields with a spin button, because their outer widget is a group; the
        // branch below then takes the edit box from inside it, so the checks after the branch
        // serve both shapes.
        CMyEdit* edit = dynamic_cast<CMyEdit*>(visual.get());
        if (e.spin) {
            ASSERT_NE(dynamic_cast<CGroup*>(visual.get()), nullptr);
            EXPECT_TRUE(visual->TestFlags(VOF_STRETCH_X));
            const std::vector<CVisualOb*> items = Children(visual.get());
            ASSERT_EQ(items.size(), 2u);
            edit = dynamic_cast<CMyEdit*>(items[0]);
            auto* spin = dynamic_cast<CMySpinButtonCtrl*>(items[1]);
            ASSERT_TRUE(edit && spin);
            EXPECT_EQ(spin->GetBuddy(), edit);
            EXPECT_EQ(edit->GetTabOrder(), 1);
        }
        ASSERT_NE(edit, nullptr);
        // Built as a text box whatever the field's datatype: it stretches
        // across its column rather than centring in it.
        EXPECT_TRUE(edit->TestFlags(VOF_STRETCH_X));
        EXPECT_FALSE(edit->TestFlags(VOF_CENTRE_X));
        EXPECT_EQ(edit->GetWidthChars(), e.chars);
        EXPECT_EQ(edit->GetParameter(), seq.Field(e.field));
    }
    std::unique_ptr<CVisualOb> mode(seq.Field(SF_MODE)->CreateDefaultVisual());
    auto* combo = dynamic_cast<CMyCombobox*>(mode.get());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetWidthChars(), 8);

    CDrumSeq drum;
    for (generic_parameter* p : drum.GetParameters()) {
        auto* s = dynamic_cast<parameter_sequencer*>(p);
        // Narrows the loop to index 3, matching GetDrumRowCode(3) below, and leaves out pattern
        // fields. The null test has to come first, as parameters of other classes fail the cast.
        if (s == nullptr || s->GetIndex() != 3 || s->GetMode() == parameter_sequencer::MODE_PATTERN_FIELD) continue;
        std::unique_ptr<CVisualOb> visual(s->CreateDefaultVisual());
        if (s->GetMode() == parameter_sequencer::MODE_DRUM_CELL) {
            auto* cell = dynamic_cast<CMyBmpCtrl*>(visual.get());
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->GetPictureName(), "button");
            EXPECT_TRUE(cell->IsLatching());
        } else {
            auto* row = dynamic_cast<CMyTextButton*>(visual.get());
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->GetText(), GetDrumRowCode(3));
            EXPECT_EQ(row->GetRect(), (platform::Rect{0, 0, 10, 10}));
            EXPECT_EQ(row->GetOnColour(), 0x1E1EFFu);
            EXPECT_EQ(row->GetOffColour(), 0u);
            // Unlike the drum cell's bitmap, the row button has no mapper and is tied to its
            // parameter directly.
            EXPECT_EQ(row->GetMapper(), nullptr);
            EXPECT_TRUE(row->IsLatching());
            EXPECT_EQ(row->GetParameter(), s);
        }
    }
}

TEST_F(DefaultVisual, MidiAndUnknownDatatypesGetNone) {
    // The int() gives the braced list a single element type, which the loop needs to deduce it.
    for (int type : {int(DT_MIDI), 8, 9, -1}) {
        StoringParameter p(type, "", "");
        // Null is a regular answer here, so callers of CreateDefaultVisual must be ready for a
        // parameter without a widget.
        EXPECT_EQ(p.CreateDefaultVisual(), nullptr) << type;
    }
}

// A parameter that describes its own widget.
class DescribedParameter : public StoringParameter {
public:
    // DT_MIDI on its own yields no widget, so whatever this parameter creates can only come from
    // its spec.
    explicit DescribedParameter(default_widget_spec spec) : StoringParameter(DT_MIDI, "", ""), m_spec(spec) {}
    default_widget_spec GetDefaultWidgetSpec() override { return m_spec; }
    default_widget_spec m_spec;
};

TEST_F(DefaultVisual, ADescribedBitmapWinsOverTheDatatype) {
    default_widget_spec spec;
    spec.kind = DW_BITMAP;
    spec.picture = "led";
    spec.no_mouse = true;
    DescribedParameter p(spec);
    std::unique_ptr<CVisualOb> visual(p.CreateDefaultVisual());
    auto* led = dynamic_cast<CMyBmpCtrl*>(visual.get());
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->GetPictureName(), "led");
    EXPECT_TRUE(led->TestFlags(VOF_NO_MOUSE));
    // The spec never asks for latching, so the bitmap must not latch, whereas the bitmap button
    // made for a DT_BOOL does.
    EXPECT_FALSE(led->IsLatching());
    // Even with the mouse shut out, the mapper is bound to the parameter, so the light has a value
    // to show.
    EXPECT_EQ(Driven(led), &p);
}

// Two fields of one sequencer that differ in use: the beat is a light that takes no mouse input,
// while the slide is a latching button whose mapper must drive that very field.
TEST_F(DefaultVisual, TheSequencersLightsAndButtons) {
    CStepSeq2 seq;
    std::unique_ptr<CVisualOb> beat(seq.Field(SF_BEAT)->CreateDefaultVisual());
    std::unique_ptr<CVisualOb> slide(seq.Field(SF_SLIDE)->CreateDefaultVisual());
    auto* b = dynamic_cast<CMyBmpCtrl*>(beat.get());
    auto* s = dynamic_cast<CMyBmpCtrl*>(slide.get());
    ASSERT_TRUE(b && s);
    EXPECT_EQ(b->GetPictureName(), "led");
    EXPECT_TRUE(b->TestFlags(VOF_NO_MOUSE));
    EXPECT_EQ(s->GetPictureName(), "button_sm");
    EXPECT_TRUE(s->IsLatching());
    EXPECT_EQ(Driven(s), seq.Field(SF_SLIDE));
}

}  // namespace
}  // namespace kv::test
