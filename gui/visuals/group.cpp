/*
 * Lays out children on a grid whose columns and rows are as large as the biggest minimum size in
 * them. The child list and the cell records are kept separately, and the group's iterator drops a
 * record along with its child. ComputeSizes fills the column widths and row heights, SetRect adds
 * spare space to them and places the children, and Paint reads them to draw the grid lines.
 */
#include "gui/visuals/group.h"

#include <algorithm>
#include <memory>

#include "gui/visuals/interaction_state.h"

namespace kv {

namespace {
// The group's list; removing an item also drops its layout record.
class it_visual_ob_group : public it_visual_ob_list {
public:
    it_visual_ob_group(std::list<CVisualOb*>& list, CGroup& group) : it_visual_ob_list(list), m_group(group) {}
    // A record left behind would make the next ComputeSizes call through a pointer to a removed
    // child.
    CVisualOb* RemoveCurrent() override {
        CVisualOb* child = it_visual_ob_list::RemoveCurrent();
        if (child != nullptr) m_group.RemoveItemRecord(child);
        return child;
    }

private:
    CGroup& m_group;
};
}  // namespace

void DeleteOwnedItems(std::list<CVisualOb*>& items) {
    // A group destroyed without ever being opened still owns its items.
    for (auto it = items.begin(); it != items.end();) {
        CVisualOb* v = *it;
        if (v->TestFlags(VOF_OWNED)) {
            // Erasing first moves the iterator on and takes the item out of the list before its
            // destructor runs.
            it = items.erase(it);
            delete v;
        } else {
            ++it;
        }
    }
}

// Picks the lowest tab order, or the highest when last is set, skipping negative ones; null when
// none is left. Ties go to the earlier child: orders 3, -1, 1, 3 give the 1, or the first 3 for
// last.
CVisualOb* FirstTabItem(CVisualOb* group, bool last) {
    CVisualOb* pick = nullptr;
    std::unique_ptr<it_visual_ob> it(group->CreateChildIterator());
    for (it->First(); !it->IsDone(); it->Next()) {
        CVisualOb* v = it->CurrentItem();
        const int t = v->GetTabOrder();
        if (t < 0) continue;
        if (pick == nullptr || (last ? t > pick->GetTabOrder() : t < pick->GetTabOrder())) pick = v;
    }
    return pick;
}

CGroup::CGroup() { SetFlags(VOF_CHILDREN_ONLY, true); }

CGroup::~CGroup() {
    Close();
    DeleteOwnedItems(m_items);
    m_records.clear();
}

void CGroup::AddItem(CVisualOb* visual, int row, int column) {
    if (visual == nullptr) return;
    AddChild(visual, false);
    visual->SetFlags(VOF_UNLINK_ON_DELETE, false);
    m_records.push_back(group_item{visual, row, column});
    m_last_row = std::max(m_last_row, row);
}

void CGroup::RemoveItemRecord(CVisualOb* visual) {
    auto it = std::find_if(m_records.begin(), m_records.end(), [visual](const group_item& g) { return g.visual == visual; });
    if (it != m_records.end()) m_records.erase(it);
}

it_visual_ob* CGroup::CreateChildIterator() { return new it_visual_ob_group(m_items, *this); }

// Starts from empty arrays, so space added by an earlier SetRect is dropped. Items of 40x20 in row
// 0 and 60x10 in row 1 of one column give width 60 and heights 20 and 10.
void CGroup::ComputeSizes() {
    m_column_widths.clear();
    m_row_heights.clear();
    for (const group_item& g : m_records) {
        if (g.row < 0 || g.column < 0) continue;  // a negative cell has no place on the grid
        const platform::Size m = g.visual->GetMinSize();
        if (m_row_heights.size() < static_cast<size_t>(g.row) + 1) m_row_heights.resize(g.row + 1, 0);
        if (m_column_widths.size() < static_cast<size_t>(g.column) + 1) m_column_widths.resize(g.column + 1, 0);
        m_row_heights[g.row] = std::max(m_row_heights[g.row], m.cy);
        m_column_widths[g.column] = std::max(m_column_widths[g.column], m.cx);
    }
}

platform::Size CGroup::GetMinSize() {
    ComputeSizes();
    int w = 0;
    int h = 0;
    // A gap follows the last column too: widths 30 and 50 with a gap of 4 make 88.
    for (int c : m_column_widths) w += c + m_column_gap;
    for (int r : m_row_heights) h += r + m_row_gap;
    return {w, h};
}

void CGroup::SetRect(const platform::Rect& rect) {
    if (rect.Width() == m_rect.Width() && rect.Height() == m_rect.Height()) {
        CPaintObject::SetRect(rect);
        return;
    }
    int stretch_column = -1;
    int stretch_row = -1;
    // With several stretching items, the last record decides which column or row takes all the
    // spare space.
    for (const group_item& g : m_records) {
        if (g.visual->TestFlags(VOF_STRETCH_X)) stretch_column = g.column;
        if (g.visual->TestFlags(VOF_STRETCH_Y)) stretch_row = g.row;
    }
    // GetMinSize rebuilds the column and row sizes, so it has to come before the spare space is
    // added to them.
    const platform::Size total = GetMinSize();
    platform::Rect r = rect;
    const int dx = r.Width() - total.cx;
    // Nothing shrinks below its minimum: for a total of 88, a rect of 80 grows to 88, while one of
    // 100 gives the stretch column 12 more.
    if (dx < 0) r.right = r.left + total.cx;
    else if (stretch_column >= 0 && stretch_column < static_cast<int>(m_column_widths.size())) m_column_widths[stretch_column] += dx;
    const int dy = r.Height() - total.cy;
    if (dy < 0) r.bottom = r.top + total.cy;
    else if (stretch_row >= 0 && stretch_row < static_cast<int>(m_row_heights.size())) m_row_heights[stretch_row] += dy;
    CPaintObject::SetRect(r);

    for (const group_item& g : m_records) {
        if (g.row < 0 || g.column < 0) continue;
        const platform::Size m = g.visual->GetMinSize();
        const int cw = m_column_widths[g.column];
        const int rh = m_row_heights[g.row];
        // The item is placed within its cell first. Across it fills, centres or stays left; down
        // it fills or else centres, so a height of 10 in a row of 20 starts at 5.
        platform::Rect item{0, 0, m.cx, m.cy};
        if (g.visual->TestFlags(VOF_STRETCH_X)) item.right = cw;
        else if (g.visual->TestFlags(VOF_CENTRE_X)) item = item.Offset((cw - m.cx) / 2, 0);
        if (g.visual->TestFlags(VOF_STRETCH_Y)) item.bottom = rh;
        else item = item.Offset(0, (rh - m.cy) / 2);
        int x = 0;
        for (int c = 0; c < g.column; ++c) x += m_column_widths[c] + m_column_gap;
        int y = 0;
        for (int row = 0; row < g.row; ++row) y += m_row_heights[row] + m_row_gap;
        g.visual->SetRect(item.Offset(x, y));
    }
}

void CGroup::Paint(platform::Canvas& dc) {
    if (m_row_lines || m_column_lines) {
        const platform::Pen saved = dc.SelectPen(platform::Pen{platform::PS_SOLID, 1, platform::Rgb(0xC8, 0xC8, 0xC8)});
        const int width = m_rect.Width();
        const int height = m_rect.Height();
        if (m_row_lines) {
            // Starting half a gap back puts each line mid-gap: with heights 20 and 10 and a gap of
            // 4, the lines fall at 22 and 36.
            int y = -(m_row_gap / 2);
            for (int h : m_row_heights) {
                y += h + m_row_gap;
                dc.MoveTo(0, y);
                dc.LineTo(width, y);
            }
        }
        if (m_column_lines) {
            // Starts at half the row gap, as the stored layouts were drawn.
            int x = -(m_row_gap / 2);
            for (int w : m_column_widths) {
                x += w + m_column_gap;
                dc.MoveTo(x, 0);
                dc.LineTo(x, height);
            }
        }
        dc.SelectPen(saved);
    }
    CPaintObject::Paint(dc);
}

void CGroup::SetFocus() {
    InteractionState* s = GetInteraction();
    // With shift held, focus enters at the last item, so tabbing backwards continues from the end.
    // Without interaction state, it enters at the first.
    if (CVisualOb* item = FirstTabItem(this, s != nullptr && s->shift_held)) {
        item->SetFocus();
        return;
    }
    TakeFocusSelf();
}

}  // namespace kv
