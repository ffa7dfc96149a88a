#include "gui/dialogs/vst_plugin_view.h"

#include "document/model/document_seam.h"
#include "gui/dialogs/control_client_vst2.h"
#include "gui/view/scroll_decorator.h"
#include "modules/hosted/ctl_vst_plugin.h"

namespace kv {

void BuildVstPluginView(CDocOb& object, CVisualOb* target) {
    auto* module = dynamic_cast<Ctl_VST_Plugin*>(&object);
    if (!module || !target) return;
    if (target->GetViewType() == VIEW_PROPERTIES) {
        if (DocumentGui* gui = GetDocumentGui()) gui->BuildPropertiesView(target, module);
        return;
    }
    if (!module->CanBuildPanel()) return;
    // The parameter list of a plug-in without an editor comes with the
    // panel's widgets; until then such a plug-in shows no panel.
    if (!module->Wrapper().IsLoaded() || !module->Wrapper().HasEditor()) return;
    auto* frame = new ScrollDecorator;
    frame->SetMode(3);
    frame->SetChild(new CControlClient_vst2(module->Wrapper()));
    target->AddOwnedChild(frame, false);
}

}  // namespace kv
