// The table pool is used from the GUI thread when sound starts and from the
// audio thread when a voice opens during play, possibly for two plug-in
// instances at once: lookups of existing tables run while new ones are made.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/registry/lookup_table.h"

using namespace kv;

namespace {

TEST(LookupTablePoolThreads, LookupsRunWhileOtherThreadsMakeTables) {
    LookupTablePool pool;
    ULookup* existing = pool.GetFloatTable("existing", 44100);
    existing->SetSize(514);
    for (int i = 0; i < 514; ++i) existing->SetValue(i, static_cast<float>(i));
    existing->SetFilled(true);

    constexpr int kNew = 300;
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    // Two "GUI" threads open units that ask for the same new tables.
    auto opener = [&] {
        while (!go.load()) {
        }
        for (int i = 0; i < kNew; ++i) {
            ULookup* t = pool.GetFloatTable("table " + std::to_string(i), -1);
            if (!t) wrong.fetch_add(1);
        }
    };
    // The "audio" thread finds the existing table over and over.
    auto audio = [&] {
        while (!go.load()) {
        }
        float sum = 0.0f;
        for (int i = 0; i < 20000; ++i) {
            ULookup* t = pool.GetFloatTable("existing", 44100);
            if (t != existing || !t->IsFilled()) wrong.fetch_add(1);
            sum += t->InterpolateUnit(0.5f);
        }
        if (sum != 20000.0f * 256.0f) wrong.fetch_add(1);
    };
    std::thread a(opener), b(opener), c(audio);
    go.store(true);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(pool.Count(), kNew + 1);
    for (int i = 0; i < kNew; ++i) {
        const std::string name = "table " + std::to_string(i);
        EXPECT_EQ(pool.GetFloatTable(name, -1), pool.GetFloatTable(name, -1)) << name;
    }
}

}  // namespace
