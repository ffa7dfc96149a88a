/*
 * Lays out the About window, composes its caption and fills its text box. Show completes the
 * template and opens the dialog, whose init callback puts the text in; SetAbout and Text then work
 * on the box by its control id.
 */
#include "gui/view/about_box.h"

#include <charconv>

#include "platform/x11/edit_box.h"

namespace kv {

platform::DialogTemplate AboutTemplate() {
    using Kind = platform::DialogControl::Kind;
    platform::DialogTemplate t;
    t.width_du = 186;
    t.height_du = 101;
    // Each rectangle is written as left, top, then left plus width, top plus height. The text box
    // and the OK button both end at 179, which leaves 7 of the 186 units as right margin.
    t.controls = {
        {Kind::MultiLineEdit, kv::AboutBox::kTextId, "", {7, 7, 7 + 172, 7 + 67}},
        {Kind::DefPushButton, platform::IDOK, "OK", {156, 78, 156 + 23, 78 + 14}},
        {Kind::StaticText, -1, "VST Plugin Technology by Steinberg", {8, 93, 8 + 159, 93 + 8}},
    };
    return t;
}

std::string AboutCaption(const std::string& title) {
    // The version is a single-precision constant printed with three decimals.
    const float version = 0.9481f;
    // Formatted without the locale: a host's setlocale must not make it "0,948".
    char buffer[32];
    // 0.9481 gives "0.948", so the title "Foo" becomes "Foo V0.948". to_chars writes no
    // terminating null, hence the end pointer.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, double(version), std::chars_format::fixed, 3).ptr;
    return title + " V" + std::string(buffer, end);
}

bool AboutBox::Show(platform::WindowSystem& system, const std::string& caption, const std::string& text,
                    platform::Point position) {
    platform::DialogTemplate t = AboutTemplate();
    t.caption = caption;
    m_caption = caption;
    // Set before Open so that it is in place when the controls are made. The text is captured by
    // value and does not depend on the caller's string.
    m_dialog.m_on_init = [text](platform::DialogWindow& dialog) {
        if (auto* box = dialog.ControlAs<platform::EditBox>(kTextId)) box->SetText(text);
    };
    return m_dialog.Open(system, t, position);
}

// Without a text box only the caption is remembered.
void AboutBox::SetAbout(const std::string& caption, const std::string& text) {
    m_caption = caption;
    if (auto* box = m_dialog.ControlAs<platform::EditBox>(kTextId)) box->SetText(text);
}

std::string AboutBox::Text() const {
    auto* box = m_dialog.ControlAs<platform::EditBox>(kTextId);
    return box != nullptr ? box->Text() : std::string();
}

}  // namespace kv
