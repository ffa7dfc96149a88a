/*
 * Saves and loads a module whose record is the base class's record followed by a fixed run of raw
 * bytes, in that order.
 */
#include "modules/controls/led.h"

#include <new>

namespace kv {

const RuntimeClass CLED::s_class{"CLED", 1, true, &CreateSerializable<CLED>, &CUG::s_class};

CDocOb* CLED::CreateForModuleType(Module_Info* type) { return new (std::nothrow) CLED(type); }

void CLED::Serialize(Archive& ar) {
    CUG::Serialize(ar);
    if (ar.IsStoring())
        ar.WriteBytes(m_kept.data(), m_kept.size());
    else
        ar.ReadBytes(m_kept.data(), m_kept.size());
}

}  // namespace kv
