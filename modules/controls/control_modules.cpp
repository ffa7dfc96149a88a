/*
 * Connects the panel controls' type names to the functions that create them. Unit factories and
 * document factories are bound separately, so a name may have only one of the two here. Document
 * classes are also added to the class registry through their s_class descriptors.
 */
#include "modules/controls/control_modules.h"

#include "document/archive/runtime_class.h"
#include "engine/registry/module_creators.h"
#include "modules/controls/control_plugs.h"
#include "modules/controls/ctl_combo.h"
#include "modules/controls/ctl_freq_resp.h"
#include "modules/controls/ctl_push_button.h"
#include "modules/controls/ctl_self_drawing.h"
#include "modules/controls/ctl_slider.h"
#include "modules/controls/ctl_text.h"
#include "modules/controls/led.h"
#include "modules/controls/ug_combobox.h"
#include "modules/controls/ug_slider.h"
#include "modules/controls/ug_text_entry.h"

namespace kv {

void RegisterControlModules(ModuleCreators& creators, ClassRegistry& classes) {
    creators.BindUnit("ug_slider", &ug_slider::CreateInstance);
    // A document class takes two steps: this binding creates it from a module type, while the
    // registry entry below makes its class descriptor known.
    creators.BindDoc("Ctl_Slider", &Ctl_Slider::CreateForModuleType);
    classes.Add(&Ctl_Slider::s_class);
    creators.BindDoc("Ctl_FreqResp", &Ctl_FreqResp::CreateForModuleType);
    // Only the registry gets Ctl_SelfDrawing; no type name is bound to it here.
    classes.Add(&Ctl_SelfDrawing::s_class);
    classes.Add(&Ctl_FreqResp::s_class);
    creators.BindDoc("CControlPlugs", &CControlPlugs::CreateForModuleType);
    classes.Add(&CControlPlugs::s_class);
    creators.BindDoc("CLED", &CLED::CreateForModuleType);
    classes.Add(&CLED::s_class);
    creators.BindDoc("Ctl_PushButton", &Ctl_PushButton::CreateForModuleType);
    classes.Add(&Ctl_PushButton::s_class);
    // The combo box and the text entry each have a unit and a document class, bound under
    // different names.
    creators.BindUnit("ug_combobox", &ug_combobox::CreateInstance);
    creators.BindDoc("Ctl_Combo", &Ctl_Combo::CreateForModuleType);
    classes.Add(&Ctl_Combo::s_class);
    creators.BindUnit("ug_text_entry", &ug_text_entry::CreateInstance);
    creators.BindDoc("Ctl_Text", &Ctl_Text::CreateForModuleType);
    classes.Add(&Ctl_Text::s_class);
}

}  // namespace kv
