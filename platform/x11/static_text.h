#pragma once
// Drawn static text: the caption on the dialog face, broken at blanks to
// the control's width, aligned left, centred or right.
//
// Threads: the GUI thread.
#include <string>

#include "platform/x11/platform_window.h"

namespace kv::platform {

class StaticText : public PlatformWindow {
public:
    // The caption (stored bytes); repaints.
    void SetText(std::string text);
    const std::string& Text() const { return m_text; }
    // DT_LEFT, DT_CENTER or DT_RIGHT.
    unsigned m_align = DT_LEFT;

    void OnPaint(Canvas& canvas, const Rect& clip) override;

private:
    std::string m_text;
};

}  // namespace kv::platform
