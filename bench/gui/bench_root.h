#pragma once
// The panel benches' top window object: a panel view's root over a
// BenchWindow of the given size, owning the visuals added to it, with the
// window's paint step (the damage painted into the back buffer, then each
// damaged rectangle copied to the screen).
#include <list>
#include <memory>

#include "bench/gui/bench_window.h"
#include "gui/visuals/group.h"
#include "gui/visuals/it_visual_ob.h"
#include "gui/visuals/interaction_state.h"
#include "gui/visuals/wnd_ob.h"

namespace kv::bench {

class BenchRoot : public CWndOb {
public:
    BenchRoot(int width, int height) {
        auto window = std::make_unique<BenchWindow>(width, height);
        m_window = window.get();
        SetWindowObject(std::move(window));
        m_rect = platform::Rect{0, 0, width, height};
    }
    ~BenchRoot() override {
        Close();
        DeleteOwnedItems(m_children);
    }
    it_visual_ob* CreateChildIterator() override { return new it_visual_ob_list(m_children); }
    bool IsEditable() override { return false; }
    int GetViewType() override { return VIEW_PANEL; }
    InteractionState* GetInteraction() override { return &m_state; }
    void OpenTree() { Open(); }

    void PaintPending() {
        BenchWindow& w = *m_window;
        if (w.invalid.empty()) return;
        PaintWindow(w.back, w.invalid);
        for (const platform::Rect& r : w.invalid) {
            if (!r.IsEmpty()) w.Copy(w.back.Target(), r.left, r.top, r.Width(), r.Height(), r.left, r.top);
        }
        w.invalid.clear();
    }
    BenchWindow& Win() { return *m_window; }

private:
    std::list<CVisualOb*> m_children;
    BenchWindow* m_window;
    InteractionState m_state;
};

}  // namespace kv::bench
