#pragma once
// The container view: the painted visual that shows one container's
// picture. It holds the visuals of the container's children (built by the
// children for the view's kind, in child order), follows the container's
// notifications (a child added, changed or removed, the skin changed),
// answers for the container whether the layout may be edited and what the
// snap grid is, selects children in a rubber band while editing, and, while
// not editing, opens the About box on a double click (two presses less
// than 200 ms apart, the first counted from construction) and offers
// "About..." in its context menu when the document has an About text.
//
// In a panel view it paints its skin's "background" picture behind the
// children: tiled over the area being painted, or once at the top-left
// when the picture's description says it is not tiled. A skin without one
// leaves the window's class brush showing.
//
// GUI thread only.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include "gui/visuals/paint_object.h"

namespace kv {

class CAnimBitmap;
class CContainer;

// The GUI's millisecond clock (wrapping uint32). Tests replace it; null
// restores the steady clock.
uint32_t ViewClockMs();
void SetViewClock(std::function<uint32_t()> clock);

inline constexpr int kAboutCommand = 34923;

class CMyView : public CPaintObject {
public:
    CMyView();
    ~CMyView() override;

    // Binds the view and observes the container.
    void SetContainer(CContainer* container);
    CContainer* GetContainer() const { return m_container; }

    void OnNotify(Notifier* source, int code, intptr_t data) override;
    bool IsEditable() override;
    int GetGridSize() override;
    SkinInfo* GetSkin() override;
    it_visual_ob* CreateChildIterator() override;
    void SelectChild(CVisualOb* child) override;
    void SelectChildDone(CVisualOb* child) override;
    void BuildContextMenu(ContextMenu* menu, int x, int y) override;
    void OnCommand(int id, int x, int y) override;
    void Open() override;
    platform::Size GetMinSize() override { return {3000, 3000}; }
    void Paint(platform::Canvas& dc) override;
    void DoLButtonDown(unsigned flags, int x, int y) override;
    void DoLButtonUp(unsigned flags, int x, int y) override;
    void DoMouseMove(unsigned flags, int x, int y) override;

    // In a panel view: the skin's picture "background" (none elsewhere, or
    // when the skin has none), taken again when it changed.
    void LoadBackground();
    // Draws the background picture, opaque: once at (0, 0) in its frame
    // size when its response says it is not tiled, else tiled over the
    // clip box in steps of its frame size (a step of 0 or less draws
    // nothing).
    void PaintBackground(platform::Canvas& dc);
    const std::shared_ptr<CAnimBitmap>& Background() const { return m_background; }

    // Selects exactly the children wholly inside rect (its right and
    // bottom edges outside).
    void SelectInRect(const platform::Rect& rect, int view_kind);
    // Shows the document's About text in the About window; false (nothing
    // shown) when the text is empty or no window can show it.
    bool ShowAbout();
    // The document's About text and the About caption.
    std::string AboutText();
    std::string AboutCaptionText();

    // The child visual showing a document object; null when none.
    CVisualOb* FindChildOf(CDocOb* object);

private:
    // Shows the rubber band on the host window while one is dragged, and
    // hides it otherwise.
    void ShowBand();

    std::list<CVisualOb*> m_children;
    CContainer* m_container = nullptr;
    std::shared_ptr<CAnimBitmap> m_background;
    uint32_t m_last_click;
    // The rubber band while editing: its anchor and moving end, own coordinates.
    platform::Point m_band_anchor;
    platform::Point m_band_end;
    bool m_banding = false;
};

}  // namespace kv
