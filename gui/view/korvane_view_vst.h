#pragma once
// The panel view the plug-in's editor shows inside the host's window: the
// root container's panel picture, never edited, without a scrolling frame
// (VOF_NO_SCROLL_FRAME). It owns the About window its container view opens
// (a window beside the host's, closed with the view).
//
// GUI thread only.
#include <memory>
#include <string>

#include "gui/view/korvane_view_base.h"

namespace kv {

class AboutBox;

class CKorvaneViewVST : public CKorvaneViewBase {
public:
    CKorvaneViewVST();
    ~CKorvaneViewVST() override;

    // The editor's open: the window in the host's window (through the
    // window system), the panel built from the document object and opened.
    bool Open(platform::WindowSystem& system, int scale = 1) { return Create(system, scale); }

    int GetViewType() override { return 128; }
    // The content gets the same rect; then the window is placed.
    void SetRect(const platform::Rect& rect) override;
    platform::Size GetMinSize() override;
    // Closes the About window too.
    void Close() override;

    // Shows (or, when it is open, updates) the About window: text in its
    // box, caption as given. False without a window system.
    bool ShowAboutWindow(const std::string& caption, const std::string& text);
    // The About window while it is open; null otherwise.
    AboutBox* GetAboutBox() const;

private:
    std::unique_ptr<AboutBox> m_about;
};

}  // namespace kv
