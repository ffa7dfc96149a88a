/*
 * Adds a second engine unit to a module's build, held through a borrowed pointer that is dropped
 * with the module's own unit.
 */
#include "document/modules/partnered_module.h"

#include "engine/core/ug_base.h"
#include "engine/graph/ug_container.h"
#include "engine/registry/module_info.h"

namespace kv {

std::unique_ptr<ug_base> CPartneredModule::MakePartnerUnit(const char* type_name) {
    Module_Info* type = FindBuiltInType(type_name);
    std::unique_ptr<ug_base> made(type ? type->CreateUnit() : nullptr);
    if (made) made->SetupFromCug(this);
    return made;
}

void CPartneredModule::BuildEngineUnit(ug_container* context, ug_container* owner) {
    CUG::BuildEngineUnit(context, owner);
    // The base build runs first, as this check needs its result; when either unit is missing,
    // nothing is added.
    if (!GetUnit() || !m_partner) return;
    context->AddUnit(m_partner);
    m_partner->m_container = owner;
}

void CPartneredModule::ForgetUnitGenerator() {
    m_partner = nullptr;
    CUG::ForgetUnitGenerator();
}

}  // namespace kv
