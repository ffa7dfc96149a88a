#pragma once
// The About window (dialog template 164): the patch's About text in a
// read-only, centred multi-line box, an OK button, and the technology line.
// It is not modal: it opens beside the host's window on the GUI thread and
// the panel keeps running; OK or the frame's close button closes it, and
// so does the view that opened it when the editor closes. Showing it again
// while it is open replaces its text.
//
// GUI thread only.
#include <string>

#include "platform/x11/dialog_template.h"
#include "platform/x11/dialog_window.h"

namespace kv {

// Template 164.
platform::DialogTemplate AboutTemplate();
// The About caption: "%s V%.3f" with the title and the version 0.948.
std::string AboutCaption(const std::string& title);

class AboutBox {
public:
    static constexpr int kTextId = 1055;

    // Opens the window with its client area at position (device screen).
    bool Show(platform::WindowSystem& system, const std::string& caption, const std::string& text,
              platform::Point position);
    void SetAbout(const std::string& caption, const std::string& text);
    bool IsCreated() const { return m_dialog.IsCreated() && !m_dialog.Ended(); }
    std::string Text() const;
    const std::string& Caption() const { return m_caption; }
    platform::DialogWindow& Dialog() { return m_dialog; }

private:
    platform::DialogWindow m_dialog;
    std::string m_caption;
};

}  // namespace kv
