#pragma once
// One engine as the application builds it: the application stand-in, a
// master whose sub-block size comes from the host block size, and a root.
#include <memory>

#include "engine/core/kv_audio_master.h"
#include "tests/engine/support/test_engine_app.h"
#include "tests/engine/support/test_root.h"

namespace kv::test {

struct TestEngine {
    explicit TestEngine(int host_block_size = 96) : master(&app) {
        master.CalcSubBlockSize(host_block_size);
        root = std::make_unique<TestRoot>(&master);
    }
    // The unit graph goes before its master.
    ~TestEngine() { root.reset(); }

    // Opens every unit, then marks the engine running, as sound start does.
    void Start() {
        master.Start(root.get());
        master.SetRunning(true);
    }
    void Run(int frames) { master.Process(frames); }

    template <class T, class... Args>
    T* Add(Args&&... args) {
        return root->Add<T>(std::forward<Args>(args)...);
    }

    TestEngineApp app;
    KvAudioMaster master;
    std::unique_ptr<TestRoot> root;
};

}  // namespace kv::test
