// The program selector bar: which items a module's parameters give it, the
// rows it wraps into, a move that keeps the layout, where Tab and Shift+Tab
// land, and the "FILE" menu and " COPY" button reaching the container on a
// headless panel.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/model/control_mapper_bmc_menu.h"
#include "gui/panel_objects/patch_sel_decorator.h"
#include "gui/visuals/group.h"
#include "gui/widgets/my_bmp_ctrl.h"
#include "gui/widgets/my_text_button.h"
#include "platform/x11/modal_dialog.h"
#include "tests/gui/panel_objects/probe_widgets.h"
#include "tests/gui/view/view_fixture.h"
#include "tests/parameters/test_parameter.h"

namespace kv::test {
namespace {

using platform::Rect;

// An object with the named parameters.
class Named : public CDocOb {
public:
    explicit Named(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            // Each parameter is allocated on its own, so the plain pointers in m_list stay valid
            // while m_owned grows. Both keep the order of the names.
            m_owned.push_back(std::make_unique<StoringParameter>(DT_TEXT, "", ""));
            m_owned.back()->SetName(name);
            m_list.push_back(m_owned.back().get());
        }
    }
    GenericIterator<generic_parameter>* CreateParameterIterator() override { return new it_parameter_list(m_list); }

private:
    std::vector<std::unique_ptr<StoringParameter>> m_owned;
    std::vector<generic_parameter*> m_list;
};

// What an item is: a picture's name, a button's text, a probe's parameter.
std::string Describe(CVisualOb* v) {
    // Pictures carry no text to tell them apart, so each reads as "<>". A visual of any other type
    // ends as "?", which makes a comparison of the lists fail visibly.
    if (dynamic_cast<CMyBmpCtrl*>(v)) return "<>";
    if (auto* t = dynamic_cast<CMyTextButton*>(v)) return t->GetText();
    if (auto* p = dynamic_cast<ProbeWidget*>(v)) return p->m_name;
    if (dynamic_cast<CGroup*>(v)) return "group";
    return "?";
}

// A decorated visual of a fixed minimum size.
class Body : public CPaintObject {
public:
    // The flag matches what the bar's own items carry; the test hands the body over and does not
    // delete it.
    Body(int w, int h) : m_min{w, h} { SetFlags(VOF_OWNED, true); }
    ~Body() override { Close(); }
    platform::Size GetMinSize() override { return m_min; }
    platform::Size m_min;
};

class SelectorBar : public ::testing::Test {
protected:
    // As a fixture member it is in place before a test body builds a bar, so parameter widgets
    // come out as probes whose names Describe can read.
    ProbeWidgets probes;
};

TEST_F(SelectorBar, ItemsFollowTheParametersTheModuleHas) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> items;
    };
    // "FILE" and " COPY" come last even without parameters. "Program" puts two pictures in front;
    // "Program Name" and "Channel" together add a probe, a third picture and a group.
    const Case cases[] = {
        {{"Program"}, {"<>", "<>", "FILE", " COPY"}},
        {{}, {"FILE", " COPY"}},
        {{"Program", "Program Name", "Channel"}, {"<>", "<>", "Program Name", "<>", "group", "FILE", " COPY"}},
    };
    for (const Case& c : cases) {
        Named object(c.names);
        CPatchSelDecorator bar(&object);
        std::vector<std::string> items;
        int i = 0;
        for (const CPatchSelDecorator::item& item : bar.Items()) {
            items.push_back(Describe(item.visual));
            // Kind 0 marks the bar's own items; the decorated visual is added as kind 1 in the
            // next test. Index and tab order both equal the position in the list.
            EXPECT_EQ(item.kind, 0);
            EXPECT_EQ(item.index, i);
            EXPECT_EQ(item.visual->GetTabOrder(), i);
            EXPECT_TRUE(item.visual->TestFlags(VOF_OWNED));
            EXPECT_FALSE(item.visual->TestFlags(VOF_UNLINK_ON_DELETE));
            ++i;
        }
        EXPECT_EQ(items, c.items);
        // Only the first case has a single name, so its first two items are the program arrows.
        // Their mappers differ in kind: 3 for the left one, 4 for the right.
        if (c.names.size() == 1) {
            auto* left = dynamic_cast<CMyBmpCtrl*>(bar.Items().front().visual);
            auto* right = dynamic_cast<CMyBmpCtrl*>(std::next(bar.Items().begin())->visual);
            ASSERT_TRUE(left && right);
            EXPECT_EQ(dynamic_cast<control_mapper_bmc_menu*>(left->GetMapper())->GetKind(), 3);
            EXPECT_EQ(dynamic_cast<control_mapper_bmc_menu*>(right->GetMapper())->GetKind(), 4);
        }
    }
}

