// Popup menus, headless: a picked item answers its id; Escape, a press
// outside and a refused grab answer 0; disabled items and separators are
// not picked; sub-menus; check marks drawn; long menus fold into columns.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/system_metrics.h"
#include "platform/x11/headless_backend.h"
#include "platform/x11/menu_window.h"
#include "platform/x11/window_system.h"

namespace kv::platform {
namespace {

// For a rectangle of at least one pixel the halved sums stay below right and bottom, so the point
// counts as inside.
Point Centre(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class MenuTest : public ::testing::Test {
protected:
    // The tests address items by index: 0 is Open, 1 Checked, 2 the separator, 3 Disabled and 4
    // the sub-menu. Inserting an item here shifts them.
    void SetUp() override {
        system = WindowSystem::OpenHeadless();
        headless = system->Headless();
        menu.Append(10, "&Open");
        menu.Append(11, "Checked", true);
        menu.AppendSeparator();
        menu.Append(12, "Disabled", false, true);
        // AppendSubMenu answers the new sub-menu, so Deep becomes item 0 of level 1, not a sixth
        // item of the root.
        menu.AppendSubMenu("More").Append(20, "Deep");
    }
    // Runs one step of the script per round of the menu's loop.
    int Track(std::vector<std::function<void()>> script) {
        size_t round = 0;
        system->SetModalStep([&] {
            // With a script of one step, round 0 runs it, rounds 1 to 5 leave the menu time to
            // close by itself, and round 6 presses Escape.
            if (round < script.size()) script[round]();
            // A script that ran out ends the test's loop with Escape.
            else if (round == script.size() + 5) Key(VK_ESCAPE);
            ++round;
        });
        return TrackPopupMenu(*system, menu, {100, 100});
    }
    // Level 0 is the root and level 1 its open sub-menu. The tracker exists just while a menu is
    // tracked, so this may be called from script steps but not after Track returns.
    MenuWindow& Open(size_t level) { return *MenuTracker::Current()->OpenMenus().at(level); }
    // The point is in the coordinates of w, which is how {-20, 5} becomes a press to the left of
    // the menu.
    void Send(BackendEvent::Type type, const MenuWindow& w, Point p, uint32_t vk = 0) {
        BackendEvent e;
        e.type = type;
        e.window = w.Handle();
        e.point = p;
        e.button = 1;
        e.key.vk = vk;
        headless->Inject(e);
    }
    void ClickItem(size_t level, size_t item) {
        // The motion comes before the press, so the item is already under the pointer when the
        // button goes down.
        const Point p = Centre(Open(level).Layout().items[item]);
        Send(BackendEvent::kMotion, Open(level), p);
        Send(BackendEvent::kButtonDown, Open(level), p);
        Send(BackendEvent::kButtonUp, Open(level), p);
    }
    void Key(uint32_t vk) {
        // Keys go to the root even while a sub-menu is open, because the root holds the grab. The
        // tracker passes them on: Escape sent here closes the sub-menu first.
        Send(BackendEvent::kKeyDown, Open(0), {}, vk);
        Send(BackendEvent::kKeyUp, Open(0), {}, vk);
    }

    std::unique_ptr<WindowSystem> system;
    HeadlessBackend* headless = nullptr;
    Menu menu;
};

TEST_F(MenuTest, TrackingAnswersThePickedIdOrZero) {
    struct Case {
        const char* name;
        std::vector<std::function<void()>> script;
        int answer;
    };
    // With nothing highlighted, Down twice lands on item 1. Up twice wraps to item 4, then skips
    // the disabled item 3 and the separator 2 and lands on item 1 too, so both scripts answer 11.
    const std::vector<Case> cases = {
        {"click", {[&] { ClickItem(0, 0); }}, 10},
        {"Escape", {[&] { Key(VK_ESCAPE); }}, 0},
        {"press outside", {[&] { Send(BackendEvent::kButtonDown, Open(0), {-20, 5}); }}, 0},
        {"disabled and separator are not picked",
         {[&] { ClickItem(0, 3); }, [&] { ClickItem(0, 2); }, [&] { Key(VK_ESCAPE); }},
         0},
        {"keys", {[&] { Key(VK_DOWN); }, [&] { Key(VK_DOWN); }, [&] { Key(VK_RETURN); }}, 11},
        {"keys skip what cannot be picked", {[&] { Key(VK_UP); }, [&] { Key(VK_UP); }, [&] { Key(VK_RETURN); }}, 11},
        {"sub-menu", {[&] { ClickItem(0, 4); }, [&] { ClickItem(1, 0); }}, 20},
        {"Escape closes the sub-menu first",
         {[&] { ClickItem(0, 4); }, [&] { Key(VK_ESCAPE); },
          [&] { EXPECT_EQ(MenuTracker::Current()->OpenMenus().size(), 1u); }, [&] { ClickItem(0, 1); }},
         11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Track(c.script), c.answer);
        // The cases share one menu and one system, so a tracker, window or grab left behind would
        // spoil the next case.
        EXPECT_EQ(MenuTracker::Current(), nullptr);
        EXPECT_TRUE(headless->Windows().empty());
        EXPECT_EQ(headless->Grab(), 0u);
    }
}

TEST_F(MenuTest, ARefusedGrabAnswersZeroWithoutAWindow) {
    headless->RefuseGrabs(true);
    // Had the menu opened despite the refusal, this click would have answered 10.
    EXPECT_EQ(Track({[&] { ClickItem(0, 0); }}), 0);
    EXPECT_TRUE(headless->Windows().empty());
}

TEST_F(MenuTest, OnlyTheCheckedItemShowsACheckMark) {
    // The empty step lets one round pass, so the menu has been painted when the next step reads
    // its pixels.
    Track({[&] {},
           [&] {
               const MenuWindow& root = Open(0);
               Canvas& canvas = *root.PaintCanvas();
               // Counts pixels of exactly the menu text colour at the left edge of the item.
               // Blended edge pixels do not count, so the check mark is held to a lower bound, not
               // to an exact number.
               auto dark_in_check_column = [&](size_t item) {
                   const Rect r = root.Layout().items[item];
                   int dark = 0;
                   for (int y = r.top; y < r.bottom; ++y)
                       for (int x = r.left; x < r.left + MenuLayout::kCheckColumn; ++x)
                           dark += canvas.GetPixel(x, y) == GetSysColor(COLOR_MENUTEXT);
                   return dark;
               };
               EXPECT_EQ(dark_in_check_column(0), 0);
               EXPECT_GT(dark_in_check_column(1), 10);
               EXPECT_EQ(headless->Grab(), root.Handle());
               Key(VK_ESCAPE);
           }});
}

TEST_F(MenuTest, ThreeHundredItemsFoldIntoColumns) {
    menu.Clear();
    for (int i = 0; i < 300; ++i) menu.Append(1000 + i, "Item " + std::to_string(i));
    const MenuLayout layout = MenuLayout::Of(menu);
    // The top and bottom borders are taken off before dividing, as items cannot use that height.
    const int per_column = (MenuLayout::kMaxMenuHeight - 2 * MenuLayout::kBorder) / MenuLayout::kItemHeight;
    // Division rounded up: with 40 items a column, 300 items would need (300 + 39) / 40 = 8
    // columns.
    EXPECT_EQ(layout.columns, (300 + per_column - 1) / per_column);
    EXPECT_LE(layout.size.cy, MenuLayout::kMaxMenuHeight);
    // The next column starts at the top, beside the full one.
    EXPECT_EQ(layout.items[size_t(per_column)].top, MenuLayout::kBorder);
    EXPECT_EQ(layout.items[size_t(per_column)].left, layout.items[0].right);
    for (const Rect& r : layout.items) {
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, layout.size.cx);
        EXPECT_LE(r.bottom, layout.size.cy);
    }
    // The layout computed above must be the one the live window uses: the widths agree, and a
    // click in the last column finds item 299, whose id is 1000 + 299.
    EXPECT_EQ(Track({[&] {
                  EXPECT_EQ(headless->RectOf(Open(0).Handle()).Width(), layout.size.cx);
                  ClickItem(0, 299);
              }}),
              1299);
}

}  // namespace
}  // namespace kv::platform
