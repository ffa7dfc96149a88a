/*
 * Checks a menu tree's text dump, its lookup of command ids and its handling of & access markers.
 * Sample builds one fixed tree of plain, checked, disabled and nested items for the dump and
 * lookup tests; the other two tests make their own data.
 */
#include "platform/menus/menu.h"

#include <gtest/gtest.h>

namespace kv::platform {
namespace {

Menu Sample() {
    Menu menu;
    menu.Append(10, "&Open");
    menu.Append(11, "Loc&ked", true, true);
    menu.AppendSeparator();
    Menu& sub = menu.AppendSubMenu("&More");
    sub.Append(20, "Deep", true);
    // The third argument gives the [x] mark and the fourth disables the item.
    sub.Append(21, "Off", false, true);
    return menu;
}

TEST(Menu, DescribeShowsTheTreeWithItsFlags) {
    EXPECT_EQ(Sample().Describe(),
              "&Open = 10\n"
              "Loc&ked = 11 [x] (disabled)\n"
              "-\n"
              "&More >\n"
              "  Deep = 20 [x]\n"
              "  Off = 21 (disabled)\n");
}

TEST(Menu, OnlyEnabledItemsAnswerAndSubMenusAreSearched) {
    const Menu menu = Sample();
    struct Case {
        int32_t id;
        bool found;
        bool answers;
    };
    for (const Case& c : {Case{10, true, true}, Case{11, true, false}, Case{20, true, true}, Case{21, true, false},
                          Case{0, false, false}, Case{99, false, false}}) {
        EXPECT_EQ(menu.FindId(c.id) != nullptr, c.found) << c.id;
        EXPECT_EQ(menu.CanAnswer(c.id), c.answers) << c.id;
    }
}

TEST(Menu, DisabledSubMenuAnswersNothingInside) {
    Menu menu;
    Menu& sub = menu.AppendSubMenu("Sub");
    sub.Append(5, "Five");
    // Item 5 itself stays enabled, so the refusal must come from its parent.
    menu.Items().back().disabled = true;
    EXPECT_FALSE(menu.CanAnswer(5));
}

TEST(Menu, DisplayTextDropsAccessMarkers) {
    struct Case {
        const char* text;
        const char* shown;
        int access;
    };
    // The access index counts in the shown text: "&&x&y" becomes "&xy", where y stands at 2.
    for (const Case& c : {Case{"&Open", "Open", 0}, Case{"Cu&t", "Cut", 2}, Case{"A && B", "A & B", -1},
                          Case{"&&x&y", "&xy", 2}, Case{"end&", "end&", -1}, Case{"", "", -1}}) {
        // -2 is no expected result, so an unwritten access fails.
        int access = -2;
        EXPECT_EQ(MenuDisplayText(c.text, &access), c.shown) << c.text;
        EXPECT_EQ(access, c.access) << c.text;
    }
}

}  // namespace
}  // namespace kv::platform