TEST_F(SelectorBar, ANarrowModuleWrapsIntoCentredRowsAndAMoveKeepsTheLayout) {
    Named object({"Program", "Program Name", "Channel"});
    CPatchSelDecorator bar(&object);
    auto* body = new Body(60, 40);
    bar.AddItem(body, 1, 0);
    const platform::Size min = bar.GetMinSize();
    // The minimum width is the body's 60, and the minimum height is the body's 40 plus what the
    // items need when wrapped at that width.
    const int bar_height = bar.Layout(60, false);
    EXPECT_EQ(min, (platform::Size{60, 40 + bar_height}));
    EXPECT_GT(bar_height, 24);  // more than one row
    bar.SetRect(Rect{5, 5, 5 + 60, 5 + min.cy});
    int bottom = 0;
    for (const CPatchSelDecorator::item& item : bar.Items()) {
        if (item.kind != 0) continue;
        const Rect r = item.visual->GetRect();
        // Rows are 24 pixels high and items are centred in them. A 16-pixel probe in the second
        // row has its top at 24 + (24 - 16) / 2 = 28, and 28 / 24 gives row 1 back.
        const int row = r.top / 24;
        EXPECT_EQ(r.top, row * 24 + (24 - r.Height()) / 2) << Describe(item.visual);
        // An item wider than the whole bar cannot fit in any row, so it may overhang, but only
        // from the left edge.
        EXPECT_TRUE(r.right <= 60 || r.left == 0) << Describe(item.visual);
        bottom = std::max(bottom, r.bottom);
    }
    // The bar ends at its lowest item and is not rounded up to whole rows: if that is a 16-pixel
    // item in the second row, the height is 44, not 48.
    EXPECT_EQ(bar_height, bottom);
    // Child rectangles are relative to the bar, so the body starts at x = 0 although the bar is at
    // (5, 5). It takes all the height below the items.
    EXPECT_EQ(body->GetRect(), (Rect{0, bar_height, 60, min.cy}));

    // A move alone lays nothing out again.
    CVisualOb* first = bar.Items().front().visual;
    // A rectangle the layout would not choose serves as a marker: it survives the move at equal
    // size and is replaced once the width grows to 300.
    first->SetRect(Rect{1, 1, 2, 2});
    bar.SetRect(Rect{50, 70, 50 + 60, 70 + min.cy});
    EXPECT_EQ(first->GetRect(), (Rect{1, 1, 2, 2}));
    bar.SetRect(Rect{50, 70, 50 + 300, 70 + min.cy});
    EXPECT_NE(first->GetRect(), (Rect{1, 1, 2, 2}));
}

class SelectorBarOnAPanel : public ViewFixture {
protected:
    // With a "Patch Select" module in the root container the view's content is the bar, which
    // wraps the panel; any other content gives null.
    CPatchSelDecorator* Bar() { return dynamic_cast<CPatchSelDecorator*>(view->GetContent()); }
    CVisualOb* Item(const std::string& what) {
        // The kind test passes over the decorated panel. Several items may share a description,
        // and the first one wins.
        for (const auto& item : Bar()->Items())
            if (item.kind == 0 && Describe(item.visual) == what) return item.visual;
        return nullptr;
    }
};

TEST_F(SelectorBarOnAPanel, TabEntersAtTheLeftArrowAndShiftTabAtCopy) {
    root->AddChild(FindBuiltInType("Patch Select")->CreateDocObject());
    OpenView(600, 300);
    CPatchSelDecorator* bar = Bar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(dynamic_cast<CMyView*>(bar->Decorated()), nullptr);
    // The bar does not keep the focus but passes it to an item at one end, chosen by the shift
    // state at that moment.
    bar->SetFocus();
    EXPECT_EQ(view->GetFocusVisual(), bar->Items().front().visual);
    // Set by hand, since no key event is sent, and cleared again after the check.
    view->GetInteraction()->shift_held = true;
    bar->SetFocus();
    EXPECT_EQ(view->GetFocusVisual(), Item(" COPY"));
    view->GetInteraction()->shift_held = false;
}

TEST_F(SelectorBarOnAPanel, FileOffersTheBankAndProgramCommandsAndCopyOpensTheDialog) {
    root->AddChild(FindBuiltInType("Patch Select")->CreateDocObject());
    OpenView(600, 300);
    CVisualOb* file = Item("FILE");
    ASSERT_NE(file, nullptr);
    // The file prompt is answered with false; the test needs only the record that it was asked.
    app.m_prompt_answer = false;
    // The choice has to be set up before the click, because the menu opens and takes its pick
    // while the click is handled.
    PickMenuItem(CMD_LOAD_PROGRAM);
    const Rect r = file->GetRectInHost();
    Click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    // Cleared so that the menu's step does not act on the dialog opened further down.
    system->SetModalStep(nullptr);
    std::vector<int> ids;
    for (const auto& item : shown_menu.Items()) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<int>{CMD_LOAD_BANK, CMD_SAVE_BANK, CMD_LOAD_PROGRAM, CMD_SAVE_PROGRAM}));
    ASSERT_FALSE(app.m_prompts.empty());
    // The extension shows that the picked command, loading a program, went through to the prompt.
    EXPECT_EQ(app.m_prompts.back().extension, "fxp");

    // The recorder has to exist before the click on " COPY" for the dialog to be caught in it.
    platform::DialogRecorder dialogs;
    CVisualOb* copy = Item(" COPY");
    ASSERT_NE(copy, nullptr);
    const Rect c = copy->GetRectInHost();
    Click({(c.left + c.right) / 2, (c.top + c.bottom) / 2});
    ASSERT_EQ(dialogs.Records().size(), 1u);
    EXPECT_EQ(dialogs.Records()[0].caption, "Patch Copy");
}

}  // namespace
}  // namespace kv::test
