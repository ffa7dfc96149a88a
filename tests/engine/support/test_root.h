#pragma once
// Stand-ins for the root container until the container unit exists: a root
// unit that owns, opens and lists its units, and an IO unit that carries the
// fixed-value plugs (UParameter) of unconnected inputs.
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/kv_audio_master.h"
#include "engine/core/ug_base.h"
#include "engine/core/uplug.h"

namespace kv::test {

class TestRoot;

class TestIoUnit : public ug_base {
public:
    // It feeds the inner units' fixed values, so it runs before them.
    TestIoUnit() {
        m_flags |= UGF_IO_UNIT | UGF_NO_PROPAGATE;
        m_sort_order = 1000000;
    }
    void Open() override {
        ug_base::Open();
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
    }
};

// Base of the test units: finds its IO unit through the test root, or
// through its container when it lives in a real one.
class TestUnit : public ug_base {
public:
    ug_base* GetIoModuleForParameters() override;
    TestRoot* m_root = nullptr;
};

class TestRoot : public ug_base {
public:
    explicit TestRoot(KvAudioMaster* master) {
        m_master = master;
        SET_PROCESS(&ug_base::ProcessSleepWhenIdle);
        m_io = Adopt(std::make_unique<TestIoUnit>());
    }

    // Set-up: makes a unit of this engine (master set before its plugs are
    // made, so buffers take the engine's sub-block size) and keeps it.
    template <class T, class... Args>
    T* Add(Args&&... args) {
        T* unit = Adopt(std::make_unique<T>(std::forward<Args>(args)...));
        unit->SetupFromInterface();
        unit->SetupPlugs();
        return unit;
    }

    // Opens itself, then every unit in the order added; each is listed.
    void Open() override {
        ug_base::Open();
        for (auto& u : m_units) u->Open();
    }

    ug_base* GetIoModule() { return m_io; }
    const std::vector<std::unique_ptr<ug_base>>& Units() const { return m_units; }

private:
    template <class T>
    T* Adopt(std::unique_ptr<T> unit) {
        T* raw = unit.get();
        raw->m_master = m_master;
        raw->m_clock = m_master->SampleClock();
        if constexpr (std::is_base_of_v<TestUnit, T>) raw->m_root = this;
        m_units.push_back(std::move(unit));
        return raw;
    }

    std::vector<std::unique_ptr<ug_base>> m_units;
    ug_base* m_io = nullptr;
};

// Inside a real container (no test root) the container's IO unit.
inline ug_base* TestUnit::GetIoModuleForParameters() {
    return m_root ? m_root->GetIoModule() : ug_base::GetIoModuleForParameters();
}

}  // namespace kv::test
