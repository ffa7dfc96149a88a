#include "engine/registry/lookup_table.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ug_base.h"
#include "platform/fpu/rounding_mode.h"
#include "tests/engine/support/test_engine.h"

using namespace kv;
using namespace kv::test;

namespace {

TEST(ULookup, SetValueStoresNoDenormalNumbers) {
    struct Case {
        float value;
        float stored;
    };
    const Case cases[] = {{1e-21f, 0.0f},   {-3e-25f, 0.0f}, {1e-19f, 1e-19f}, {0.0f, 0.0f},
                          {-0.0f, -0.0f},  {1.1e-20f, 1.1e-20f}, {-2.5f, -2.5f},  {1e-40f, 0.0f}};
    ULookup table;
    table.SetSize(4);
    for (const Case& c : cases) {
        table.SetValue(2, c.value);
        EXPECT_EQ(table.GetValue(2), c.stored) << c.value;
        EXPECT_EQ(std::signbit(table.GetValue(2)), std::signbit(c.stored)) << c.value;
    }
}

// A 514-entry table with entry k = k: entries 0..512 cover x = 0..1 in 512
// steps, entry 513 guards the interpolation at the top.
std::unique_ptr<ULookup> IdentityTable() {
    auto t = std::make_unique<ULookup>();
    t->SetSize(514);
    for (int k = 0; k < 514; ++k) t->SetValue(k, static_cast<float>(k));
    t->SetFilled(true);
    return t;
}

TEST(ULookup, InterpolateUnitReadsTheTableOverZeroToOneAndClamps) {
    const auto t = IdentityTable();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        float expected;
    };
    const Case cases[] = {
        {0.5f, 256.0f},         {0.25f / 512.0f, 0.25f}, {1.0f, 512.0f},  {-0.3f, 0.0f},
        {-0.0f, 0.0f},          {0.0f, 0.0f},            {511.5f / 512.0f, 511.5f},
        // Out of the table or not a number: clamped, NaN reads as 0.
        {1.5f, 512.0f},         {inf, 512.0f},           {-inf, 0.0f},    {nan, 0.0f},
        {-nan, 0.0f},           {1e30f, 512.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(t->InterpolateUnit(c.x), c.expected) << c.x;
}

// The look-up does not depend on the caller's rounding mode and leaves it
// as it was.
TEST(ULookup, InterpolateUnitKeepsTheCallersRoundingMode) {
    const auto t = IdentityTable();
    const float xs[] = {0.3f, 0.999f, 1.0f / 3.0f, 0.7f, 1e-7f};
    std::vector<float> nearest;
    for (float x : xs) nearest.push_back(t->InterpolateUnit(x));
    for (int mode : {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO, FE_TONEAREST}) {
        platform::RoundingModeGuard caller(mode);
        for (size_t i = 0; i < std::size(xs); ++i) {
            EXPECT_EQ(std::floor(t->InterpolateUnit(xs[i])), std::floor(nearest[i])) << mode << " " << xs[i];
            EXPECT_NEAR(t->InterpolateUnit(xs[i]), nearest[i], 1e-4f) << mode << " " << xs[i];
            EXPECT_EQ(std::fegetround(), mode);
        }
    }
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST(ULookup, ReadsOutsideTheTableTakeTheNearestEnd) {
    const auto t = IdentityTable();
    EXPECT_EQ(t->GetValue(-5), 0.0f);
    EXPECT_EQ(t->GetValue(513), 513.0f);
    EXPECT_EQ(t->GetValue(100000), 513.0f);
    ULookup empty;
    EXPECT_EQ(empty.GetValue(0), 0.0f);
    EXPECT_EQ(empty.InterpolateUnit(0.5f), 0.0f);

    ULookup_Integer ints;
    ints.SetSize(3);
    for (int i = 0; i < 3; ++i) ints.SetValue(i, 10 * i);
    EXPECT_EQ(ints.GetValue(1), 10);
    EXPECT_EQ(ints.GetValue(-1), 0);
    EXPECT_EQ(ints.GetValue(7), 20);
}

// Resizing to the size a table has keeps its entries where they are, so a
// refill after a key change never frees memory that a unit still reads.
TEST(ULookup, RefillKeepsTheEntryArray) {
    ULookup t;
    t.SetSize(514);
    const float* entries = t.GetEntries();
    t.SetValue(3, 3.0f);
    t.SetSize(514);
    EXPECT_EQ(t.GetEntries(), entries);
    t.SetSize(600);
    EXPECT_EQ(t.Size(), 600);
    EXPECT_EQ(t.GetValue(599), 0.0f);
}

TEST(LookupTablePool, OneTablePerExactName) {
    LookupTablePool pool;
    ULookup* a = pool.GetFloatTable("db Curve", -1);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->IsFilled());
    EXPECT_EQ(a->Size(), 0);
    a->SetSize(514);
    a->SetFilled(true);

    // Same name, same key: the same table, still filled.
    EXPECT_EQ(pool.GetFloatTable("db Curve", -1), a);
    EXPECT_TRUE(a->IsFilled());
    // Names are case-sensitive.
    ULookup* b = pool.GetFloatTable("DB Curve", -1);
    EXPECT_NE(b, a);
    EXPECT_EQ(pool.Count(), 2);
    // An integer table of its own name; a name keeps its kind.
    ULookup_Integer* pitch = pool.GetIntegerTable("osc pitch lookup", 44100);
    ASSERT_NE(pitch, nullptr);
    EXPECT_EQ(pool.GetIntegerTable("osc pitch lookup", 44100), pitch);
    EXPECT_EQ(pool.GetFloatTable("osc pitch lookup", 44100), nullptr);
    EXPECT_EQ(pool.GetIntegerTable("db Curve", -1), nullptr);
    EXPECT_EQ(pool.Count(), 3);
}

// A request with another key marks that same table unfilled and stores the
// new key, so the next unit refills it; the old key comes back the same way.
TEST(LookupTablePool, AnotherKeyMarksTheSameTableUnfilled) {
    LookupTablePool pool;
    ULookup* t = pool.GetFloatTable("1 pole l", 44100);
    t->SetSize(514);
    t->SetFilled(true);
    EXPECT_EQ(pool.KeyOf("1 pole l"), 44100);

    EXPECT_EQ(pool.GetFloatTable("1 pole l", 48000), t);
    EXPECT_FALSE(t->IsFilled());
    EXPECT_EQ(pool.KeyOf("1 pole l"), 48000);
    t->SetFilled(true);
    EXPECT_EQ(pool.GetFloatTable("1 pole l", 48000), t);
    EXPECT_TRUE(t->IsFilled());
    EXPECT_EQ(pool.GetFloatTable("1 pole l", 44100), t);
    EXPECT_FALSE(t->IsFilled());
    EXPECT_EQ(pool.Count(), 1);
}

TEST(LookupTablePool, KeyIsTheSampleRateTruncated) {
    EXPECT_EQ(TableKeyForSampleRate(44100.0f), 44100);
    EXPECT_EQ(TableKeyForSampleRate(48000.9f), 48000);
    EXPECT_EQ(TableKeyForSampleRate(22050.5f), 22050);
    EXPECT_EQ(TableKeyForSampleRate(std::numeric_limits<float>::quiet_NaN()), 0);
}

// Opens a table keyed by its engine's sample rate and fills it when unfilled,
// as the filter units do.
class TableUser : public TestUnit {
public:
    void Open() override {
        GetSharedTable("test curve", &m_table, TableKeyForSampleRate(SampleRate()));
        if (!m_table->IsFilled()) {
            m_table->SetSize(514);
            for (int i = 0; i < 514; ++i) m_table->SetValue(i, SampleRate() / static_cast<float>(1 + i));
            m_table->SetFilled(true);
            ++s_fills;
        }
        GetSharedIntTable("test ints", &m_ints, -1);
        m_interpolation = GetInterpolationTable();
        ug_base::Open();
    }
    ULookup* m_table = nullptr;
    ULookup_Integer* m_ints = nullptr;
    float* m_interpolation = nullptr;
    static inline int s_fills = 0;
};

// An engine of the given application, as each sound start makes one.
struct EngineOf {
    explicit EngineOf(TestEngineApp* app) : master(app) {
        master.CalcSubBlockSize(96);
        root = std::make_unique<TestRoot>(&master);
        user = root->Add<TableUser>();
        master.Start(root.get());
        master.SetRunning(true);
        master.Process(96);
    }
    ~EngineOf() { root.reset(); }
    KvAudioMaster master;
    std::unique_ptr<TestRoot> root;
    TableUser* user;
};

// Tables live in the application: engines started one after another share
// them, and a new sample rate makes the next opening unit refill the table.
TEST(SharedTables, UnitsOfEveryEngineShareTheApplicationsTables) {
    TableUser::s_fills = 0;
    TestEngineApp app;
    app.m_sample_rate = 44100.0f;
    EngineOf e1(&app);
    EngineOf e2(&app);
    EXPECT_EQ(TableUser::s_fills, 1);
    EXPECT_EQ(e1.user->m_table, e2.user->m_table);
    EXPECT_EQ(e1.user->m_ints, e2.user->m_ints);
    EXPECT_EQ(e1.user->m_table->GetValue(1), 22050.0f);
    EXPECT_EQ(app.GetLookupTablePool().KeyOf("test curve"), 44100);

    app.m_sample_rate = 48000.0f;
    EngineOf e3(&app);
    EXPECT_EQ(TableUser::s_fills, 2);
    EXPECT_EQ(e3.user->m_table, e1.user->m_table);
    EXPECT_EQ(e3.user->m_table->GetValue(1), 24000.0f);
    EXPECT_EQ(app.GetLookupTablePool().KeyOf("test curve"), 48000);
    EXPECT_EQ(app.GetLookupTablePool().Count(), 3);  // with "test ints" and "Sine-C Interpolation"
}

// The sample players' interpolation table: filled once from the windowed
// sinc, shared by every unit.
TEST(SharedTables, InterpolationTableIsFilledOnceAndShared) {
    TestEngine engine(96);
    auto* a = engine.Add<TableUser>();
    auto* b = engine.Add<TableUser>();
    engine.Start();
    ASSERT_NE(a->m_interpolation, nullptr);
    EXPECT_EQ(a->m_interpolation, b->m_interpolation);
    ULookup* table = engine.app.GetLookupTablePool().GetFloatTable("Sine-C Interpolation", -1);
    EXPECT_TRUE(table->IsFilled());
    EXPECT_EQ(table->Size(), kSineCInterpolationSize);
    // The windowed sinc, stored as every table stores: no value below 1e-20.
    std::vector<float> sinc(kSineCInterpolationSize);
    FillSineCInterpolation(sinc.data());
    for (int i = 0; i < kSineCInterpolationSize; ++i) {
        const float expected = std::fabs(sinc[static_cast<size_t>(i)]) < 1e-20f ? 0.0f : sinc[static_cast<size_t>(i)];
        ASSERT_EQ(a->m_interpolation[i], expected) << i;
    }
    EXPECT_EQ(a->m_interpolation[3], 1.0f);
    for (int p = 0; p <= 32; ++p) {
        double sum = 0.0;
        for (int j = 0; j < 8; ++j) sum += a->m_interpolation[8 * p + j];
        EXPECT_NEAR(sum, 1.0, 2e-7) << p;
    }
}

}  // namespace
