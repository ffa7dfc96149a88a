// Host parameter records: the cached value the host reads, automation
// reports for changes the user made and for nothing else, host values
// applied without an echo, and a record that outlives its parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/modules/controls/controls_fixture.h"

namespace kv {
namespace {

using test::ControlDocument;
using test::FakeHost;
using Report = FakeHost::Report;

// The module types are attached once for the whole suite and shared through the static s_types;
// each test builds its own document from them, so no parameter value carries over from one test to
// the next.
class HostRecords : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachControlTypes("/tmp/kv-host-records-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    static test::ControlTypes s_types;
};

test::ControlTypes HostRecords::s_types;

TEST_F(HostRecords, APanelChangeIsReportedOnce) {
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    // Stored before Attach, so the record must pick up 2 V of the 0 to 10 V range as 0.2 by
    // itself, neither dirty nor reported.
    s->SetPatchDouble(0, 2.0);
    FakeHost host;
    param_info record;
    record.Attach(&host, s, 3);
    EXPECT_FLOAT_EQ(record.GetValue(), 0.2f);
    EXPECT_FALSE(record.IsDirty());

    s->SetNormalised(0.25f);
    // The repeated position adds no second entry. A typed text takes the same route as a drag: "5"
    // becomes 0.5 and is reported under index 3, the one given to Attach.
    s->SetNormalised(0.25f);
    EXPECT_EQ(host.reports, (std::vector<Report>{{3, 0.25f}}));
    s->SetValueText("5");
    EXPECT_EQ(host.reports, (std::vector<Report>{{3, 0.25f}, {3, 0.5f}}));
    EXPECT_FLOAT_EQ(record.GetValue(), 0.5f);
}

TEST_F(HostRecords, AChangeThatKeepsThePositionIsNotReported) {
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    FakeHost host;
    param_info record;
    record.Attach(&host, s, 0);
    // Above Hi: the position stays 1.
    s->SetValueText("12");
    // The text goes from 12 to 15 but the clipped position was 1 already, so there is nothing new
    // to tell the host.
    s->SetValueText("15");
    EXPECT_EQ(host.reports, (std::vector<Report>{{0, 1.0f}}));
}

TEST_F(HostRecords, AHostValueWithoutEngineChangesTheControlWithoutEcho) {
    // Declared before the document so that it is destroyed after it, since the slider is given its
    // address.
    test::NoticeRecorder seen;
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    FakeHost host;
    param_info record;
    record.Attach(&host, s, 1);
    test::ObserveParameter(s, &seen);

    // SetFromHost only caches the value and marks the record dirty; ApplyNow carries it to the
    // control, 0.75 becoming 7.5 V, and clears the mark. The control's observer hears of it once,
    // the host not at all.
    EXPECT_TRUE(record.SetFromHost(0.75f));
    EXPECT_TRUE(record.IsDirty());
    record.ApplyNow();
    EXPECT_FALSE(record.IsDirty());
    EXPECT_FALSE(record.IsInUpdate());
    EXPECT_EQ(s->GetPatchDouble(0), 7.5);
    EXPECT_EQ(seen.Count(NC_VALUE_CHANGED), 1);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_FLOAT_EQ(record.GetValue(), 0.75f);

    // The same value again, or no number, does nothing.
    EXPECT_FALSE(record.SetFromHost(0.75f));
    // NaN compares unequal even to itself, so a test for a changed value alone would let it
    // through.
    EXPECT_FALSE(record.SetFromHost(std::nanf("")));
    EXPECT_FALSE(record.IsDirty());
}

TEST_F(HostRecords, AProgramChangeUpdatesTheCachesQuietly) {
    ControlDocument d(s_types);
    Ctl_Slider* a = d.AddProgramSlider();
    Ctl_Slider* b = d.AddProgramSlider();
    a->SetPatchDouble(4, 1.0);
    b->SetPatchDouble(4, 9.0);
    FakeHost host;
    param_info records[2];
    records[0].Attach(&host, a, 0);
    records[1].Attach(&host, b, 1);
    // One switch moves both sliders to their values for program 4, 1 V and 9 V, and each cache
    // must follow without a report.
    d.root->SetCurrentProgram(4);
    EXPECT_TRUE(host.reports.empty());
    EXPECT_FLOAT_EQ(records[0].GetValue(), 0.1f);
    EXPECT_FLOAT_EQ(records[1].GetValue(), 0.9f);
}

TEST_F(HostRecords, AQuietPositionChangeOnlyRefreshesTheCache) {
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    s->SetPatchDouble(0, 5.0);
    FakeHost host;
    param_info record;
    record.Attach(&host, s, 0);
    // The slider stays at 5 V while its range doubles, so the position falls from 5/10 to 5/20.
    s->FindPlugByName("Hi Value")->SetDefaultValue("20");
    EXPECT_FLOAT_EQ(record.GetValue(), 0.25f);
    EXPECT_TRUE(host.reports.empty());
}

TEST_F(HostRecords, AParameterThatIsNotAutomatableIsNeverReported) {
    ControlDocument d(s_types);
    FakeHost host;
    struct PlainControl : CControl {
        explicit PlainControl(Module_Info* type) : CControl(type) { SetDatatype(DT_DOUBLE); }
    };
    auto* control = d.root->AddChild(new PlainControl(s_types.plain_control));
    param_info control_record;
    control_record.Attach(&host, control, 5);
    control->SetValueText("4");
    // The cache still follows the control; only the report to the host is held back.
    EXPECT_FLOAT_EQ(control_record.GetValue(), 0.4f);
    EXPECT_TRUE(host.reports.empty());
}

TEST_F(HostRecords, ARecordOutlivesItsParameterWithItsLastValue) {
    ControlDocument d(s_types);
    Ctl_Slider* s = d.AddSlider();
    s->SetPatchDouble(0, 6.0);
    FakeHost host;
    // Held by pointer so that the record can be destroyed in mid-test, after its parameter is
    // gone.
    auto record = std::make_unique<param_info>();
    record->Attach(&host, s, 0);
    s->Delete();
    EXPECT_EQ(record->GetParameter(), nullptr);
    EXPECT_FLOAT_EQ(record->GetValue(), 0.6f);
    // With no parameter left the record still takes and keeps a host value, and both apply calls
    // must cope with the null parameter.
    EXPECT_TRUE(record->SetFromHost(0.1f));
    record->ApplyNow();
    record->ApplyPending();
    EXPECT_FLOAT_EQ(record->GetValue(), 0.1f);
    record.reset();
    EXPECT_TRUE(host.reports.empty());
}

TEST_F(HostRecords, AttachingAgainLeavesTheFormerParameter) {
    ControlDocument d(s_types);
    Ctl_Slider* a = d.AddSlider();
    Ctl_Slider* b = d.AddSlider();
    FakeHost host;
    param_info record;
    record.Attach(&host, a, 0);
    record.Attach(&host, b, 0);
    // Both sliders were attached under index 0, so a report from the former one would look just
    // like one from the new. The empty list checked in between tells them apart.
    a->SetNormalised(0.5f);
    EXPECT_TRUE(host.reports.empty());
    b->SetNormalised(0.5f);
    EXPECT_EQ(host.reports, (std::vector<Report>{{0, 0.5f}}));
}

}  // namespace
}  // namespace kv
