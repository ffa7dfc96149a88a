#pragma once
// Choice lists: the text that describes the allowed values of every DT_ENUM
// pin, plug and parameter.
//
// Two forms:
//  - range form: "range a,b" (exact case, blanks allowed before each number)
//    stands for the items a..b, each item's text its number; "range a" is a..a.
//  - item form: anything else. Comma-separated items, each "text" or
//    "text=value". The first item's value is 0, each further one the previous
//    value plus one; "=value" sets it and later items count on from there.
//    The split happens only when '=' is not the item's first character.
//    Texts are trimmed. "" has no items; a trailing comma adds none; an empty
//    text between two commas is an item.
//
// Lists are parsed afresh at every call: they are short and read on the GUI
// thread only. All functions are reentrant.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/iterator.h"

namespace kv {

// Value the item-form iterator reports once it is done, with the text "DONE".
inline constexpr int kEnumListDone = -999999;

struct enum_entry {
    int value = 0;
    std::string text;
};

// Walks the items of a choice list in text order. Positioned on the first
// item when constructed; First starts again.
class it_enum_list : public GenericIterator<enum_entry> {
public:
    explicit it_enum_list(std::string_view list);

    void First() override;
    void Next() override;
    bool IsDone() override;
    enum_entry* CurrentItem() override { return &m_current; }

private:
    void TakeNextItem();

    std::string m_list;
    bool m_range_form = false;
    int m_range_last = 0;
    std::size_t m_next = 0;  // item form: where the text after the current item starts
    bool m_done = true;
    enum_entry m_current;
};

// Smallest and largest value of the list. Range form: a and b as written.
// Item form: over all item values; the empty list counts as one item of
// value 0, so its range is 0..0.
void GetEnumListRange(std::string_view list, int& min, int& max);

// Range form: the value as "%d", inside the range or not. Item form: the
// trimmed text of the first item with that value; "" when no item has it.
std::string GetEnumText(std::string_view list, int value);

}  // namespace kv
