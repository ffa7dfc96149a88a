#include "base/midi_controller_list.h"

#include <gtest/gtest.h>

#include <string>

#include "base/enum_list.h"

using namespace kv;

TEST(MidiControllerList, NamesEveryControllerOnceInAscendingOrder) {
    const std::string list = MidiControllerChoiceList();
    int min = 0, max = 0;
    GetEnumListRange(list, min, max);
    EXPECT_EQ(min, -1);
    EXPECT_EQ(max, 127);

    // Values strictly ascending from -1: every controller number has at most
    // one item, and only 98 and 100 have none (their names go with 99 and 101).
    int previous = -2, count = 0;
    for (it_enum_list it(list); !it.IsDone(); it.Next()) {
        const enum_entry& e = *it.CurrentItem();
        EXPECT_GT(e.value, previous) << e.text;
        previous = e.value;
        ++count;
        if (e.value >= 0 && e.value != 99 && e.value != 101) {
            // An item's text starts with its own number.
            EXPECT_EQ(e.text.rfind(std::to_string(e.value), 0), 0u) << e.value << " " << e.text;
        }
    }
    EXPECT_EQ(count, 1 + 128 - 2);

    struct Case {
        int value;
        const char* text;
    };
    const Case cases[] = {
        {-1, "<none>"},          {0, "0 - Bank Select"},   {3, "3"},
        {7, "7 - Volume"},       {64, "64 - Hold Pedal"},  {98, ""},
        {99, "98/99 - NRPN"},    {100, ""},                {101, "100/101 - RPN"},
        {102, "102"},            {122, "122 - local keybord on/off"},
        {127, "127 - Polyphonic"}, {128, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GetEnumText(list, c.value), c.text) << c.value;
}
