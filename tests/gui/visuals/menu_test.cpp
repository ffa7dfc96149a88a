// Context and choice menus: the target, what the menu holds, the point it
// is filled with.
#include <gtest/gtest.h>

#include "parameters/generic_parameter.h"
#include "tests/gui/visuals/test_visuals.h"

namespace kv {
namespace {

using platform::Point;
using test::TestBox;
using test::TestRoot;

class ListParameter : public generic_parameter {
public:
    explicit ListParameter(std::string list) : m_list(std::move(list)) {}
    std::string GetUnitLabel() override { return {}; }
    bool HasPatchValues() override { return false; }
    bool CanRename() override { return false; }
    bool IsEditable() override { return true; }
    std::string GetValueText() override { return "0"; }
    void SetValueText(const std::string&) override {}
    std::string GetName() override { return "Program Name"; }
    void SetName(const std::string&) override {}
    int GetDatatype() override { return 0; }
    std::string GetEnumList() override { return m_list; }
    std::string GetHint() override { return {}; }
    std::string GetFileExtension() override { return {}; }
    bool IsFileName() override { return false; }

private:
    std::string m_list;
};

// Joins n names with commas, putting the comma before each name but the first: Items(3) gives
// "P0,P1,P2", and Items(0) an empty string.
std::string Items(int n) {
    std::string list;
    for (int i = 0; i < n; ++i) list += (i ? "," : "") + std::string("P") + std::to_string(i);
    return list;
}

TEST(ChoiceMenu, ListsEveryItemOfTheList) {
    struct Case {
        std::string list;
        size_t items;
        // Null only in the row without items, where the loop moves on before reading it.
        const char* last_text;
    } cases[] = {
        {"Saw,Square,Sine", 3, "Sine"},  // maximum 2: the last item is listed too
        {Items(128), 128, "P127"},       // programs 0..127
        {"range 0,127", 128, "127"},
        {Items(300), 300, "P299"},       // shown, though only 201 ids are routed
        {"range 0,2000000000", static_cast<size_t>(kMaxChoiceItems), "1023"},
        {"", 0, nullptr},
    };
    for (const Case& c : cases) {
        ListParameter p(c.list);
        const platform::Menu menu = BuildChoiceMenu(p);
        // An assertion that stops the test, since the checks below index into the menu's ends. The
        // list is cut to 40 characters to keep a failure message short.
        ASSERT_EQ(menu.Size(), c.items) << c.list.substr(0, 40);
        // front() and back() need at least one item.
        if (c.items == 0) continue;
        EXPECT_EQ(menu.Items().front().id, kFirstChoiceCommand);
        // Ids run on from kFirstChoiceCommand without gaps, so three items end at
        // kFirstChoiceCommand + 2.
        EXPECT_EQ(menu.Items().back().id, kFirstChoiceCommand + static_cast<int>(c.items) - 1);
        EXPECT_EQ(menu.Items().back().text, c.last_text);
    }
}

TEST(ChoiceMenu, TheVisualBecomesTheTarget) {
    TestRoot root(100, 100);
    auto* box = new TestBox({10, 10, 20, 20});
    root.AddOwnedChild(box, false);
    // The fake window returns this from TrackPopupMenu at once, as if the third item, "c", had
    // been picked.
    root.Fake().answer = kFirstChoiceCommand + 2;
    ListParameter p("a,b,c");
    EXPECT_EQ(box->ShowChoiceMenu({500, 400}, p), kFirstChoiceCommand + 2);
    EXPECT_EQ(root.state.menu_target, box);
    EXPECT_EQ(root.Fake().shown_at, (Point{500, 400}));
    EXPECT_EQ(root.Fake().shown.Size(), 3u);
}

// Records what the menu code passes to it. Both overrides write view_kind, so it holds the kind
// from whichever ran last.
class MenuDoc : public CDocOb {
public:
    void AddContextMenuItems(ContextMenu* menu, int x, int y, int kind) override {
        at = {x, y};
        view_kind = kind;
        menu->Append(CMD_PROPERTIES, "Properties...");
    }
    void OnCommand(int kind, int command) override {
        commands.push_back(command);
        view_kind = kind;
    }
    Point at;
    int view_kind = 0;
    std::vector<int> commands;
};

TEST(ContextMenu, TheVisualUnderThePointFillsTheMenuAndGetsItsCommand) {
    // Declared before the root so that it outlives the frame, which keeps a plain pointer to it.
    MenuDoc doc;
    TestRoot root(200, 100);
    auto* frame = new TestBox({20, 10, 120, 90});
    frame->doc = &doc;
    auto* label = new TestBox({5, 5, 50, 20});
    label->SetFlags(VOF_MENU_TO_PARENT, true);
    root.AddOwnedChild(frame, false);
    frame->AddOwnedChild(label, false);
    root.Fake().answer = CMD_PROPERTIES;

    // The second point is hit-tested: (30, 20) less the frame's corner (20, 10) is (10, 10), less
    // the label's (5, 5) is (5, 5).
    const int chosen = root.ShowContextMenu(root.GetWindow(), {700, 300}, {30, 20});
    EXPECT_EQ(chosen, CMD_PROPERTIES);
    EXPECT_EQ(root.state.focus, label);
    EXPECT_EQ(root.state.menu_target, frame);     // the parent built the menu
    EXPECT_EQ(doc.at, (Point{5, 5}));             // the label's point, passed on unconverted
    EXPECT_EQ(doc.view_kind, VIEW_PANEL);
    EXPECT_EQ(root.Fake().shown.Describe(), "Properties... = 34916\n");

    // Commands from the menu: the object runs its own; insert commands
    // climb to the parent even from a visual with an object.
    frame->OnCommand(CMD_PROPERTIES, 0, 0);
    frame->OnCommand(kFirstInsertCommand + 5, 0, 0);
    // A single entry also shows that ShowContextMenu only returned the chosen id; the command ran
    // through the explicit OnCommand call.
    EXPECT_EQ(doc.commands, (std::vector<int>{CMD_PROPERTIES}));

    // Over empty area the root is the target; no object, no items.
    EXPECT_EQ(root.ShowContextMenu(root.GetWindow(), {0, 0}, {150, 50}), 0);
    // x = 150 lies past the frame's right edge at 120. The fake's answer is still CMD_PROPERTIES,
    // so the 0 comes from the menu being empty.
    EXPECT_EQ(root.state.menu_target, &root);
}

}  // namespace
}  // namespace kv
