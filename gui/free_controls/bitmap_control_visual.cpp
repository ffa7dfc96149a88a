/*
 * Turns a free control's type index into a widget, gives that widget to the frame, then walks the
 * stored bindings and joins feature to property wherever both lookups succeed. The widget goes in
 * before the linked object is looked at, so a control linked to nothing still gets its widget,
 * just unbound.
 */
#include "gui/free_controls/bitmap_control_visual.h"

#include <string>

#include "document/containers/control_ob.h"
#include "gui/widgets/my_bmp_ctrl2.h"
#include "gui/widgets/my_bmp_ctrl_tinted.h"
#include "gui/window_widgets/my_button.h"
#include "parameters/control_mapper_base.h"
#include "parameters/has_control_properties.h"
#include "parameters/variable_holders.h"

namespace kv {

CVisualOb* CreateBitmapControlVisual(int type) {
    switch (type) {
        case 0: return new CMyBmpCtrl2;
        case 1: return new CMyButton("", 0, 0, 2, 2, nullptr);
        case 2: return new CMyBmpCtrlTinted;
        default: return nullptr;
    }
}

void BuildControlObVisual(control_ob& object, CVisualOb* frame) {
    if (frame == nullptr) return;
    CVisualOb* widget = CreateBitmapControlVisual(object.GetObjectType());
    if (widget == nullptr) return;
    // The frame owns the widget from here on, so the return below cannot leave it without an
    // owner.
    frame->AddOwnedChild(widget, false);
    auto* properties = dynamic_cast<has_control_properties*>(widget);
    CDocOb* target = object.GetLinkedObject();
    if (properties == nullptr || target == nullptr) return;
    for (const control_ob::binding& b : object.GetBindings()) {
        generic_feature* feature = nullptr;
        // A failed lookup drops only this record; the later ones are still tried.
        if (!target->GetFeature(b.feature_id, feature) || feature == nullptr) continue;
        std::string name;
        generic_control* control = nullptr;
        if (!properties->GetControlProperty(b.control_id, name, control) || control == nullptr) continue;
        ApplyBinding(feature, control, b.mapper_kind);
    }
}

}  // namespace kv
