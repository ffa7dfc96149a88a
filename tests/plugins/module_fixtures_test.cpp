// The test-only module libraries that host tests load: each exports what it
// should, and shows its oddity to a host that binds it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/module_host/classic_module_abi.h"
#include "tests/plugins/classic_test_host.h"

using namespace kv;
using namespace kv::test;

namespace {

// One library and the full list of symbols it should export; the list is compared as a vector, so
// order would count if there were several.
struct FixtureCase {
    const char* name;
    const char* path;
    std::vector<std::string> exports;
};

class ModuleFixture : public ::testing::TestWithParam<FixtureCase> {};

// Gives EXPECT_EQ contents to compare instead of addresses, and turns null into "(null)" because a
// std::string must not be built from a null pointer.
std::string Text(const char* s) { return s ? s : "(null)"; }

}  // namespace

TEST_P(ModuleFixture, ExportsExactlyWhatItShould) {
    const FixtureCase& c = GetParam();
    ModuleLibrary library(c.path);
    ASSERT_TRUE(library.Loaded()) << library.Error();
    // Both sides must agree: for "nomain" the list is {"kvtest_entry"}, so the right side is false
    // and Main() has to be null.
    EXPECT_EQ(library.Main() != nullptr, c.exports == std::vector<std::string>{"main"});
    bool ok = false;
    const std::vector<std::string> names = ExportedSymbols(c.path, &ok);
    // Skips only the comparison of symbol names; the loading and Main() checks above have already
    // run.
    if (!ok)
        GTEST_SKIP() << "nm could not read " << c.path;
    EXPECT_EQ(names, c.exports);
}

