/*
 * Ties each filter's type name to the static factory of its unit class; it keeps no state of its
 * own.
 */
#include "modules/filters/filter_modules.h"

#include "engine/registry/module_creators.h"
#include "modules/filters/ug_filter_1pole.h"
#include "modules/filters/ug_filter_allpass.h"
#include "modules/filters/ug_filter_biquad.h"
#include "modules/filters/ug_filter_eq_parametric.h"
#include "modules/filters/ug_filter_sv.h"

namespace kv {

// The class registry goes unnamed and unused, since no stored document class is added here.
void RegisterFilterModules(ModuleCreators& creators, ClassRegistry&) {
    creators.BindUnit("ug_filter_sv", &ug_filter_sv::CreateInstance);
    creators.BindUnit("ug_filter_1pole", &ug_filter_1pole::CreateInstance);
    // The high pass needs its own factory because the output mode is fixed at construction.
    creators.BindUnit("ug_filter_1pole_hp", &ug_filter_1pole_hp::CreateInstance);
    creators.BindUnit("ug_filter_allpass", &ug_filter_allpass::CreateInstance);
    creators.BindUnit("ug_filter_biquad", &ug_filter_biquad::CreateInstance);
    creators.BindUnit("ug_filter_eq_parametric", &ug_filter_eq_parametric::CreateInstance);
}

}  // namespace kv
