#pragma once
// The properties panel of any document object, on a grid: a "Help..."
// button, then the sections "Module" (its "Title"), "Plugs" (the plugs a
// user can name or set, except settings), "Options" (settings and the
// parameters that are neither plugs nor automatable) and, only when a
// parameter is automatable, "Automation" with each such parameter's MIDI
// controller and NRPN. A parameter named "Program" or "Program Name" is
// never listed. Each listed parameter takes one row: its name (an editable
// name row, column 0), its default widget (column 1), its unit label
// (column 2) and, when automatable, its controller (3) and NRPN (4).
//
// The panel and everything it makes are VOF_OWNED: the parent deletes the
// panel on close, the panel its children. GUI thread only.
#include <string>

#include "gui/visuals/group.h"

namespace kv {

class CDocOb;
class generic_parameter;

class CControlClient_properties : public CGroup {
public:
    // Colour of the column titles: RGB(100, 100, 150).
    static constexpr platform::COLORREF kColumnTitleColour = 100 | (100 << 8) | (150 << 16);

    // Builds the rows from the object's parameters; the object must outlive
    // the panel (its view closes before it is deleted).
    explicit CControlClient_properties(CDocOb& object);

private:
    void AddLabel(const std::string& text, int row, int column, platform::COLORREF colour);
    void AddHeading(const std::string& text, int row);
    void AddColumnTitles(int row, bool automation);
    // One row of a listed parameter; false when it has no widget and its
    // name cannot be edited (nothing is added).
    bool AddParameterRow(generic_parameter& parameter, int row, bool automation);
    void AddNameRow(generic_parameter& parameter, int row);

    int m_next_tab = 0;
};

}  // namespace kv