// The lambda makes each case's name part of its test name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Libraries, ModuleFixture,
    ::testing::Values(FixtureCase{"badmagic", KVTEST_BADMAGIC_PATH, {"main"}},
                      FixtureCase{"nomain", KVTEST_NOMAIN_PATH, {"kvtest_entry"}},
                      FixtureCase{"mainhost", KVTEST_MAINHOST_PATH, {"main"}},
                      FixtureCase{"swappedmagic", KVTEST_SWAPPEDMAGIC_PATH, {"main"}},
                      FixtureCase{"earlier", KVTEST_EARLIER_PATH, {"main"}},
                      FixtureCase{"endlesspins", KVTEST_ENDLESSPINS_PATH, {"main"}},
                      FixtureCase{"nullrecord", KVTEST_NULLRECORD_PATH, {"main"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Bind hands back the record even when its magic is refused, so a non-null result does not mean
// the host is bound. That is why the record and Bound() are checked separately.
TEST(ModuleFixtures, BadMagicMatchesInNeitherByteOrder) {
    ModuleLibrary library(KVTEST_BADMAGIC_PATH);
    TestModuleHost host;
    module_record* record = host.Bind(library.Main());
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(IsModuleMagic(record->magic));
    EXPECT_FALSE(host.Bound());
}

// Here nothing comes back from Bind at all, unlike the bad magic case, yet the host ends up
// equally unbound.
TEST(ModuleFixtures, NullRecordFromMain) {
    ModuleLibrary library(KVTEST_NULLRECORD_PATH);
    TestModuleHost host;
    EXPECT_EQ(host.Bind(library.Main()), nullptr);
    EXPECT_FALSE(host.Bound());
}

TEST(ModuleFixtures, SwappedMagicIsAcceptedAndRuns) {
    ModuleLibrary library(KVTEST_SWAPPEDMAGIC_PATH);
    TestModuleHost host;
    module_record* record = host.Bind(library.Main());
    ASSERT_NE(record, nullptr);
    // The field still holds the swapped value after binding, so acceptance does not rewrite the
    // module's record.
    EXPECT_EQ(record->magic, kModuleMagicSwapped);
    ASSERT_TRUE(host.Bound());
    const std::vector<pin_description> pins = host.ListPins();
    ASSERT_EQ(pins.size(), 2u);
    // The module reads and writes these vectors directly through the pin variables, so they must
    // keep their size and outlive the Process call.
    std::vector<float> in{1.0f, -2.0f, 3.5f, 0.25f}, out(4, 0.0f);
    *static_cast<float**>(pins[0].variable) = in.data();
    *static_cast<float**>(pins[1].variable) = out.data();
    host.Dispatch(MOD_SET_SAMPLE_RATE, 0, 0, nullptr, 48000.0f);
    host.Dispatch(MOD_SET_BLOCK_SIZE, 0, 4);
    host.Dispatch(MOD_OPEN, 0, 1);
    // Starts at offset 1 and covers samples 1 to 3. out[0] must stay 0 although in[0] is 1, which
    // catches a module that ignores the offset or writes outside its span.
    host.Process(1, 3);
    EXPECT_EQ(out, (std::vector<float>{0.0f, -2.0f, 3.5f, 0.25f}));
    EXPECT_EQ(host.Close(), 1);
}

// Requests made from inside `main` come with a record whose host pointer is
// still 0; the host answers them as the instance being bound.
TEST(ModuleFixtures, MainCallsTheHostBeforeItsRecordIsBound) {
    ModuleLibrary library(KVTEST_MAINHOST_PATH);
    TestModuleHost host;
    // Set before Bind because the requests arrive while `main` is still running; these zeros are
    // the clock and pin values expected in the about text below.
    host.m_sample_clock = 0;
    host.m_pin_count = 0;
    module_record* record = host.Bind(library.Main());
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(host.Bound());
    ASSERT_EQ(host.CalledOpcodes(), (std::vector<int32_t>{HOST_GET_SAMPLE_CLOCK, HOST_GET_PIN_COUNT, 11}));
    // The first request was made before Bind returned, yet its logged record is the same one
    // `main` gave back.
    EXPECT_EQ(host.m_calls[0].record, record);
    module_properties properties;
    std::memset(&properties, 0, sizeof properties);
    ASSERT_EQ(host.Dispatch(MOD_GET_MODULE_PROPERTIES, 0, 0, &properties), 1);
    EXPECT_EQ(Text(properties.about), "main asked: clock=0 pins=0 unknown=0");
    EXPECT_EQ(Text(properties.id), "kvtest module mainhost");
    EXPECT_EQ(host.Close(), 1);
}

// The properties request leaves id null, and the name and id come from two separate text requests
// instead. Its return value is not checked; the null id is the evidence, and it counts only
// because the struct was zeroed first.
TEST(ModuleFixtures, EarlierInterfaceAnswersNameAndIdOnly) {
    ModuleLibrary library(KVTEST_EARLIER_PATH);
    TestModuleHost host;
    ASSERT_NE(host.Bind(library.Main()), nullptr);
    module_properties properties;
    std::memset(&properties, 0, sizeof properties);
    host.Dispatch(MOD_GET_MODULE_PROPERTIES, 0, 0, &properties);
    EXPECT_EQ(properties.id, nullptr);
    char buffer[kModuleTextBufferSize] = {};
    EXPECT_EQ(host.Dispatch(MOD_GET_NAME, 0, 0, buffer), 1);
    EXPECT_STREQ(buffer, "KvTest Earlier");
    // Reuses the buffer, so the name has to be checked before this request overwrites it.
    EXPECT_EQ(host.Dispatch(MOD_GET_UNIQUE_ID, 0, 0, buffer), 1);
    EXPECT_STREQ(buffer, "kvtest earlier interface");
    EXPECT_EQ(host.Close(), 1);
}

// This library does not end its pin list before the limit, so the host's own bound has to stop the
// loop. The exact size is expected: a listing that gives up early fails just as one that runs past
// kMaxModulePins does.
TEST(ModuleFixtures, EndlessPinsStopAtTheListingLimit) {
    ModuleLibrary library(KVTEST_ENDLESSPINS_PATH);
    TestModuleHost host;
    ASSERT_NE(host.Bind(library.Main()), nullptr);
    EXPECT_EQ(host.ListPins().size(), static_cast<size_t>(kMaxModulePins));
    EXPECT_EQ(host.Close(), 1);
}
