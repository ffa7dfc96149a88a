#pragma once
// A painted frame around one child: 3 px at the right and bottom when
// resizable, else 1 px; outside panel views a 3-D line frame.
#include "gui/visuals/paint_object.h"

namespace kv {

class CBorder : public CPaintObject {
public:
    ~CBorder() override;
    void SetChild(CVisualOb* child) {
        m_child = child;
        if (child != nullptr) child->SetFlags(VOF_UNLINK_ON_DELETE, false);
        AddChild(child, true);
    }
    CVisualOb* GetChild() const { return m_child; }
    int BorderWidth() const { return TestFlags(VOF_RESIZABLE) ? 3 : 1; }

    it_visual_ob* CreateChildIterator() override { return new it_visual_ob_single(m_child); }
    // Grows the rect to hold the child's minimum size plus the border and
    // gives the child the rest.
    void SetRect(const platform::Rect& rect) override;
    platform::Size GetMinSize() override;
    void Paint(platform::Canvas& dc) override;

private:
    CVisualOb* m_child = nullptr;
};

}  // namespace kv
