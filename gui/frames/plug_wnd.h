#pragma once
// The label of one plug on a module's structure-view frame: the plug's
// name in the "plug" font category and its wire colour, right-aligned for
// an output. It publishes the plug's connection point (left of an input,
// right of an output, half-way down) in the container view's coordinates,
// which re-routes the plug's wires, and shows the first sentence of the
// plug's notes as its tooltip.
//
// GUI thread only.
#include <cstdint>
#include <string>

#include "gui/visuals/paint_object.h"

namespace kv {

class CPlug2;

class CPlugWnd : public CPaintObject {
public:
    // Observes the plug; the text is its name.
    explicit CPlugWnd(CPlug2& plug);
    ~CPlugWnd() override;

    CPlug2* GetPlug() const { return m_plug; }
    const std::string& GetText() const { return m_text; }
    platform::COLORREF GetTextColour() const { return m_text_colour; }
    bool IsRightAligned() const { return m_right_aligned; }

    // (-1, height / 2) for an input, (width + 1, height / 2) for an output.
    platform::Point GetConnectionPoint();
    // Stores the connection point, in the container view's coordinates,
    // into the plug (which re-routes its wires).
    void UpdatePlugPosition();

    // NC_DELETED from the plug forgets it; NC_LOOK_CHANGED takes the data
    // as text colour; NC_PLUG_MOVED publishes the position; NC_PLUG_HIGHLIGHT
    // redraws the plug's wires.
    void OnNotify(Notifier* source, int code, intptr_t data) override;
    // The notes up to their first full stop (whole when it comes first or
    // there is none).
    std::string GetTooltipText() override;
    void Open() override;
    platform::Size GetMinSize() override;
    void Paint(platform::Canvas& dc) override;
    // While editable: the default press, then a wire drag from this label.
    void DoLButtonDown(unsigned flags, int x, int y) override;
    void DoMouseMove(unsigned flags, int x, int y) override;
    // Ends a wire drag: released over another plug's label, the two plugs
    // are wired (under the wiring rules) as the undo step "Make
    // Connection".
    void DoLButtonUp(unsigned flags, int x, int y) override;

private:
    CPlug2* m_plug;  // not owned; null once deleted
    std::string m_text;
    platform::COLORREF m_text_colour = 0;
    bool m_right_aligned = false;
    bool m_wire_drag = false;
};

}  // namespace kv
