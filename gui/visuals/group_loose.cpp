/*
 * Items keep the position the builder gave them, and layout only sets each one's size to its own
 * minimum. The group's minimum size is the furthest right and bottom edge its items reach from
 * 0,0, so space left of or above the items counts too.
 */
#include "gui/visuals/group_loose.h"

#include <algorithm>

#include "gui/visuals/group.h"
#include "gui/visuals/interaction_state.h"

namespace kv {

GroupLoose::GroupLoose() { SetFlags(VOF_CHILDREN_ONLY, true); }

GroupLoose::~GroupLoose() {
    // Close returns at once for a group that is not open, so owned items still in the list are
    // deleted by the next call.
    Close();
    DeleteOwnedItems(m_items);
}

void GroupLoose::AddItem(CVisualOb* visual) {
    if (visual == nullptr) return;
    AddChild(visual, false);
    visual->SetFlags(VOF_UNLINK_ON_DELETE, false);
}

void GroupLoose::NormaliseOrigin() {
    int mx = 999;
    int my = 999;
    for (CVisualOb* v : m_items) {
        mx = std::min(mx, v->GetRect().left);
        my = std::min(my, v->GetRect().top);
    }
    // The shift waits until both minimums are known: lefts 12 and 30 become 0 and 18.
    for (CVisualOb* v : m_items) v->MoveByOffset(platform::Point{-mx, -my});
}

platform::Size GroupLoose::GetMinSize() {
    platform::Size s{0, 0};
    for (CVisualOb* v : m_items) {
        const platform::Size m = v->GetMinSize();
        s.cx = std::max(s.cx, v->GetRect().left + m.cx);
        s.cy = std::max(s.cy, v->GetRect().top + m.cy);
    }
    return s;
}

void GroupLoose::SetRect(const platform::Rect& rect) {
    CPaintObject::SetRect(rect);
    for (CVisualOb* v : m_items) {
        const platform::Rect r = v->GetRect();
        const platform::Size m = v->GetMinSize();
        v->SetRect(platform::Rect{r.left, r.top, r.left + m.cx, r.top + m.cy});
    }
}

void GroupLoose::SetFocus() {
    InteractionState* s = GetInteraction();
    if (CVisualOb* item = FirstTabItem(this, s != nullptr && s->shift_held)) {
        item->SetFocus();
        return;
    }
    TakeFocusSelf();
}

}  // namespace kv
