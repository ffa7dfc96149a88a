/*
 * Exchanges whole numbers with a dialog's edit boxes. A failed ReadNumber has already told the
 * user, so callers simply stop and leave the dialog open.
 */
#include "gui/dialogs/range_exchange.h"

#include <cstdio>

#include "base/conversions.h"
#include "platform/messages/message_sink.h"
#include "platform/x11/dialog_window.h"
#include "platform/x11/edit_box.h"

namespace kv {

std::string RangeErrorText(int min, int max) {
    char text[96];
    std::snprintf(text, sizeof text, "Please enter an integer between %d and %d.", min, max);
    return text;
}

std::optional<int> ReadNumber(platform::DialogWindow& dialog, int id, int min, int max) {
    auto* box = dialog.ControlAs<platform::EditBox>(id);
    // A missing box also answers nothing, but without a message.
    if (!box) return std::nullopt;
    // The limits are checked while the number is still a long, so the cast to int cannot cut off a
    // large value.
    if (const std::optional<long> n = box->Number(); n && *n >= min && *n <= max) return static_cast<int>(*n);
    platform::MessageBox(RangeErrorText(min, max), "Korvane", platform::MsgButtons::Ok,
                         platform::MsgIcon::Warning);
    if (box->IsCreated()) {
        box->SetFocus();
        box->SetSel(0, box->Text().size());
    }
    return std::nullopt;
}

void ShowNumber(platform::DialogWindow& dialog, int id, int value) {
    if (auto* box = dialog.ControlAs<platform::EditBox>(id)) box->SetText(IntToString(value));
}

}  // namespace kv
