#pragma once
// The program selector bar above a module's visual: arrows stepping through
// the programs, the program name and the list of programs, the MIDI
// channel, a "FILE" menu for bank and program files and " COPY" for the
// program copy dialog; each only when the module has what it serves. The
// items wrap into rows of 24 pixels when the module is narrow, each centred
// in its row, and the module's visual fills the rest. Focus entering the
// bar goes to its first item (its last with Shift).
//
// GUI thread only.
#include <list>

#include "gui/visuals/paint_object.h"

namespace kv {

class CDocOb;

class CPatchSelDecorator : public CPaintObject {
public:
    static constexpr int kRowHeight = 24;
    static constexpr platform::COLORREF kTextColour = platform::Rgb(100, 100, 0);

    struct item {
        CVisualOb* visual = nullptr;
        int kind = 0;  // 0 a bar item, 1 the decorated visual
        int index = 0;
    };

    // Builds the bar for the object.
    explicit CPatchSelDecorator(CDocOb* object);
    ~CPatchSelDecorator() override;

    // Adds the visual as a child at the back (not unlinked when it is
    // deleted) and records it.
    void AddItem(CVisualOb* visual, int kind, int index);

    it_visual_ob* CreateChildIterator() override;
    void SetFocus() override;
    // A move alone keeps the layout; any other change lays the bar out
    // again and gives the decorated visual the room below it.
    void SetRect(const platform::Rect& rect) override;
    // The decorated visual's width; its height plus the bar's.
    platform::Size GetMinSize() override;
    // Items deleted by the close leave the records too.
    void Close() override;
    void Paint(platform::Canvas&) override {}

    const std::list<item>& Items() const { return m_items; }
    CVisualOb* Decorated() const;
    // Places the bar items for a width (when place) and answers the bar's
    // height.
    int Layout(int width, bool place);

private:
    std::list<CVisualOb*> m_children;
    std::list<item> m_items;
    int m_item_spacing = 0;
};

}  // namespace kv
