// Property windows: the properties panel of modules and containers, the
// parameter list of a hosted plug-in without an editor, and the editor
// panel's minimum size. Each panel is read back as a table of its grid rows.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/containers/container.h"
#include "document/modules/cug.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"
#include "gui/dialogs/control_client_properties.h"
#include "gui/dialogs/control_client_vst1.h"
#include "gui/dialogs/control_client_vst2.h"
#include "gui/free_controls/param_msg_map.h"
#include "gui/view/korvane_view_base.h"
#include "gui/view/scroll_decorator.h"
#include "gui/widgets/my_text_label.h"
#include "gui/window_widgets/my_button.h"
#include "modules/hosted/ctl_vst_plugin.h"
#include "platform/messages/message_sink.h"
#include "platform/x11/window_system.h"
#include "tests/gui/skins/skin_files.h"

namespace kv {
namespace {

// A grid row as text, cells joined by " | " from column 0: a label's text,
// "[Help...]" for a button, "name:X", "ctrl:X", "nrpn:X" for the rows of
// parameter X, "w" for a parameter's own widget, "-" for an empty cell.
std::vector<std::string> Table(const CGroup& group) {
    // Ordered maps put the cells in ascending row and column, whatever order the records come in,
    // so the loops below can spot gaps by counting.
    std::map<int, std::map<int, std::string>> cells;
    // The last record that has a cell of its own. A ParamMsgMap has row -1, so its text goes into
    // the cell of the record before it.
    const group_item* previous = nullptr;
    for (const group_item& item : group.Records()) {
        if (auto* row = dynamic_cast<ParamMsgMap*>(item.visual)) {
            // The row visual follows the widget that shows it.
            EXPECT_EQ(item.row, -1);
            EXPECT_NE(previous, nullptr);
            // EXPECT_NE does not stop the function, so this check is what keeps a null previous
            // from being dereferenced below. A row that watches nothing leaves the cell with the
            // text it already has.
            if (!previous || !row->GetWatched()) continue;
            const char* kind = row->GetKind() == PMM_NAME         ? "name:"
                               : row->GetKind() == PMM_CONTROLLER ? "ctrl:"
                                                                  : "nrpn:";
            // Replaces the text stored for the widget just before, so a cell that held "w" or a
            // label's text now reads, for example, "ctrl:Cutoff".
            cells[previous->row][previous->column] = kind + row->GetWatched()->GetName();
            continue;
        }
        // "w" stands for each visual that is neither a label nor a button; the two casts below
        // replace it for those.
        std::string text = "w";
        if (auto* label = dynamic_cast<CMyTextLabel*>(item.visual)) text = label->GetText();
        if (auto* button = dynamic_cast<CMyButton*>(item.visual)) text = "[" + button->GetCaption() + "]";
        cells[item.row][item.column] = text;
        previous = &item;
    }
    std::vector<std::string> rows;
    int expected_row = 0;
    for (const auto& [row, columns] : cells) {
        // Compares each row number with a running count from 0. Rows 0, 1 and 3 fail at 3, which
        // is compared with 2.
        EXPECT_EQ(row, expected_row++) << "rows leave no gap";
        std::string line;
        // An entry in cells exists only once a cell was written, so rbegin() is valid. The line
        // ends at the highest column used: columns 0 and 2 give "Module | - | [Help...]", while an
        // empty label in the last column still leaves its separator.
        for (int c = 0; c <= columns.rbegin()->first; ++c) {
            if (c) line += " | ";
            auto it = columns.find(c);
            line += it == columns.end() ? "-" : it->second;
        }
        rows.push_back(line);
    }
    return rows;
}

class PropertyWindows : public ::testing::Test {
protected:
    void SetUp() override {
        AttachModuleDatabase(folder.Path() + "db/");
        system = platform::WindowSystem::OpenHeadless();
    }
    // Views go first because they point at the document objects, and the window system goes after
    // the views created on it. The database attached in SetUp is released last.
    void TearDown() override {
        views.clear();
        objects.clear();
        system.reset();
        ReleaseModuleDatabase();
    }
    // The fixture owns the new object and the caller gets a plain pointer. The static_cast is
    // unchecked, so T must be the class that type_name creates. An unknown name records a failure
    // and returns null, which is why callers assert on the result.
    template <typename T = CUG>
    T* Make(const char* type_name) {
        Module_Info* type = FindBuiltInType(type_name);
        EXPECT_NE(type, nullptr) << type_name;
        if (!type) return nullptr;
        auto* object = static_cast<T*>(type->CreateDocObject());
        objects.emplace_back(object);
        return object;
    }
    // Kind, rectangle and document are set before Create, which builds the content from them. The
    // returned reference stays valid when more views are added, since the vector moves only the
    // unique_ptrs.
    CKorvaneViewBase& View(CDocOb& object, int kind) {
        auto view = std::make_unique<CKorvaneViewBase>();
        view->SetViewKind(kind);
        view->SetRect(platform::Rect{0, 0, 600, 400});
        view->SetDocObject(&object);
        EXPECT_TRUE(view->Create(*system));
        views.push_back(std::move(view));
        return *views.back();
    }
    // The panel of a view: a scrolling frame of mode 3 holding it.
    template <typename Panel>
    Panel* PanelOf(CKorvaneViewBase& view) {
        // Null means either no scrolling frame or a child of another class, so one ASSERT_NE in
        // the caller covers both.
        auto* frame = dynamic_cast<ScrollDecorator*>(view.GetContent());
        if (!frame) return nullptr;
        EXPECT_EQ(frame->GetMode(), 3);
        return dynamic_cast<Panel*>(frame->GetChild());
    }

