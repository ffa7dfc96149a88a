#pragma once
// The panel visual of a "Sub Panel" object: inside its rectangle, inset by
// 4 px, the panel of another container of the patch (the portal's target)
// in a scrolling frame whose bars follow the portal's "Scroll Bars". The
// target's own skin draws that content. Without a target it shows nothing
// (a hatched area while the layout is edited); removing the target or the
// portal drops the content at once.
//
// GUI thread only.
#include <cstdint>

#include "gui/visuals/paint_object.h"

namespace kv {

class CPortal;

class CPortalWnd : public CPaintObject {
public:
    // Resizable, movable and focusable at the portal's panel rect.
    explicit CPortalWnd(CPortal& portal);
    ~CPortalWnd() override;

    CVisualOb* GetContent() const { return m_content; }
    CDocOb* GetTarget() const { return m_target; }

    // The content (asked its minimum size first, which gives the scrolling
    // frame its mode) gets the client rect inset by 4 px.
    void FitContent();
    // Lets go of the target and deletes the content.
    void DropContent();

    void OnNotify(Notifier* source, int code, intptr_t data) override;
    // A target container's skin, else the parent's.
    SkinInfo* GetSkin() override;
    it_visual_ob* CreateChildIterator() override { return new it_visual_ob_single(m_content); }
    CDocOb* GetDocOb() override;
    // Observes the portal, finds the target and lets it fill this visual
    // with its panel.
    void Open() override;
    void Close() override;
    // Stores the rect into the portal and refits the content.
    void SetRect(const platform::Rect& rect) override;
    // Only while editable: the focus mark inside, or the hatch without a
    // target.
    void Paint(platform::Canvas& dc) override;

private:
    void StopObservingTargetParent();

    CVisualOb* m_content = nullptr;  // owned (VOF_OWNED), the scrolling frame
    CPortal* m_portal;               // not owned; null once deleted
    CDocOb* m_target = nullptr;      // not owned; while open
    Notifier* m_target_parent = nullptr;
};

}  // namespace kv
