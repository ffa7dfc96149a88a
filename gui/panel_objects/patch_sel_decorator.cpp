/*
 * Builds a bar of program controls from the parameters a document object offers and stacks it
 * above one decorated visual. m_children holds the visuals as children while m_items records the
 * role of each, and the two must agree: AddItem fills both, and Close drops the records whose
 * child is gone. Layout serves measuring as well as placing, so GetMinSize and SetRect wrap the
 * bar by the same rule.
 */
#include "gui/panel_objects/patch_sel_decorator.h"

#include <algorithm>
#include <string_view>

#include "document/model/control_mapper_bmc_menu.h"
#include "document/model/doc_ob.h"
#include "gui/visuals/group.h"
#include "gui/visuals/interaction_state.h"
#include "gui/widgets/my_bmp_ctrl.h"
#include "gui/widgets/my_text_button.h"
#include "gui/widgets/my_text_label.h"

namespace kv {

namespace {

// The mapper kinds of the bar's items.
constexpr int kProgramList = 1;
constexpr int kFileMenu = 2;
constexpr int kPreviousProgram = 3;
constexpr int kNextProgram = 4;
constexpr int kCopyCommand = 7;

generic_parameter* Find(CDocOb* object, std::string_view name) {
    if (!object) return nullptr;
    // The search with true runs only after the one with false found nothing.
    generic_parameter* p = object->FindParameter(name, false);
    return p ? p : object->FindParameter(name, true);
}

CVisualOb* Arrow(const char* picture, int kind, CDocOb* object) {
    return new CMyBmpCtrl(picture, new control_mapper_bmc_menu(kind, object));
}

CVisualOb* TextButton(const char* text, int kind, CDocOb* object) {
    auto* button = new CMyTextButton(text, 0, 0, 0, 0, CPatchSelDecorator::kTextColour,
                                     CPatchSelDecorator::kTextColour, new control_mapper_bmc_menu(kind, object));
    button->SetTransparent(true);
    return button;
}

}  // namespace

// Collects the items from left to right, then adds them in one loop, so the index, which is also
// the tab order, has no gaps when a parameter is missing. A null object fails the lookups and
// leaves just the two text buttons.
CPatchSelDecorator::CPatchSelDecorator(CDocOb* object) {
    SetFlags(VOF_OWNED | VOF_CHILDREN_ONLY, true);
    SetTabOrder(1);
    std::vector<CVisualOb*> bar;
    if (Find(object, "Program")) {
        bar.push_back(Arrow("arrow_left", kPreviousProgram, object));
        bar.push_back(Arrow("arrow_right", kNextProgram, object));
    }
    if (generic_parameter* name = Find(object, "Program Name")) {
        // A parameter may give no visual; the list arrow is added all the same.
        if (CVisualOb* edit = name->CreateDefaultVisual()) bar.push_back(edit);
        bar.push_back(Arrow("drop_down", kProgramList, object));
    }
    if (generic_parameter* channel = Find(object, "Channel")) {
        auto* group = new CGroup;
        auto* label = new CMyTextLabel("Chan", 0, 0, 0, 0, true);
        label->SetTextColour(platform::Rgb(0, 0, 0));
        label->SetFlags(VOF_OWNED, true);
        group->AddItem(label, 0, 0);
        if (CVisualOb* widget = channel->CreateDefaultVisual()) {
            widget->SetFlags(VOF_OWNED, true);
            group->AddItem(widget, 0, 1);
        }
        bar.push_back(group);
    }
    bar.push_back(TextButton("FILE", kFileMenu, object));
    bar.push_back(TextButton(" COPY", kCopyCommand, object));
    int i = 0;
    for (CVisualOb* visual : bar) {
        visual->SetTabOrder(i);
        visual->SetFlags(VOF_OWNED, true);
        AddItem(visual, 0, i);
        ++i;
    }
}

CPatchSelDecorator::~CPatchSelDecorator() {
    CPatchSelDecorator::Close();
    // Close has run by now, so this deals with what it left among the children. The records are
    // plain pointers to the same visuals and are emptied along with the list.
    DeleteOwnedItems(m_children);
    m_children.clear();
    m_items.clear();
}

void CPatchSelDecorator::AddItem(CVisualOb* visual, int kind, int index) {
    if (!visual) return;
    AddChild(visual, false);
    visual->SetFlags(VOF_UNLINK_ON_DELETE, false);
    m_items.push_back({visual, kind, index});
}

it_visual_ob* CPatchSelDecorator::CreateChildIterator() { return new it_visual_ob_list(m_children); }

CVisualOb* CPatchSelDecorator::Decorated() const {
    // The first record of kind 1 wins; a second one would be neither laid out nor found here.
    for (const item& i : m_items)
        if (i.kind == 1) return i.visual;
    return nullptr;
}

void CPatchSelDecorator::SetFocus() {
    InteractionState* state = GetInteraction();
    // Without an interaction state Shift counts as not held. When no item can take the focus, the
    // base class handles it.
    if (CVisualOb* first = FirstTabItem(this, state && state->shift_held)) {
        first->SetFocus();
        return;
    }
    CPaintObject::SetFocus();
}

// Items of 40, 30 and 50 pixels at width 100: the first two stand at x = 0 and 40, the third would
// reach 120 and wraps to x = 0 in the row at 24. If it is 20 high, it spans y = 26 to 46, and the
// answer is 46, the lowest item's bottom, not the row's 48.
int CPatchSelDecorator::Layout(int width, bool place) {
    int x = 0, row_top = 0, height = 0;
    for (const item& i : m_items) {
        if (i.kind != 0) continue;
        const platform::Size s = i.visual->GetMinSize();
        // An item wider than the bar starts no empty row of its own.
        if (x > 0 && x + s.cx > width) {
            row_top += kRowHeight;
            x = 0;
        }
        const platform::Rect r{x, row_top + (kRowHeight - s.cy) / 2, x + s.cx, row_top + (kRowHeight - s.cy) / 2 + s.cy};
        if (place) i.visual->SetRect(r);
        x += m_item_spacing + s.cx;
        height = std::max(height, r.bottom);
    }
    return height;
}

platform::Size CPatchSelDecorator::GetMinSize() {
    CVisualOb* decorated = Decorated();
    const platform::Size inner = decorated ? decorated->GetMinSize() : platform::Size{0, 0};
    // Only measures, with the bar wrapped at the decorated visual's width. Without one that width
    // is 0, so an item of positive width sends the next to a new row.
    return {inner.cx, inner.cy + Layout(inner.cx, false)};
}

void CPatchSelDecorator::SetRect(const platform::Rect& rect) {
    // Compared before the base class gets the new rectangle, since m_rect may hold it afterwards.
    const bool moved_only = rect.Width() == m_rect.Width() && rect.Height() == m_rect.Height();
    CPaintObject::SetRect(rect);
    // The children's rectangles count from this visual's own corner, so a move leaves them right.
    if (moved_only) return;
    const int bar = Layout(rect.Width(), true);
    if (CVisualOb* decorated = Decorated()) decorated->SetRect(platform::Rect{0, bar, rect.Width(), rect.Height()});
}

void CPatchSelDecorator::Close() {
    CPaintObject::Close();
    // The owned items went with the close.
    m_items.remove_if([this](const item& i) {
        // Compares the pointers without following them, as the visual may already be deleted.
        return std::find(m_children.begin(), m_children.end(), i.visual) == m_children.end();
    });
}

}  // namespace kv
