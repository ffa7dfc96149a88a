/*
 * Checks the text format for lists of choices by running literal lists through the iterator, the
 * range search and the value lookup, and comparing with hand-written results. One table drives
 * both the iteration and the range search, so the two must agree on how items are numbered. The
 * lookup has a table of its own, because it also answers for values that no item holds. The last
 * tests step iterators by hand to pin down where they stand after construction, past the end and
 * after a restart.
 */
#include "base/enum_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace kv;

namespace {
using Items = std::vector<std::pair<int, std::string>>;

// Works through the GenericIterator base pointer, so the virtual calls are tested along with the
// parsing. Value and text are copied out before Next moves on.
Items Iterate(const std::string& list) {
    Items items;
    std::unique_ptr<GenericIterator<enum_entry>> it(new it_enum_list(list));
    for (it->First(); !it->IsDone(); it->Next()) {
        items.emplace_back(it->CurrentItem()->value, it->CurrentItem()->text);
        // Leaves at 1001 items, so an endless list shows up as a failed comparison and not as a
        // hanging test.
        if (items.size() > 1000) break;  // a list that never ends
    }
    return items;
}

// The counter is 64 bits wide because b may be INT_MAX: an int could never exceed it and would
// overflow. With a greater than b the result is empty.
Items RangeItems(int a, int b) {
    Items items;
    for (int64_t v = a; v <= b; ++v) items.emplace_back(int(v), std::to_string(v));
    return items;
}
}  // namespace

TEST(EnumList, IteratesRangeItemsAndValues) {
    struct Case {
        const char* list;
        Items items;
        int min, max;
    };
    // An item without a number takes the previous value plus one, starting from 0: "a,b=5,c" gives
    // 0, 5, 6. Blanks around names and numbers are dropped. A single trailing comma adds no item,
    // while a comma followed by a blank adds one with empty text.
    const Case cases[] = {
        {"range 0,127", RangeItems(0, 127), 0, 127},
        {"range 5", {{5, "5"}}, 5, 5},
        {"range -2, 1", RangeItems(-2, 1), -2, 1},
        {"range 1 ,3", RangeItems(1, 3), 1, 3},
        {"range 3,1", {}, 3, 1},  // reversed: nothing to choose, limits as written
        {"range 2147483646,2147483647", RangeItems(INT_MAX - 1, INT_MAX), INT_MAX - 1, INT_MAX},
        {"Range 0,3", {{0, "Range 0"}, {1, "3"}}, 0, 1},  // the keyword is case-sensitive
        {"a,b=5,c", {{0, "a"}, {5, "b"}, {6, "c"}}, 0, 6},
        {" left , right ", {{0, "left"}, {1, "right"}}, 0, 1},
        {"=3,x", {{0, "=3"}, {1, "x"}}, 0, 1},
        {"", {}, 0, 0},
        {"a,", {{0, "a"}}, 0, 0},
        {"a,,b", {{0, "a"}, {1, ""}, {2, "b"}}, 0, 2},
        {"a, ", {{0, "a"}, {1, ""}}, 0, 1},
        {"Sine=1,Saw,Square=10,Noise", {{1, "Sine"}, {2, "Saw"}, {10, "Square"}, {11, "Noise"}}, 1, 11},
        {"<none>=-1,0 - Bank Select,1 - Mod Wheel", {{-1, "<none>"}, {0, "0 - Bank Select"}, {1, "1 - Mod Wheel"}}, -1, 1},
        {"b=5,a=-3", {{5, "b"}, {-3, "a"}}, -3, 5},
        {"a = 7,b", {{7, "a"}, {8, "b"}}, 7, 8},
        {"a=x,b", {{0, "a"}, {1, "b"}}, 0, 1},  // not a number reads as 0
        {"a=1=2", {{1, "a"}}, 1, 1},             // split at the first '='
        // The end marker's value inside a list does not end it early.
        {"x=-999999,y", {{-999999, "x"}, {-999998, "y"}}, -999999, -999998},
        // Values beyond the starting marks of the range search still count.
        {"big=100000000", {{100000000, "big"}}, 100000000, 100000000},
        {"lo=-100000000", {{-100000000, "lo"}}, -100000000, -100000000},
        // Counting on from the largest value saturates instead of wrapping.
        {"z=2147483647,w", {{INT_MAX, "z"}, {INT_MAX, "w"}}, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.list + "\"");
        EXPECT_EQ(Iterate(c.list), c.items);
        // Starting at 1234 shows whether both limits are written even for the empty list, which
        // must give 0 and 0.
        int min = 1234, max = 1234;
        GetEnumListRange(c.list, min, max);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
    }
}

TEST(EnumList, LookupGivesTheFirstMatchingItemsText) {
    struct Case {
        const char* list;
        int value;
        const char* text;
    };
    // A range answers with the number as text even outside its limits, as 200 does for "range
    // 0,127". An ordinary list gives an empty text for a value it lacks, and "Off" wins over
    // "Again" because it comes first with value 0.
    const Case cases[] = {
        {"a,b=5,c", 6, "c"},
        {"a,b=5,c", 5, "b"},
        {"a,b=5,c", 1, ""},
        {" left , right ", 1, "right"},
        {"range 0,127", 200, "200"},
        {"range 0,127", -4, "-4"},
        {"Off,On,Again=0", 0, "Off"},
        {"=3,x", 3, ""},
        {"=3,x", 0, "=3"},
        {"", 0, ""},
        {"a,", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.list + "\" " + std::to_string(c.value));
        EXPECT_EQ(GetEnumText(c.list, c.value), c.text);
    }
}

TEST(EnumList, IteratorRestartsAndReportsItsEnd) {
    it_enum_list it("Off,On");
    EXPECT_FALSE(it.IsDone());  // positioned on the first item when made
    EXPECT_EQ(it.CurrentItem()->text, "Off");
    it.Next();
    // The first Next reaches "On"; this one leaves the list.
    it.Next();
    ASSERT_TRUE(it.IsDone());
    EXPECT_EQ(it.CurrentItem()->value, kEnumListDone);
    EXPECT_EQ(it.CurrentItem()->text, "DONE");
    it.Next();  // past the end stays there
    EXPECT_TRUE(it.IsDone());
    it.First();
    ASSERT_FALSE(it.IsDone());
    EXPECT_EQ(it.CurrentItem()->value, 0);
    EXPECT_EQ(it.CurrentItem()->text, "Off");

    // A range list goes through the same end and restart as a list of names.
    it_enum_list range("range 7,8");
    range.Next();
    range.Next();
    EXPECT_TRUE(range.IsDone());
    range.First();
    EXPECT_EQ(range.CurrentItem()->value, 7);
}

TEST(EnumList, EmptyIteratorIsDoneAtOnce) {
    std::unique_ptr<GenericIterator<enum_entry>> it(new EmptyIterator<enum_entry>);
    it->First();
    EXPECT_TRUE(it->IsDone());
    // There is no end marker entry here, unlike in it_enum_list, so callers must test IsDone
    // before they use the pointer.
    EXPECT_EQ(it->CurrentItem(), nullptr);
}
