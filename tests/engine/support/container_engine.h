#pragma once
// One engine as sound start builds it, with the real container unit as the
// root: units are made and added to a container, wired, then the graph is
// set up (polyphony, execution order, voices) and the master opens the
// root. The module database is attached for the engine's lifetime, since
// the set-up makes its adders and voice monitors from the built-in types.
#include <memory>
#include <utility>

#include "engine/core/kv_audio_master.h"
#include "engine/graph/ug_container.h"
#include "engine/registry/module_info_list.h"
#include "tests/engine/support/test_engine_app.h"

namespace kv::test {

struct ContainerEngine {
    explicit ContainerEngine(int host_block_size = 96) : master(&app) {
        AttachModuleDatabase("/tmp/");
        master.CalcSubBlockSize(host_block_size);
        root.reset(static_cast<ug_container*>(ug_container::CreateInstance()));
        Prepare(root.get());
    }
    // The unit graph goes before its master.
    ~ContainerEngine() {
        root.reset();
        ReleaseModuleDatabase();
    }
    ContainerEngine(const ContainerEngine&) = delete;
    ContainerEngine& operator=(const ContainerEngine&) = delete;

    // Set-up: makes a unit of this engine (master set before its plugs are
    // made) and adds it to the container (the root by default).
    template <class T, class... Args>
    T* Add(Args&&... args) {
        return AddTo<T>(root.get(), std::forward<Args>(args)...);
    }
    template <class T, class... Args>
    T* AddTo(ug_container* container, Args&&... args) {
        T* unit = new T(std::forward<Args>(args)...);
        Prepare(unit);
        container->AddUnit(unit);
        unit->m_container = container;
        return unit;
    }
    // An inner container with its own voices.
    ug_container* AddContainer(ug_container* parent = nullptr) {
        return AddTo<ug_container>(parent ? parent : root.get());
    }

    // The set-up steps of sound start, in their order.
    void Build() {
        root->PreparePolyphony();
        root->CalcSortOrders();
        root->BuildVoices();
    }
    // Opens every unit, then marks the engine running.
    void Start() {
        master.Start(root.get());
        master.SetRunning(true);
    }
    void Run(int frames) { master.Process(frames); }

    TestEngineApp app;
    KvAudioMaster master;
    std::unique_ptr<ug_container> root;

private:
    void Prepare(ug_base* unit) {
        unit->m_master = &master;
        unit->m_clock = master.SampleClock();
        unit->SetupFromInterface();
        unit->SetupPlugs();
    }
};

}  // namespace kv::test
