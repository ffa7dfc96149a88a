/*
 * Hands the creators table one name and one CreateInstance function for each unit class. Only
 * function addresses are passed, so no unit is created here. The strings are the keys of the
 * binding: a class may be renamed freely, but its string must stay as the type table spells it.
 */
#include "modules/wave/wave_modules.h"

#include "engine/registry/module_creators.h"
#include "modules/wave/ug_obsolete.h"
#include "modules/wave/ug_soundcard.h"
#include "modules/wave/ug_wave_in.h"
#include "modules/wave/ug_wave_out.h"

namespace kv {

void RegisterWaveModules(ModuleCreators& creators, ClassRegistry&) {
    creators.BindUnit("ug_wave_in", &ug_wave_in::CreateInstance);
    creators.BindUnit("ug_wave_player", &ug_wave_player::CreateInstance);
    creators.BindUnit("ug_wave_out", &ug_wave_out::CreateInstance);
    creators.BindUnit("ug_wave_recorder", &ug_wave_recorder::CreateInstance);
    creators.BindUnit("ug_soundcard_in", &ug_soundcard_in::CreateInstance);
    creators.BindUnit("ug_soundcard_out", &ug_soundcard_out::CreateInstance);
    creators.BindUnit("ug_obs_USwitch_v1", &ug_obs_USwitch_v1::CreateInstance);
    creators.BindUnit("ug_obs_USwitch2_v1", &ug_obs_USwitch2_v1::CreateInstance);
    creators.BindUnit("ug_obs_UPushButton", &ug_obs_UPushButton::CreateInstance);
}

}  // namespace kv
