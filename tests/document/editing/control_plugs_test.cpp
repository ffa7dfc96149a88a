// "Control Plugs": text entries per text input, texts pushed from the
// engine reach their plugs at the next refresh (once), plugs offered as
// features. "LED Indicator": its 16 extra bytes come back as read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/controls/control_plugs.h"
#include "modules/controls/led.h"
#include "parameters/variable_holders.h"
#include "tests/document/editing/editing_fixture.h"

namespace kv {
namespace {

using test::EditingTest;

// Counts the changes a bound feature reports.
class CountingControl : public generic_control {
public:
    bool AcceptsFeature(generic_feature*) override { return true; }
    void OnFeatureChanged() override { ++changes; }
    int changes = 0;
};

class ControlPlugs : public EditingTest {
protected:
    // Plugs: 0 the type's hidden pin, 1 a number output, 2 a text input,
    // 3 a number input, 4 an output, 5 a text input.
    CControlPlugs* MakeModule() {
        auto* module = dynamic_cast<CControlPlugs*>(CDocOb::CreateFromTypeName("Control Plugs"));
        EXPECT_NE(module, nullptr);
        if (!module) return nullptr;
        Root()->AddChild(module);
        EXPECT_EQ(module->PlugCount(), 1);
        module->AddControledPlug(DR_OUT, DT_AUDIO, "0");
        module->AddControledPlug(DR_IN, DT_TEXT, "first");
        module->AddControledPlug(DR_IN, DT_AUDIO, "0");
        module->AddControledPlug(DR_OUT, DT_TEXT, "out");
        module->AddControledPlug(DR_IN, DT_TEXT, "second");
        return module;
    }
};

TEST_F(ControlPlugs, TextsPushedForAPlugReachItAtTheNextRefreshOnce) {
    // Audio outputs take their blocks from the engine master.
    test::TestEngineApp engine_app;
    KvAudioMaster master(&engine_app);
    master.CalcSubBlockSize(96);
    m_app.m_master = &master;
    CControlPlugs* module = MakeModule();
    ASSERT_NE(module, nullptr);
    std::unique_ptr<ug_base> unit(module->CreateUnitGenerator());
    ASSERT_NE(unit, nullptr);
    const auto& entries = module->GetTextEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->plug_index, 2);
    EXPECT_EQ(entries[0]->text.Get(), "first");
    EXPECT_EQ(entries[1]->plug_index, 5);
    EXPECT_EQ(entries[1]->text.Get(), "second");

    auto* holder = dynamic_cast<variable_text*>(module->GetPlug(5)->GetValueHolder());
    ASSERT_NE(holder, nullptr);
    CountingControl watcher;
    ASSERT_TRUE(watcher.Bind(holder));
    module->SetEntryText(5, "new text");
    EXPECT_EQ(holder->GetText(), "second");  // not before the refresh
    module->Refresh();
    EXPECT_EQ(holder->GetText(), "new text");
    EXPECT_EQ(watcher.changes, 1);
    module->SetEntryText(5, "new text");
    module->Refresh();
    EXPECT_EQ(watcher.changes, 1);
    // The other text plug heard nothing.
    EXPECT_EQ(dynamic_cast<variable_text*>(module->GetPlug(2)->GetValueHolder())->GetText(), "first");
    watcher.Bind(nullptr);

    module->ForgetUnitGenerator();
    unit.reset();
    m_app.m_master = nullptr;
}

TEST_F(ControlPlugs, FeaturesAreThePlugsAfterTheHiddenFirstOne) {
    auto* module = dynamic_cast<CControlPlugs*>(CDocOb::CreateFromTypeName("Control Plugs"));
    ASSERT_NE(module, nullptr);
    Root()->AddChild(module);
    module->AddControledPlug(DR_OUT, DT_AUDIO, "0");
    module->AddControledPlug(DR_IN, DT_TEXT, "t");
    module->AddControledPlug(DR_PARAMETER, DT_AUDIO, "0");
    ASSERT_EQ(module->PlugCount(), 4);
    for (int index = -1; index <= 3; ++index) {
        SCOPED_TRACE(index);
        generic_feature* feature = nullptr;
        const bool offered = module->GetFeature(index, feature);
        EXPECT_EQ(offered, index >= 0 && index <= 2);
        if (offered) EXPECT_EQ(feature, module->GetPlug(index + 1)->GetValueHolder());
    }
    EXPECT_EQ(module->GetFeatureName(0), "Output");
    EXPECT_EQ(module->GetFeatureName(1), "Input");
    EXPECT_EQ(module->GetFeatureName(2), "Parameter");
}

TEST_F(ControlPlugs, ItsRecordIsTheModuleRecord) {
    CControlPlugs* module = MakeModule();
    ASSERT_NE(module, nullptr);
    const std::vector<std::uint8_t> bytes = test::Store(module);
    Archive reader(bytes, DocumentClasses());
    std::unique_ptr<CControlPlugs> copy(reader.ReadObject<CControlPlugs>());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->PlugCount(), 6);
    EXPECT_EQ(copy->GetPlug(5)->GetValueText(), "second");
    EXPECT_NE(dynamic_cast<variable_text*>(copy->GetPlug(5)->GetValueHolder()), nullptr);
    EXPECT_EQ(test::Store(copy.get()), bytes);
}

TEST_F(ControlPlugs, AnLedIndicatorWritesItsSixteenBytesBackAsRead) {
    // Row 45, the obsolete type (a newer "LED Indicator" follows it).
    Module_Info* type = GetModuleDatabase()->GetType(45);
    ASSERT_EQ(type->GetStoredName(), "LED Indicator");
    ASSERT_EQ(type->GetFlags(), MTF_HIDDEN);
    auto* led = dynamic_cast<CLED*>(GetModuleDatabase()->CreateDocObjectAt(45));
    ASSERT_NE(led, nullptr);
    std::unique_ptr<CLED> owner(led);
    std::vector<std::uint8_t> bytes = test::Store(led);
    // A new one keeps zeros; put a pattern where they are stored.
    ASSERT_GE(bytes.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(bytes[bytes.size() - 16 + i], 0);
        bytes[bytes.size() - 16 + i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    Archive reader(bytes, DocumentClasses());
    std::unique_ptr<CLED> read(reader.ReadObject<CLED>());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetKeptBytes()[15], 0xAF);
    EXPECT_EQ(test::Store(read.get()), bytes);
}

}  // namespace
}  // namespace kv
