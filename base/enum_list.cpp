#include "base/enum_list.h"

#include <algorithm>
#include <climits>

#include "base/conversions.h"

namespace kv {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool IsRangeForm(std::string_view list) { return list.starts_with("range"); }

// "range a,b" -> a, b; "range a" -> a, a.
void ParseRange(std::string_view list, int& a, int& b) {
    std::string_view rest = list.substr(5);
    size_t used = 0;
    a = StringToLong(rest, 10, &used);
    rest.remove_prefix(used);
    while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
    b = (!rest.empty() && rest.front() == ',') ? StringToLong(rest.substr(1), 10) : a;
}

// Reads the item-form item that starts at next. value holds the previous
// item's value (-1 before the first) and receives this item's. Answers false
// when the list has no text left.
bool TakeItem(std::string_view list, size_t& next, int& value, std::string_view& text) {
    if (next >= list.size()) return false;
    const size_t comma = list.find(',', next);
    std::string_view item =
        comma == std::string_view::npos ? list.substr(next) : list.substr(next, comma - next);
    next = comma == std::string_view::npos ? list.size() : comma + 1;
    // Saturates rather than overflowing after an item "=2147483647".
    if (value < INT_MAX) ++value;
    const size_t eq = item.find('=');
    if (eq != std::string_view::npos && eq > 0) {
        value = StringToLong(item.substr(eq + 1), 10);
        item = item.substr(0, eq);
    }
    text = Trim(item);
    return true;
}

}  // namespace

it_enum_list::it_enum_list(std::string_view list) : m_list(list) {
    m_range_form = IsRangeForm(m_list);
    First();
}

void it_enum_list::First() {
    if (m_range_form) {
        int a = 0;
        ParseRange(m_list, a, m_range_last);
        m_current.value = a;
        m_current.text = IntToString(a);
        m_done = a > m_range_last;
        return;
    }
    m_next = 0;
    m_current.value = -1;
    TakeNextItem();
}

void it_enum_list::Next() {
    if (m_done) return;
    if (m_range_form) {
        // Tested before incrementing: a range ending at INT_MAX must end.
        if (m_current.value >= m_range_last) {
            m_done = true;
            return;
        }
        ++m_current.value;
        m_current.text = IntToString(m_current.value);
        return;
    }
    TakeNextItem();
}

bool it_enum_list::IsDone() { return m_done; }

void it_enum_list::TakeNextItem() {
    std::string_view text;
    int value = m_current.value;
    if (TakeItem(m_list, m_next, value, text)) {
        m_current.value = value;
        m_current.text.assign(text);
        m_done = false;
    } else {
        // The end is a state of its own, so an item that happens to carry
        // the end value does not cut the list short.
        m_current.value = kEnumListDone;
        m_current.text = "DONE";
        m_done = true;
    }
}

void GetEnumListRange(std::string_view list, int& min, int& max) {
    min = 99999999;
    max = -99999999;
    if (IsRangeForm(list)) {
        ParseRange(list, min, max);
        return;
    }
    if (list.empty()) {
        min = max = 0;
        return;
    }
    // A text that is not empty has at least one item. The extremes start
    // from it, so values beyond the starting marks still count.
    size_t next = 0;
    int value = -1;
    std::string_view text;
    TakeItem(list, next, value, text);
    min = max = value;
    while (TakeItem(list, next, value, text)) {
        min = std::min(min, value);
        max = std::max(max, value);
    }
}

std::string GetEnumText(std::string_view list, int value) {
    if (IsRangeForm(list)) return IntToString(value);
    size_t next = 0;
    int item_value = -1;
    std::string_view text;
    while (TakeItem(list, next, item_value, text))
        if (item_value == value) return std::string(text);
    return {};
}

}  // namespace kv
