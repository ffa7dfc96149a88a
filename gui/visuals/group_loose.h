#pragma once
// A painted container that keeps its items where the builder put them and
// only gives each its minimum size. Hit only through its items.
#include <list>

#include "gui/visuals/paint_object.h"

namespace kv {

class GroupLoose : public CPaintObject {
public:
    GroupLoose();
    ~GroupLoose() override;

    void AddItem(CVisualOb* visual);
    // Moves every item so that the smallest left and top become 0.
    void NormaliseOrigin();

    it_visual_ob* CreateChildIterator() override { return new it_visual_ob_list(m_items); }
    platform::Size GetMinSize() override;
    void SetRect(const platform::Rect& rect) override;
    void SetFocus() override;

private:
    std::list<CVisualOb*> m_items;
};

}  // namespace kv