    test::TempFolder folder;
    platform::MessageRecorder messages;
    std::unique_ptr<platform::WindowSystem> system;
    std::vector<std::unique_ptr<CDocOb>> objects;
    std::vector<std::unique_ptr<CKorvaneViewBase>> views;
};

TEST_F(PropertyWindows, AModuleWithoutAutomationShowsThreeSectionsAndItsSettingsUnderOptions) {
    CUG* comparator = Make("Comparator");
    ASSERT_NE(comparator, nullptr);
    auto* panel = PanelOf<CControlClient_properties>(View(*comparator, VIEW_PROPERTIES));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsOpen());
    // The whole table is compared, so an Automation section would fail here. The last two rows end
    // in a separator because their Units label is there but empty.
    const std::vector<std::string> expected = {
        "Module | - | [Help...]",
        "name:Title | w",
        "Plugs",
        "Label | Default | Units",
        "name:Input A | w | Volts",
        "name:Input B | w | Volts",
        "Options",
        "Label | Default | Units",
        "name:Hi Out Val | w | ",
        "name:Lo Out Val | w | ",
    };
    EXPECT_EQ(Table(*panel), expected);
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(PropertyWindows, AutomatableParametersGetAnAutomationSectionWithControllerAndNrpn) {
    auto* container = Make<CContainer>("Container");
    ASSERT_NE(container, nullptr);
    CUG* slider = Make("Slider");
    ASSERT_NE(slider, nullptr);
    objects.back().release();  // the container owns it now
    objects.pop_back();
    container->AddChild(slider);
    slider->SetName("Cutoff");
    auto* panel = PanelOf<CControlClient_properties>(View(*container, VIEW_PROPERTIES));
    ASSERT_NE(panel, nullptr);
    const std::vector<std::string> rows = Table(*panel);
    const std::vector<std::string> automation = {
        "Automation",
        "Label | Default | - | Ctrlr | RPN",
        "name:Cutoff | w | - | ctrl:Cutoff | nrpn:Cutoff",
    };
    // Keeps rows.end() - 3 below from stepping in front of the first row.
    ASSERT_GE(rows.size(), automation.size());
    EXPECT_EQ(std::vector<std::string>(rows.end() - 3, rows.end()), automation);
    int cutoff_rows = 0;
    // Only the name cell matches "name:Cutoff"; the "ctrl:" and "nrpn:" cells of the same row do
    // not. A second listing under Plugs or Options would make the count 2.
    for (const std::string& row : rows) {
        EXPECT_EQ(row.find("name:Program"), std::string::npos) << row;
        if (row.find("name:Cutoff") != std::string::npos) ++cutoff_rows;
    }
    EXPECT_EQ(cutoff_rows, 1) << "the slider is listed once, under Automation";
    // Widgets that edit values are in Tab order from 0, in creation order.
    std::vector<int> orders;
    // Row 0 is the heading with the help button, and row visuals have row -1, so the row test
    // drops both. The label test drops the "Default" column headings. The controller and NRPN
    // widgets in columns 3 and 4 are not looked at.
    for (const group_item& item : panel->Records())
        if (item.column == 1 && item.row > 0 && !dynamic_cast<CMyTextLabel*>(item.visual))
            orders.push_back(item.visual->GetTabOrder());
    ASSERT_FALSE(orders.empty());
    for (std::size_t i = 0; i < orders.size(); ++i) EXPECT_EQ(orders[i], int(i));
}

TEST_F(PropertyWindows, RowsLetGoOfAParameterDeletedWhileThePanelIsOpen) {
    auto* container = Make<CContainer>("Container");
    ASSERT_NE(container, nullptr);
    CUG* slider = Make("Slider");
    ASSERT_NE(slider, nullptr);
    // Make left the slider in objects. It is released before pop_back because pop_back alone would
    // delete it while the test still needs it.
    objects.back().release();
    objects.pop_back();
    container->AddChild(slider);
    slider->SetName("Cutoff");
    CKorvaneViewBase& view = View(*container, VIEW_PROPERTIES);
    auto* panel = PanelOf<CControlClient_properties>(view);
    ASSERT_NE(panel, nullptr);
    auto* watched = dynamic_cast<generic_parameter*>(slider);
    ASSERT_NE(watched, nullptr);
    // The row visuals are gathered while the slider lives, since afterwards their watched pointer
    // can no longer identify them. They belong to the panel, so these pointers hold only until the
    // views are cleared.
    std::vector<ParamMsgMap*> rows;
    for (const group_item& item : panel->Records())
        if (auto* row = dynamic_cast<ParamMsgMap*>(item.visual); row && row->GetWatched() == watched) rows.push_back(row);
    ASSERT_EQ(rows.size(), 3u);  // name, controller, NRPN

    // Out of the container and out of objects, the slider has no other owner, so the test deletes
    // it. The view stays open throughout, which is the case under test.
    container->RemoveChild(slider);
    delete slider;
    for (ParamMsgMap* row : rows) {
        EXPECT_EQ(row->GetWatched(), nullptr);
        EXPECT_EQ(row->GetValueText(), "");
    }
    // Runs the event loop with the slider gone, so a widget still using it would do so here.
    system->Pump();
    views.clear();  // closing deletes the widgets that showed the slider
}

TEST_F(PropertyWindows, AHostedPluginWithoutEditorListsItsParametersButNotItsProgram) {
    auto* module = Make<Ctl_VST_Plugin>("VST Plugin");
    ASSERT_NE(module, nullptr);
    module->SetPluginFile(KV_TEST_PLUGIN_VALID);  // no editor; "Gain" and "Mode"
    ASSERT_TRUE(module->IsLoaded());

    auto* list = PanelOf<CControlClient_vst1>(View(*module, VIEW_PANEL));
    ASSERT_NE(list, nullptr);
    const std::vector<std::string> expected = {
        "Name | Value | Units",
        "name:Gain | w | x",
        "name:Mode | w | ",
    };
    EXPECT_EQ(Table(*list), expected);
    // The static_cast relies on row 0 holding labels only, as the expected table has it: Name,
    // Value, Units.
    for (const group_item& item : list->Records()) {
        if (item.row == 0) {
            EXPECT_EQ(static_cast<CMyTextLabel*>(item.visual)->GetTextColour(), 0u);
        }
    }

    auto* properties = PanelOf<CControlClient_properties>(View(*module, VIEW_PROPERTIES));
    ASSERT_NE(properties, nullptr);
    for (const std::string& row : Table(*properties)) {
        EXPECT_EQ(row.find("name:Program"), std::string::npos) << row;
    }
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(PropertyWindows, TheEditorPanelIsAtLeastTheEditorsRectangle) {
    // The dynamic loader keeps one copy of a library per process, so the setter found here changes
    // the rectangle that the module's plug-in reports.
    void* library = dlopen(KV_TEST_PLUGIN_QUIRKS, RTLD_NOW);
    ASSERT_NE(library, nullptr);
    using set_rect = void (*)(int16_t, int16_t, int16_t, int16_t);
    auto set = reinterpret_cast<set_rect>(dlsym(library, "kv_test_set_editor_rect"));
    ASSERT_NE(set, nullptr);
    set(0, 0, 300, 400);

    auto* module = Make<Ctl_VST_Plugin>("VST Plugin");
    ASSERT_NE(module, nullptr);
    module->SetPluginFile(KV_TEST_PLUGIN_QUIRKS);
    ASSERT_TRUE(module->IsLoaded());
    auto* editor = PanelOf<CControlClient_vst2>(View(*module, VIEW_PANEL));
    ASSERT_NE(editor, nullptr);
    // The setter takes top, left, bottom, right, whereas Size is width then height: bottom 300 and
    // right 400 give 400 x 300.
    EXPECT_EQ(editor->GetMinSize(), (platform::Size{400, 300}));

    set(20, 10, 220, 110);
    // The open panel follows the new rectangle without being rebuilt: width 110 - 10 = 100, height
    // 220 - 20 = 200.
    EXPECT_EQ(editor->GetMinSize(), (platform::Size{100, 200}));
    // The view and then the module go before the library handle is closed. TearDown later clears
    // the same vectors again, which does nothing when they are empty.
    views.clear();
    objects.clear();
    dlclose(library);
}

}  // namespace
}  // namespace kv
