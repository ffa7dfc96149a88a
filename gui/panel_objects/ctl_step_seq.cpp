/*
 * Builds a sequencer's panel by looking its parameters up by name and placing their default
 * widgets at fixed grid cells. Open creates the top and bottom groups, fills them through BuildTop
 * and either BuildDrum or BuildSteps, and only then measures and places the panel. A parameter
 * that is missing, or has no default widget, leaves its cell empty and the rest unchanged. SetRect
 * passes each new rectangle on to the sequencer.
 */
#include "gui/panel_objects/ctl_step_seq.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/model/control_mapper_bmc_menu.h"
#include "gui/widgets/my_text_button.h"
#include "gui/widgets/my_text_label.h"
#include "modules/sequencers/patt_seq.h"

namespace kv {

namespace {

// The mapper kinds of the two buttons.
constexpr int kClearPattern = 5;
constexpr int kCopyPattern = 6;
constexpr platform::COLORREF kButtonText = platform::Rgb(0, 0, 0);

// The parameter's default widget, owned, with its tab order; null when the
// parameter has none.
CVisualOb* Widget(generic_parameter* parameter, int tab_order) {
    CVisualOb* widget = parameter ? parameter->CreateDefaultVisual() : nullptr;
    if (!widget) return nullptr;
    widget->SetFlags(VOF_OWNED, true);
    widget->SetTabOrder(tab_order);
    return widget;
}

// Cells are given explicitly, so skipping a null widget does not shift its neighbours.
void Put(CGroup& group, CVisualOb* visual, int row, int column) {
    if (visual) group.AddItem(visual, row, column);
}

CVisualOb* Label(const char* text) {
    auto* label = new CMyTextLabel(text, 0, 0, 0, 0, true);
    label->SetFlags(VOF_OWNED, true);
    return label;
}

CVisualOb* Button(const char* text, int kind, CPattSeq* sequencer, int tab_order) {
    // The on and off colours are the same, so the caption looks alike in both states.
    auto* button = new CMyTextButton(text, 0, 0, 0, 0, kButtonText, kButtonText,
                                     new control_mapper_bmc_menu(kind, sequencer, sequencer));
    button->SetFlags(VOF_OWNED, true);
    button->SetTabOrder(tab_order);
    return button;
}

CGroup* OwnedGroup(int tab_order) {
    auto* group = new CGroup;
    group->SetFlags(VOF_OWNED, true);
    group->SetTabOrder(tab_order);
    return group;
}

// Every parameter of the sequencer with that name, in parameter order.
std::vector<generic_parameter*> Named(CPattSeq& sequencer, std::string_view name) {
    std::vector<generic_parameter*> found;
    // The iterator is the caller's to delete, which unique_ptr does on either return; the
    // parameters found stay the sequencer's.
    std::unique_ptr<GenericIterator<generic_parameter>> it(sequencer.CreateParameterIterator());
    if (!it) return found;
    for (it->First(); !it->IsDone(); it->Next()) {
        generic_parameter* p = it->CurrentItem();
        if (p && p->GetName() == name) found.push_back(p);
    }
    return found;
}

generic_parameter* First(CPattSeq& sequencer, std::string_view name) {
    const std::vector<generic_parameter*> found = Named(sequencer, name);
    return found.empty() ? nullptr : found.front();
}

}  // namespace

ctl_step_seq::ctl_step_seq(CPattSeq* sequencer, bool drum) : m_sequencer(sequencer), m_drum(drum) {}

// The qualified name spells out that this class's Close runs, as virtual dispatch in a destructor
// would not reach a derived one.
ctl_step_seq::~ctl_step_seq() { ctl_step_seq::Close(); }

CDocOb* ctl_step_seq::GetDocOb() { return m_sequencer; }

void ctl_step_seq::Open() {
    SetFlags(VOF_OWNED | VOF_MOVABLE | VOF_FOCUSABLE, true);
    SetFlags(VOF_CHILDREN_ONLY, false);
    if (m_sequencer) {
        CGroup* top = OwnedGroup(1);
        CGroup* bottom = OwnedGroup(2);
        // Both groups join the panel before they are filled, so their contents are owned from the
        // start.
        AddItem(top, 0, 0);
        AddItem(bottom, 1, 0);
        BuildTop(*top);
        if (m_drum) {
            BuildDrum(*bottom);
        } else {
            BuildSteps(*bottom);
        }
        // A first rectangle that no real one equals, so the next always
        // lays out (the sequencer keeps its stored one meanwhile).
        CGroup::SetRect(platform::Rect{0, 0, 1, 1});
        // Read before the SetRect below, which writes to the sequencer. Only the corner is kept: a
        // stored corner of (40, 30) with a minimum size of 200 x 120 gives (40, 30, 240, 150).
        const Rect stored = m_sequencer->GetRect(VIEW_PANEL);
        const platform::Size size = GetMinSize();
        SetRect(platform::Rect{stored.left, stored.top, stored.left + size.cx, stored.top + size.cy});
        // Observing starts after the panel is placed, so that first store is not reported back
        // through this link.
        static_cast<CDocOb*>(m_sequencer)->AddNotifiable(this);
    }
    // Runs without a sequencer too, and then opens a panel with no contents.
    CGroup::Open();
}

// Tab orders run from 1 to 6 across both lines of fields, and the buttons count from 1 again
// inside their own group, which holds place 6.
void ctl_step_seq::BuildTop(CGroup& top) {
    CPattSeq& s = *m_sequencer;
    Put(top, Widget(First(s, "Beat"), -1), 0, 0);
    Put(top, Label("BPM"), 1, 0);
    Put(top, Widget(First(s, "BPM"), 1), 1, 1);
    Put(top, Label("Bar"), 1, 2);
    Put(top, Widget(First(s, "Bar"), 2), 1, 3);
    Put(top, Widget(First(s, "Mode"), 3), 1, 4);
    Put(top, Label("Pattern"), 2, 0);
    Put(top, Widget(First(s, "Pattern"), 4), 2, 1);
    Put(top, Label("Steps"), 2, 2);
    Put(top, Widget(First(s, "StepCount"), 5), 2, 3);
    CGroup* buttons = OwnedGroup(6);
    buttons->AddItem(Button("Clear", kClearPattern, m_sequencer, 1), 0, 0);
    buttons->AddItem(Button("Copy", kCopyPattern, m_sequencer, 2), 0, 1);
    top.AddItem(buttons, 2, 4);
}

void ctl_step_seq::BuildDrum(CGroup& rows) {
    CPattSeq& s = *m_sequencer;
    CGroup* cells = OwnedGroup(3);
    // The cells go into the panel itself as a third line, not into the group passed in, so their
    // columns are laid out apart from those of the drum rows.
    AddItem(cells, 2, 0);
    const int half = kDrumRowCount / 2;
    int k = 0;
    for (generic_parameter* p : Named(s, "BB")) {
        // The first line takes one widget more than half, and the second starts at column 1. With
        // a half of 8, k = 0 to 8 fill columns 0 to 8, and k = 9 lands under k = 1.
        if (k <= half)
            Put(rows, Widget(p, k), 0, k);
        else
            Put(rows, Widget(p, k), 1, k - half);
        ++k;
    }
    int j = 0;
    for (generic_parameter* p : Named(s, "DB")) {
        // The tab order is one above the column, so the cells count from 1.
        Put(*cells, Widget(p, j + 1), 0, j);
        ++j;
    }
    // The cells overlap by two pixels.
    cells->SetGaps(-2, 0);
}

// The captions in row 0 use the columns of the widgets below them, 2 to 5, so moving a field means
// changing both. "Step" stands to the left of its field instead.
void ctl_step_seq::BuildSteps(CGroup& steps) {
    CPattSeq& s = *m_sequencer;
    Put(steps, Label("Note"), 0, 2);
    Put(steps, Label("Vel"), 0, 3);
    Put(steps, Label("Mod"), 0, 4);
    Put(steps, Label("Slide"), 0, 5);
    Put(steps, Label("Step"), 1, 0);
    Put(steps, Widget(First(s, "StepNum"), 1), 1, 1);
    Put(steps, Widget(First(s, "Note"), 2), 1, 2);
    Put(steps, Widget(First(s, "Velocity"), 3), 1, 3);
    Put(steps, Widget(First(s, "Modulation"), 4), 1, 4);
    Put(steps, Widget(First(s, "Slide"), -1), 1, 5);
}

void ctl_step_seq::SetRect(const platform::Rect& rect) {
    // The group lays itself out first and the sequencer is told afterwards; without a sequencer
    // only the layout happens.
    CGroup::SetRect(rect);
    if (m_sequencer) m_sequencer->SetRect(GetViewType(), Rect{rect.left, rect.top, rect.right, rect.bottom});
}

}  // namespace kv
