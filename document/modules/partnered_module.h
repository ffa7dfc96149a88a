#pragma once
// A module whose unit works with a second unit of another, engine-internal
// type (a delay's send and its return, an automator and its output): the
// partner is made with the module's unit, joins the same build context and
// owner, and is forgotten with it. The derived module links the two.
#include <memory>

#include "document/modules/cug.h"

namespace kv {

class ug_base;
class ug_container;

class CPartneredModule : public CUG {
public:
    using CUG::CUG;

    // As CUG, then the partner joins the same build context and owner.
    void BuildEngineUnit(ug_container* context, ug_container* owner) override;
    void ForgetUnitGenerator() override;

    // The partner unit while the engine is built; not owned.
    ug_base* GetPartner() const { return m_partner; }

protected:
    // A unit of the built-in type named `type_name`, set up from this
    // module; null when the type is missing or makes no unit.
    std::unique_ptr<ug_base> MakePartnerUnit(const char* type_name);

    ug_base* m_partner = nullptr;
};

}  // namespace kv
