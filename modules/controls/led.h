#pragma once
// The obsolete "LED Indicator" type's document object: a plain module whose
// record carries 16 more bytes that nothing reads. They are kept and
// written back as read, so an old document saves unchanged.
#include <array>
#include <cstdint>

#include "document/modules/cug.h"

namespace kv {

class CLED : public CUG {
public:
    // "CLED", schema 1.
    static const RuntimeClass s_class;

    explicit CLED(Module_Info* type = nullptr) : CUG(type) {}
    static CDocOb* CreateForModuleType(Module_Info* type);

    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The CUG record, then the 16 kept bytes (zeros for a module that never
    // read any).
    void Serialize(Archive& ar) override;
    // Nothing to upgrade.
    void UpgradeFrom(int /*file_version*/) override {}
    const std::array<uint8_t, 16>& GetKeptBytes() const { return m_kept; }

private:
    std::array<uint8_t, 16> m_kept{};
};

}  // namespace kv
