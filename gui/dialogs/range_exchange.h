#pragma once
// Reading and showing the whole numbers of a dialog's edit boxes, as the
// copy dialogs exchange them.
#include <optional>
#include <string>

namespace kv::platform {
class DialogWindow;
}

namespace kv {

// The text a box that does not hold a number in range shows.
std::string RangeErrorText(int min, int max);

// The number in edit box `id` when it holds one within min..max; otherwise
// the range error is shown, the box gets the focus with its text selected,
// and nothing is answered.
std::optional<int> ReadNumber(platform::DialogWindow& dialog, int id, int min, int max);

// Shows value in edit box `id`.
void ShowNumber(platform::DialogWindow& dialog, int id, int value);

}  // namespace kv
