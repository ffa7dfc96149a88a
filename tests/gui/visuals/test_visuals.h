#pragma once
// Small visuals for the tree tests: a painted box with a child list that
// fills itself in one colour and counts its draws, a window stand-in over a
// picture, and a root window object that keeps the interaction state.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "gui/visuals/group.h"
#include "gui/visuals/interaction_state.h"
#include "gui/visuals/paint_object.h"
#include "gui/visuals/visual_window.h"
#include "gui/visuals/wnd_ob.h"
#include "platform/canvas/canvas.h"

namespace kv::test {

class TestBox : public CPaintObject {
public:
    explicit TestBox(platform::Rect r = {0, 0, 10, 10}, platform::COLORREF colour = 0x0000FF, int layer = 100)
        : m_colour(colour), m_layer(layer) {
        m_rect = r;
    }
    ~TestBox() override {
        Close();
        DeleteOwnedItems(m_children);
        ++destroyed;
    }
    it_visual_ob* CreateChildIterator() override { return new it_visual_ob_list(m_children); }
    void Paint(platform::Canvas& dc) override {
        ++draws;
        dc.FillSolidRect(GetClientRect(), m_colour);
        CPaintObject::Paint(dc);
    }
    int GetLayer() override { return m_layer; }
    std::string GetTooltipText() override {
        return tooltip.empty() ? CPaintObject::GetTooltipText() : tooltip;
    }
    platform::Size GetMinSize() override { return min_size; }
    CDocOb* GetDocOb() override { return doc; }

    int draws = 0;
    std::string tooltip;
    platform::Size min_size{10, 10};
    CDocOb* doc = nullptr;
    static inline int destroyed = 0;

private:
    std::list<CVisualOb*> m_children;
    platform::COLORREF m_colour;
    int m_layer;
};

// A window over a picture: invalidations are collected, copies land in the
// picture at once.
class FakeWindow : public VisualWindow {
public:
    FakeWindow(int w, int h, platform::Point origin = {0, 0}) : screen(w, h), m_origin(origin) {}
    platform::Point ScreenOrigin() override {
        ++screen_asks;
        return m_origin;
    }
    // With a space set, the window answers its origin in that space (as the
    // X11 view does relative to the host's window) without its screen one.
    platform::Point SpaceOrigin(const void*& space) override {
        if (in_space == nullptr) return VisualWindow::SpaceOrigin(space);
        space = in_space;
        return space_origin;
    }
    platform::Rect ClientRect() override { return {0, 0, screen.Width(), screen.Height()}; }
    void Invalidate(const platform::Rect& r, bool) override { invalid.push_back(r); }
    void CopyToWindow(const platform::Picture& src, int sx, int sy, int w, int h, int x, int y) override {
        copies.push_back(platform::Rect{x, y, x + w, y + h});
        screen.BitBlt(x, y, w, h, src, sx, sy);
    }
    void Place(const platform::Rect& r) override { placed.push_back(r); }
    void MoveBy(platform::Point) override {}
    void RaiseToTop() override {}
    void TakeFocus() override { ++focus_taken; }
    void KillFocus() override {}
    void CaptureMouse() override { captured = true; }
    void ReleaseMouse() override { captured = false; }
    int TrackPopupMenu(const platform::Menu& menu, platform::Point at) override {
        shown = menu;
        shown_at = at;
        return answer;
    }

    platform::Canvas screen;
    std::vector<platform::Rect> invalid;
    std::vector<platform::Rect> copies;
    std::vector<platform::Rect> placed;
    int focus_taken = 0;
    int screen_asks = 0;
    const void* in_space = nullptr;
    platform::Point space_origin;
    bool captured = false;
    platform::Menu shown;
    platform::Point shown_at;
    int answer = 0;

private:
    platform::Point m_origin;
};

class TestRoot : public CWndOb {
public:
    TestRoot(int w, int h, platform::Point origin = {0, 0}) {
        auto window = std::make_unique<FakeWindow>(w, h, origin);
        m_fake = window.get();
        SetWindowObject(std::move(window));
        m_rect = platform::Rect{0, 0, w, h};
    }
    ~TestRoot() override {
        Close();
        DeleteOwnedItems(m_children);
    }
    it_visual_ob* CreateChildIterator() override { return new it_visual_ob_list(m_children); }
    bool IsEditable() override { return editable; }
    int GetGridSize() override { return grid; }
    int GetViewType() override { return VIEW_PANEL; }
    InteractionState* GetInteraction() override { return &state; }
    platform::Point GetScrollPos() override { return scroll; }
    // Opens the tree without going through a real window.
    void OpenTree() { Open(); }
    // Paints what was invalidated since the last call.
    void PaintInvalid() {
        PaintWindow(m_fake->screen, m_fake->invalid);
        m_fake->invalid.clear();
    }
    void PaintAll() { PaintWindow(m_fake->screen, {m_fake->ClientRect()}); }
    FakeWindow& Fake() { return *m_fake; }

    bool editable = false;
    int grid = 1;
    platform::Point scroll{0, 0};
    InteractionState state;

private:
    std::list<CVisualOb*> m_children;
    FakeWindow* m_fake;
};

}  // namespace kv::test
