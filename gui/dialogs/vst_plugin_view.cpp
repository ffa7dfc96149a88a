#include "gui/dialogs/vst_plugin_view.h"

#include "document/model/document_seam.h"
#include "gui/dialogs/control_client_vst1.h"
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
    // A plug-in that failed to load shows no panel.
    if (!module->Wrapper().IsLoaded()) return;
    auto* frame = new ScrollDecorator;
    frame->SetMode(3);
    // Its own editor, or its parameter list when it has none.
    if (module->Wrapper().HasEditor())
        frame->SetChild(new CControlClient_vst2(module->Wrapper()));
    else
        frame->SetChild(new CControlClient_vst1(*module));
    target->AddOwnedChild(frame, false);
}

}  // namespace kv
