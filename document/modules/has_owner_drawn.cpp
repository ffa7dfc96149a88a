/*
 * Reaches the window code only through the installed ModuleGui, so a module works without one.
 */
#include "document/modules/has_owner_drawn.h"

#include "document/modules/module_gui.h"

namespace kv {

CVisualOb* hasOwnerDrawn::MakeOwnerDrawnWnd(CVisualOb* frame) {
    ModuleGui* gui = GetModuleGui();
    if (gui == nullptr || frame == nullptr) return nullptr;
    return gui->CreateOwnerDrawnWindow(frame, *this);
}

}  // namespace kv
