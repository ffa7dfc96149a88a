#pragma once
// The window system opened on a real X server (Xvfb under ctest) inside a
// host window of the test's own, for tests that drive windows through
// XTest: skips without a display, and pumps the system's events until what
// a test waits for shows. A fixture that builds windows on top overrides
// SetUp, calls this one's first and returns when it skipped or failed.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/x11/window_system.h"
#include "tests/platform/vst2/x11_probe.h"

namespace kv::test {

class WindowSystemX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!host.display()) GTEST_SKIP() << "no X display (run under xvfb-run)";
        std::string error;
        system = platform::WindowSystem::OpenX11(host.window(), error);
        ASSERT_NE(system, nullptr) << error;
    }
    // Whether SetUp stopped the test: the derived fixture builds nothing.
    bool SetUpStopped() { return IsSkipped() || HasFatalFailure(); }

    template <class Pred>
    bool PumpUntil(Pred pred, int ms = 2000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            system->Pump();
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pred();
    }
    void PumpFor(int ms) {
        PumpUntil([] { return false; }, ms);
    }

    HostWindow host{400, 300};
    std::unique_ptr<platform::WindowSystem> system;
};

}  // namespace kv::test
