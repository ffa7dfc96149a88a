/*
 * Puts the panel picture in the host's window and manages the one About window that belongs to it.
 * Placement and size questions pass to the content visual when there is one, otherwise to the
 * window base. The About window needs a view window with a window system behind it, and both Close
 * and destruction drop it.
 */
#include "gui/view/korvane_view_vst.h"

#include "gui/view/about_box.h"
#include "gui/visuals/visual_ob.h"

namespace kv {

CKorvaneViewVST::CKorvaneViewVST() {
    m_view_kind = 128;
    SetFlags(VOF_NO_SCROLL_FRAME, true);
}

CKorvaneViewVST::~CKorvaneViewVST() { CKorvaneViewVST::Close(); }

void CKorvaneViewVST::SetRect(const platform::Rect& rect) {
    if (m_content != nullptr) m_content->SetRect(rect);
    CWndOb::SetRect(rect);
}

platform::Size CKorvaneViewVST::GetMinSize() {
    return m_content != nullptr ? m_content->GetMinSize() : CWndOb::GetMinSize();
}

void CKorvaneViewVST::Close() {
    m_about.reset();
    CKorvaneViewBase::Close();
}

bool CKorvaneViewVST::ShowAboutWindow(const std::string& caption, const std::string& text) {
    ViewWindow* window = GetViewWindow();
    if (window == nullptr || window->System() == nullptr) return false;
    if (m_about && m_about->IsCreated()) {
        m_about->SetAbout(caption, text);
        return true;
    }
    // A box that exists but is no longer created is replaced here, not shown again.
    m_about = std::make_unique<AboutBox>();
    const platform::Point origin = window->ToDeviceScreen(LocalToScreen(0, 0));
    if (!m_about->Show(*window->System(), caption, text, platform::Point{origin.x + 20, origin.y + 20})) {
        m_about.reset();
        return false;
    }
    return true;
}

AboutBox* CKorvaneViewVST::GetAboutBox() const { return m_about && m_about->IsCreated() ? m_about.get() : nullptr; }

}  // namespace kv
