#include "gui/editors/editors_panel_sides.h"

#include "document/model/doc_ob.h"
#include "document/containers/control.h"
#include "gui/panel_sides/panel_side_registry.h"
#include "gui/visuals/group.h"
#include "gui/widgets/my_text_label.h"
#include "gui/window_widgets/my_edit.h"
#include "parameters/generic_parameter.h"

namespace kv {

namespace {

// An owned edit box bound to one of the object's own parameters (text, as
// the property panel edits numbers); unbound when there is no such one.
CMyEdit* NewPropertyEdit(CDocOb& object, const char* name, int tab_order, int width_chars) {
    auto* edit = new CMyEdit(nullptr, DT_TEXT);
    edit->SetFlags(VOF_OWNED, true);
    edit->SetTabOrder(tab_order);
    if (width_chars > 0) edit->SetWidthChars(width_chars);
    if (generic_parameter* parameter = object.FindParameter(name)) edit->SetParameter(parameter);
    return edit;
}

CMyTextLabel* NewCaption(const char* text) {
    auto* label = new CMyTextLabel(text, 0, 0, 0, 0, true);
    label->SetFlags(VOF_OWNED, true);
    return label;
}

// Below the envelope editor: the selected segment's number, time and level.
void BuildEnvelopeEditor(CDocOb& object, CVisualOb* frame) {
    if (frame == nullptr) return;
    auto* group = new CGroup();
    group->SetFlags(VOF_OWNED, true);
    group->SetTabOrder(1);
    group->AddItem(NewPropertyEdit(object, "Cur Segment", 1, 2), 0, 2);
    group->AddItem(NewCaption("T"), 0, 3);
    group->AddItem(NewPropertyEdit(object, "Segment Rate", 2, -1), 0, 4);
    group->AddItem(NewCaption("L"), 0, 5);
    group->AddItem(NewPropertyEdit(object, "Segment Level", 3, -1), 0, 6);
    frame->AddOwnedChild(group, false);
}

// Below the formula shaper's graph: the formula, written to the current
// program when the box loses the focus after a change.
void BuildFormulaShaper(CDocOb& object, CVisualOb* frame) {
    auto* control = dynamic_cast<CControl*>(&object);
    if (frame == nullptr || control == nullptr) return;
    auto* edit = new CMyEdit(nullptr, DT_TEXT);
    edit->SetFlags(VOF_OWNED, true);
    edit->SetParameter(static_cast<generic_parameter*>(control));
    frame->AddOwnedChild(edit, false);
}

}  // namespace

void RegisterEditorPanelSides(PanelSideRegistry& sides) {
    sides.Add("Ctl_Env_Edit", PanelSide{nullptr, &BuildEnvelopeEditor});
    sides.Add("Ctl_WaveShape2", PanelSide{nullptr, &BuildFormulaShaper});
}

}  // namespace kv
