#pragma once
// A painted container that lays its items out on a grid: each column as
// wide as its widest item's minimum width, each row as tall as its tallest
// item's minimum height, every column and row followed by its gap. Hit only
// through its items.
#include <list>
#include <vector>

#include "gui/visuals/paint_object.h"

namespace kv {

struct group_item {
    CVisualOb* visual = nullptr;
    int row = 0;
    int column = 0;
};

class CGroup : public CPaintObject {
public:
    CGroup();
    // Closes (deleting the owned items) and frees the lists.
    ~CGroup() override;

    // Appends the item at the back, with its layout record.
    void AddItem(CVisualOb* visual, int row, int column);
    int GetNextRow() const { return m_last_row + 1; }
    void SetGaps(int column_gap, int row_gap) {
        m_column_gap = column_gap;
        m_row_gap = row_gap;
    }
    void SetLines(bool rows, bool columns) {
        m_row_lines = rows;
        m_column_lines = columns;
    }
    // Drops the first layout record of the visual.
    void RemoveItemRecord(CVisualOb* visual);

    it_visual_ob* CreateChildIterator() override;
    platform::Size GetMinSize() override;
    // Lays the items out when the size changes; a smaller rect is pushed
    // out to the minimum, spare room goes to the stretch column and row.
    void SetRect(const platform::Rect& rect) override;
    void Paint(platform::Canvas& dc) override;
    // The item with the smallest Tab order (largest with Shift) gets the
    // focus; without one the group takes it.
    void SetFocus() override;

    const std::vector<int>& ColumnWidths() const { return m_column_widths; }
    const std::vector<int>& RowHeights() const { return m_row_heights; }
    // The layout records in the order the items were added.
    const std::list<group_item>& Records() const { return m_records; }

private:
    void ComputeSizes();

    std::list<CVisualOb*> m_items;
    int m_last_row = -1;
    int m_row_gap = 4;
    int m_column_gap = 2;
    bool m_row_lines = false;
    bool m_column_lines = false;
    std::list<group_item> m_records;
    std::vector<int> m_column_widths;
    std::vector<int> m_row_heights;
};

// Focus entry shared by the groups: the item with the smallest Tab order
// (the largest with Shift); null when no item takes part in Tab order.
CVisualOb* FirstTabItem(CVisualOb* group, bool last);
// Deletes the items flagged VOF_OWNED that are still in the list.
void DeleteOwnedItems(std::list<CVisualOb*>& items);

}  // namespace kv
