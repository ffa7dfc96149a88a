#pragma once
// The visual of a "Panel Group": a titled frame drawn from the skin picture
// "lines", the title in the skin font "panel_group". It answers the mouse
// only on its border and only in edit mode, so the controls inside stay
// reachable; it sorts below controls. A skin without "lines" shows no
// frame (the visual stays closed).
//
// The picture, fw x fh its frame size, L its line_end_length and T = its
// width - fw the line thickness: four (fw / 2) x (fh / 2) corner quarters in
// the top-left fw x fh block; below it (from y = fh) a horizontal strip of
// height T: the right end cap of a title from x = 0, the repeating middle
// from x = L (fw - 2L wide), the left end cap from x = fw - L; right of it
// (from x = fw) a vertical strip of width T whose repeating part starts at
// y = L (fh - 2L high). A repeating part of 0 pixels or less is not drawn.
//
// GUI thread only.
#include <memory>

#include "gui/visuals/paint_object.h"

namespace kv {

class CAnimBitmap;
class CPanelBox2;

class CPanelBoxWnd : public CPaintObject {
public:
    explicit CPanelBoxWnd(CPanelBox2* box);
    ~CPanelBoxWnd() override;

    // NC_NAME_CHANGED repaints.
    void OnNotify(Notifier* source, int code, intptr_t data) override;
    CDocOb* GetDocOb() override;
    // Opens only when the skin has the picture "lines".
    void Open() override;
    void Close() override;
    // Also the box's panel rectangle.
    void SetRect(const platform::Rect& rect) override;
    int GetLayer() override { return 1; }
    // Edit mode only, and only on the border.
    bool HitTest(platform::Point point) override;
    void Paint(platform::Canvas& dc) override;

    // The frame's rectangle inside the client area (before the corners).
    platform::Rect FrameRect(int char_height) const;
    const std::shared_ptr<CAnimBitmap>& Picture() const { return m_lines; }

private:
    int TitleCharHeight();

    CPanelBox2* m_box;
    std::shared_ptr<CAnimBitmap> m_lines;
};

}  // namespace kv
