// The step-sequencer panel on a headless panel: the drum form's two lines
// of row widgets and its cells, the step form's grid, the tab orders after
// each open, the stored place when the panel moves, and a toggled step
// repainting only its own cell.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/panel_objects/ctl_step_seq.h"
#include "gui/widgets/my_text_button.h"
#include "gui/widgets/my_text_label.h"
#include "modules/sequencers/patt_seq.h"
#include "tests/gui/free_controls/free_control_fixture.h"
#include "tests/gui/panel_objects/probe_widgets.h"
#include "tests/gui/view/view_fixture.h"

namespace kv::test {
namespace {

using platform::Rect;

// What sits in a group cell: a probe's parameter name, a label's text or
// a group.
struct Cell {
    std::string what;
    int tab;
    bool operator==(const Cell&) const = default;
};

class StepSeqPanel : public ViewFixture {
protected:
    ctl_step_seq* Panel() {
        for (CVisualOb* child : ChildrenOf(Content()))
            if (auto* p = dynamic_cast<ctl_step_seq*>(child)) return p;
        return nullptr;
    }
    // row, column -> what is there, read from the group's layout.
    static std::map<std::pair<int, int>, Cell> Grid(CGroup& group) {
        std::map<std::pair<int, int>, Cell> cells;
        const std::vector<int>& widths = group.ColumnWidths();
        const std::vector<int>& heights = group.RowHeights();
        for (CVisualOb* child : ChildrenOf(&group)) {
            const Rect r = child->GetRect();
            int column = 0, row = 0, x = 0, y = 0;
            while (column + 1 < int(widths.size()) && r.left >= x + widths[size_t(column)]) x += widths[size_t(column++)] + 0;
            while (row + 1 < int(heights.size()) && r.top >= y + heights[size_t(row)]) y += heights[size_t(row++)] + 0;
            std::string what = "group";
            if (auto* probe = dynamic_cast<ProbeWidget*>(child)) what = probe->m_name;
            else if (auto* label = dynamic_cast<CMyTextLabel*>(child)) what = "'" + label->GetText() + "'";
            cells[{row, column}] = {what, child->GetTabOrder()};
        }
        return cells;
    }
    ProbeWidgets probes;
};

TEST_F(StepSeqPanel, TheDrumPanelPutsSeventeenRowsOnTwoLinesTheSecondFromColumnOne) {
    auto* seq = root->AddChild(new CDrumSeq);
    seq->SetRect(VIEW_PANEL, kv::Rect{30, 20, 40, 30});
    OpenView(800, 400);
    for (int open = 0; open < 2; ++open) {  // a reopened panel is built afresh
        SCOPED_TRACE(open);
        ctl_step_seq* panel = Panel();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->IsDrum());
        const std::vector<CVisualOb*> parts = ChildrenOf(panel);
        ASSERT_EQ(parts.size(), 3u);
        auto* rows = dynamic_cast<CGroup*>(parts[1]);
        auto* cells = dynamic_cast<CGroup*>(parts[2]);
        ASSERT_TRUE(rows && cells);
        EXPECT_EQ(parts[0]->GetTabOrder(), 1);
        EXPECT_EQ(rows->GetTabOrder(), 2);
        EXPECT_EQ(cells->GetTabOrder(), 3);

        // The row widgets, by their place: 9 on the first line, 8 on the
        // second from column 1, each with its row number as tab order.
        const std::vector<CVisualOb*> row_widgets = ChildrenOf(rows);
        ASSERT_EQ(row_widgets.size(), 17u);
        const int first_top = row_widgets[0]->GetRect().top;
        for (int k = 0; k < 17; ++k) {
            SCOPED_TRACE(k);
            CVisualOb* w = row_widgets[size_t(k)];
            EXPECT_EQ(dynamic_cast<ProbeWidget*>(w)->m_name, "BB");
            EXPECT_EQ(w->GetTabOrder(), k);
            const bool second = k > 8;
            EXPECT_EQ(w->GetRect().top > first_top, second);
            const int column = second ? k - 8 : k;
            EXPECT_EQ(w->GetRect().left, row_widgets[size_t(column)]->GetRect().left);
        }
        // The cells overlap by two pixels; tab orders from 1.
        const std::vector<CVisualOb*> cell_widgets = ChildrenOf(cells);
        ASSERT_GE(cell_widgets.size(), 16u);
        EXPECT_EQ(cell_widgets[1]->GetRect().left - cell_widgets[0]->GetRect().left, 20 - 2);
        EXPECT_EQ(cell_widgets[0]->GetTabOrder(), 1);
        EXPECT_EQ(cell_widgets[15]->GetTabOrder(), 16);
        // Placed at the stored corner with its minimum size.
        const platform::Size min = panel->GetMinSize();
        EXPECT_EQ(panel->GetRect(), (Rect{30, 20, 30 + min.cx, 20 + min.cy}));
        panel->Close();
        panel->Open();
    }
}

TEST_F(StepSeqPanel, TheStepFormsGridTabOrdersAndButtons) {
    auto* seq = root->AddChild(new CStepSeq2);
    OpenView(800, 400);
    ctl_step_seq* panel = Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->IsDrum());
    const std::vector<CVisualOb*> parts = ChildrenOf(panel);
    ASSERT_EQ(parts.size(), 2u);
    auto* top = dynamic_cast<CGroup*>(parts[0]);
    auto* steps = dynamic_cast<CGroup*>(parts[1]);
    ASSERT_TRUE(top && steps);
    using G = std::map<std::pair<int, int>, Cell>;
    EXPECT_EQ(Grid(*top), (G{{{0, 0}, {"Beat", -1}},
                             {{1, 0}, {"'BPM'", -1}},
                             {{1, 1}, {"BPM", 1}},
                             {{1, 2}, {"'Bar'", -1}},
                             {{1, 3}, {"Bar", 2}},
                             {{1, 4}, {"Mode", 3}},
                             {{2, 0}, {"'Pattern'", -1}},
                             {{2, 1}, {"Pattern", 4}},
                             {{2, 2}, {"'Steps'", -1}},
                             {{2, 3}, {"StepCount", 5}},
                             {{2, 4}, {"group", 6}}}));
    EXPECT_EQ(Grid(*steps), (G{{{0, 2}, {"'Note'", -1}},
                               {{0, 3}, {"'Vel'", -1}},
                               {{0, 4}, {"'Mod'", -1}},
                               {{0, 5}, {"'Slide'", -1}},
                               {{1, 0}, {"'Step'", -1}},
                               {{1, 1}, {"StepNum", 1}},
                               {{1, 2}, {"Note", 2}},
                               {{1, 3}, {"Velocity", 3}},
                               {{1, 4}, {"Modulation", 4}},
                               {{1, 5}, {"Slide", -1}}}));
    // "Clear" and "Copy", tab orders 1 and 2, commanding the sequencer.
    CVisualOb* buttons = nullptr;
    for (CVisualOb* child : ChildrenOf(top))
        if (child->GetTabOrder() == 6) buttons = child;
    ASSERT_NE(buttons, nullptr);
    std::vector<std::string> texts;
    for (CVisualOb* b : ChildrenOf(buttons)) {
        auto* button = dynamic_cast<CMyTextButton*>(b);
        ASSERT_NE(button, nullptr);
        texts.push_back(button->GetText() + ":" + std::to_string(button->GetTabOrder()));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Clear:1", "Copy:2"}));

    // Moving the panel stores its rectangle for the panel view.
    const Rect r = panel->GetRect();
    panel->SetRect(r.Offset(15, 7));
    const kv::Rect stored = seq->GetRect(VIEW_PANEL);
    EXPECT_EQ((Rect{stored.left, stored.top, stored.right, stored.bottom}), r.Offset(15, 7));
}

// The drum panel with the panel GUI's own widgets, drawn with the test skin.
class DrumPanelOnTheTestSkin : public FreeControlView {};

TEST_F(DrumPanelOnTheTestSkin, AToggledStepRepaintsAndCopiesOnlyItsCell) {
    auto* seq = root->AddChild(new CDrumSeq);
    seq->SetRect(VIEW_PANEL, kv::Rect{10, 10, 20, 20});
    OpenView(600, 300);
    ctl_step_seq* panel = nullptr;
    for (CVisualOb* child : ChildrenOf(Content()))
        if (auto* p = dynamic_cast<ctl_step_seq*>(child)) panel = p;
    ASSERT_NE(panel, nullptr);
    const std::vector<CVisualOb*> parts = ChildrenOf(panel);
    ASSERT_EQ(parts.size(), 3u);
    const std::vector<CVisualOb*> cells = ChildrenOf(parts[2]);
    ASSERT_EQ(cells.size(), 16u);

    // A press selects the sequencer, which repaints its panel once; here it
    // is selected already, so what follows is the step's change alone.
    seq->SetSelected(true, true);
    system->Pump();
    // Each step in turn, on and off again: the copies to the screen cover
    // that cell's rectangle and nothing beside it (its neighbours overlap
    // it by two pixels and must not be copied whole).
    for (int step : {0, 5, 15}) {
        SCOPED_TRACE(step);
        const Rect r = cells[size_t(step)]->GetRectInHost();
        for (int toggle = 0; toggle < 2; ++toggle) {
            const bool before = seq->GetCell(step);
            Server().ClearCopies();
            Click({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            EXPECT_NE(seq->GetCell(step), before);
            ASSERT_FALSE(Server().Copies().empty());
            for (const platform::HeadlessBackend::Copy& copy : Server().Copies()) {
                EXPECT_EQ(copy.window, ViewHandle());
                EXPECT_EQ(copy.rect, r);
            }
        }
    }
}

}  // namespace
}  // namespace kv::test
