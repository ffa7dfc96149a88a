#pragma once
// The third-party VST 2 plug-ins the host tests drive (Debian package
// dpf-plugins-vst, installed by scripts/setup).
#include <gtest/gtest.h>

#include <filesystem>

namespace kv::test {

inline const char* const kKars = "/usr/lib/vst/Kars-vst.so";
inline const char* const kThreeBandEq = "/usr/lib/vst/3BandEQ-vst.so";

// Fails the test loudly when the package is missing: these tests must never
// pass by skipping.
inline void RequireDpfPlugins() {
    for (const char* p : {kKars, kThreeBandEq}) {
        ASSERT_TRUE(std::filesystem::exists(p))
            << p << " is missing: install the Debian package dpf-plugins-vst (scripts/setup does)";
    }
}

}  // namespace kv::test
