/*
 * Puts a new properties panel inside a scroll frame and adds that frame to the target as an owned
 * child.
 */
#include "gui/dialogs/properties_view.h"

#include "gui/dialogs/control_client_properties.h"
#include "gui/view/scroll_decorator.h"

namespace kv {

void BuildPropertiesPanel(CVisualOb* target, CDocOb* object) {
    if (!target || !object) return;
    auto* frame = new ScrollDecorator;
    frame->SetMode(3);
    frame->SetChild(new CControlClient_properties(*object));
    target->AddOwnedChild(frame, false);
}

}  // namespace kv
