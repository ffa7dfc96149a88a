// A panel of every kind of default widget on the test skin, drawn headless
// against a reference picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/interface_object.h"
#include "gui/free_controls/param_msg_map.h"
#include "gui/visuals/group.h"
#include "gui/window_widgets/my_combobox.h"
#include "platform/x11/drop_down_list.h"
#include "tests/gui/free_controls/free_control_fixture.h"
#include "tests/gui/support/png_compare.h"
#include "tests/parameters/test_parameter.h"

namespace kv::test {
namespace {

// A parameter whose editability and file-name flag the test sets.
class PanelParameter : public StoringParameter {
public:
    // With the default arguments this is an editable parameter, not a file name, with an untouched
    // spec, so its datatype alone decides the widget. Passing a spec puts the description in
    // charge instead.
    PanelParameter(int type, std::string list, std::string value, bool editable = true, bool file_name = false,
                   default_widget_spec spec = {})
        : StoringParameter(type, std::move(list), std::move(value)),
          m_editable(editable),
          m_file_name(file_name),
          m_spec(std::move(spec)) {}
    bool IsEditable() override { return m_editable; }
    bool IsFileName() override { return m_file_name; }
    // A DT_NORMALISED parameter reports 0.5 whatever text it holds, so the knob is drawn at half
    // way; other datatypes keep the base class's answer.
    float GetNormalised() override { return m_type == DT_NORMALISED ? 0.5f : StoringParameter::GetNormalised(); }
    default_widget_spec GetDefaultWidgetSpec() override { return m_spec; }
    bool m_editable;
    bool m_file_name;
    default_widget_spec m_spec;
};

// Only the right and bottom of the rect are set; left and top keep the spec's defaults. The size,
// colour and latching match what default_visual_test.cpp expects of a drum row's button.
default_widget_spec TextButtonSpec() {
    default_widget_spec spec;
    spec.kind = DW_TEXT_BUTTON;
    spec.caption = "BD";
    spec.rect[2] = 10;
    spec.rect[3] = 10;
    spec.on_colour = 0x1E1EFF;
    spec.latching = true;
    return spec;
}

default_widget_spec LedSpec() {
    default_widget_spec spec;
    spec.kind = DW_BITMAP;
    spec.picture = "led";
    spec.no_mouse = true;
    return spec;
}

TEST_F(FreeControlView, EveryDefaultWidgetKindLooksAsItsReference) {
    // Heap objects, so that their addresses stay fixed while the vector grows; the widgets made
    // below refer to them.
    std::vector<std::unique_ptr<PanelParameter>> parameters;
    // The order here is the order of rows in the picture, so moving or inserting an entry changes
    // the reference. The first two are both DT_ENUM: an item list gives a combo box, a "range"
    // list an edit box with a spin button.
    parameters.push_back(std::make_unique<PanelParameter>(DT_ENUM, "Off,On", "1"));
    parameters.push_back(std::make_unique<PanelParameter>(DT_ENUM, "range 0,16", "7"));
    parameters.push_back(std::make_unique<PanelParameter>(DT_BOOL, "", "1"));
    parameters.push_back(std::make_unique<PanelParameter>(DT_NORMALISED, "", "0.50"));
    parameters.push_back(std::make_unique<PanelParameter>(DT_TEXT, "", "Cutoff"));
    parameters.push_back(std::make_unique<PanelParameter>(DT_TEXT, "", "a.wav", true, true));
    parameters.push_back(std::make_unique<PanelParameter>(DT_DOUBLE, "", "12.5", false));
    parameters.push_back(std::make_unique<PanelParameter>(DT_DOUBLE, "", "1", true, false, TextButtonSpec()));
    parameters.push_back(std::make_unique<PanelParameter>(DT_BOOL, "", "1", true, false, LedSpec()));
    OpenView(160, 260);
    auto* panel = new CGroup;
    panel->SetFlags(VOF_OWNED, true);
    int row = 0;
    for (auto& p : parameters) {
        CVisualOb* widget = p->CreateDefaultVisual();
        ASSERT_NE(widget, nullptr) << row;
        panel->AddItem(widget, row++, 0);
    }
    panel->SetRect(platform::Rect{4, 4, 150, 5});
    Content()->AddOwnedChild(panel, true);
    panel->Open();
    panel->SetRect(platform::Rect{4, 4, 150, 5});
    system->Pump();
    const std::string reference =
        std::string(KV_SOURCE_DIR) + "/tests/gui/free_controls/references/default_widgets.png";
    platform::Picture shown = Server().Composite(view->GetViewWindow()->Handle());
    // This panel draws text, so the last argument comes from TextLimit; the free bitmaps in
    // control_frame_test.cpp are compared with 0.
    EXPECT_TRUE(MatchesReferencePng(shown.Surface(), reference, TextLimit(shown.Surface())));
    // The view belongs to the fixture and would outlive the local parameters, so its widgets have
    // to go first.
    view.reset();
}

TEST_F(FreeControlView, AControllerRowShowsNoneAndStoresTheChosenController) {
    StoringParameter watched(DT_DOUBLE, "", "0");
    OpenView(200, 80);
    auto* row = new ParamMsgMap(&watched, PMM_CONTROLLER);
    auto* combo = dynamic_cast<CMyCombobox*>(row->CreateDefaultVisual());
    ASSERT_NE(combo, nullptr);
    combo->SetRect(platform::Rect{4, 4, 150, 24});
    Content()->AddOwnedChild(combo, true);
    Content()->AddOwnedChild(row, false);
    combo->Open();
    system->Pump();
    platform::DropDownList* list = combo->GetList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetText(list->GetCurSel()), "<None>");
    // The entry is found by its text, so the test does not depend on its position; -1 means not
    // found and stops the test before the selection.
    int volume = -1;
    for (int i = 0; i < list->GetCount(); ++i)
        if (list->GetText(i) == "7 - Volume") volume = i;
    ASSERT_GE(volume, 0);
    // Calls the list's selection handler directly, with no mouse event. What must reach the
    // parameter is the controller number 7, not the list index passed here.
    list->m_on_select(volume);
    EXPECT_EQ(watched.m_controller, 7);
    EXPECT_EQ(list->GetText(list->GetCurSel()), "7 - Volume");
    view.reset();
}

}  // namespace
}  // namespace kv::test
