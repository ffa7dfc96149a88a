/*
 * Checks the MIDI controller names in two forms, a choice list in the enum list format and a table
 * indexed by controller number, and then the arithmetic on 14-bit controller values. The list is
 * read back through the enum list functions, so its text has to follow their syntax.
 */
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
        // The first item, -1, passes because previous starts at -2. A repeated or misplaced number
        // fails.
        EXPECT_GT(e.value, previous) << e.text;
        previous = e.value;
        ++count;
        // 99 and 101 are left out because their texts begin with the lower number of the pair, as
        // in "98/99 - NRPN".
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

TEST(MidiControllerList, NameTableHoldsEachControllersItem) {
    const ControllerNameTable& table = BuildControllerNameTable();
    EXPECT_EQ(table[7], "7 - Volume");
    EXPECT_EQ(table[3], "3");
    // The table has an entry for every number, so 98 and 100, which the list leaves out, appear
    // here as bare numbers. The leading blank of " 98" is part of the text.
    EXPECT_EQ(table[98], " 98");
    EXPECT_EQ(table[100], "100");
    EXPECT_EQ(table[99], "98/99 - NRPN");
    EXPECT_EQ(table[101], "100/101 - RPN");
    EXPECT_EQ(table[127], "127 - Polyphonic");
    EXPECT_EQ(table[0], "0 - Bank Select");
    // A second build is the same table, unchanged.
    const ControllerNameTable copy = table;
    // Equal addresses mean that both calls return the same object, so a reference kept from an
    // earlier call sees the same table.
    EXPECT_EQ(&BuildControllerNameTable(), &table);
    EXPECT_EQ(BuildControllerNameTable(), copy);
}

TEST(MidiControllerList, FourteenBitValues) {
    // The divisor is 127 << 7 = 16256, so 8128 gives exactly 0.5. A full upper half with an empty
    // lower half is already 1.0, and 16383 therefore comes out slightly above 1.
    EXPECT_EQ(Controller14ToNormalised(8128), 0.5f);  // MSB 63, LSB 64
    EXPECT_EQ(Controller14ToNormalised(127 << 7), 1.0f);
    EXPECT_FLOAT_EQ(Controller14ToNormalised(16383), 16383.0f / 16256.0f);
    EXPECT_EQ(Controller14ToNormalised(0), 0.0f);
    // Each half replaced, the other kept.
    EXPECT_EQ(Set14BitMsb(0x0055, 0x7F), (0x7F << 7) | 0x55);
    EXPECT_EQ(Set14BitLsb((0x12 << 7) | 0x55, 0x01), (0x12 << 7) | 0x01);
    // Setting the halves one after the other builds the whole value: 63 * 128 + 64 = 8128.
    EXPECT_EQ(Set14BitMsb(Set14BitLsb(0, 64), 63), 8128);
}
