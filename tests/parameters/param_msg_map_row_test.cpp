// The property-panel rows over one aspect of a parameter (name, value,
// MIDI controller, NRPN): what each row answers, edits written through,
// the relayed changes, and a row whose parameter was deleted.
#include "parameters/param_msg_map_row.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/enum_list.h"
#include "engine/core/interface_object.h"
#include "tests/parameters/test_parameter.h"

namespace kv {
namespace {

using test::CodeCounter;
using test::StoringParameter;

TEST(ParamMsgMapRow, EachKindAnswersForItsAspect) {
    // The stored text is the item number "1"; the value row below answers with that item's name,
    // "On", and reports a text datatype although the parameter is an enum.
    StoringParameter watched(DT_ENUM, "Off,On", "1");
    watched.m_controller = 7;
    watched.m_nrpn = 300;
    struct Case {
        int kind;
        int datatype;
        const char* value;
        bool editable;
        const char* hint;
    };
    const Case cases[] = {
        {PMM_NAME, DT_TEXT, "Cutoff", true, "Parameter Name"},
        {PMM_VALUE, DT_TEXT, "On", false, "the cutoff"},
        {PMM_CONTROLLER, DT_ENUM, "7", true, "Controller"},
        {PMM_NRPN, DT_ENUM, "300", true, "Non Registered Parameter Number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ParamMsgMapRow row(&watched, c.kind);
        EXPECT_EQ(row.GetDatatype(), c.datatype);
        EXPECT_EQ(row.GetValueText(), c.value);
        EXPECT_EQ(row.IsEditable(), c.editable);
        EXPECT_EQ(row.GetHint(), c.hint);
        EXPECT_EQ(row.GetName(), "err");
        EXPECT_EQ(row.GetFileExtension(), "err");
        EXPECT_EQ(row.GetNormalised(), 0.0f);
        EXPECT_FALSE(row.IsAutomatable());
    }
    // The name row takes its editability from the parameter's CanRename, asked at the time of the
    // call, while the value row above stays read-only even though the parameter itself is
    // editable.
    watched.m_can_rename = false;
    EXPECT_FALSE(ParamMsgMapRow(&watched, PMM_NAME).IsEditable());
}

TEST(ParamMsgMapRow, ControllerRowShowsNoneAndStoresTheChosenNumber) {
    StoringParameter watched(DT_DOUBLE, "", "5");
    // The parameter's controller starts at -1, which is what the row shows until a number is
    // chosen.
    ParamMsgMapRow row(&watched, PMM_CONTROLLER);
    CodeCounter changes(NC_VALUE_CHANGED);
    row.AddNotifiable(&changes);
    // -1: the first item of that value, "<None>", before the list's own.
    EXPECT_EQ(row.GetValueText(), "-1");
    EXPECT_EQ(row.GetDisplayText(), "<None>");
    // rfind with position 0 can only match at the start, so this pins the first entries of the
    // list and leaves the rest open. Two entries share -1, and the display text is that of the
    // first.
    EXPECT_EQ(row.GetEnumList().rfind("<None>=-1,<none>=-1,0 - Bank Select,", 0), 0u);
    // A list widget writes the chosen item's number.
    row.SetValueText("7");
    EXPECT_EQ(watched.m_controller, 7);
    EXPECT_EQ(row.GetDisplayText(), "7 - Volume");
    // The edit goes the long way round: SetValueText on the row calls SetMidiController, the
    // parameter announces NC_MIDI_CC_CHANGED, and the row passes that on to its own observers as
    // one NC_VALUE_CHANGED.
    EXPECT_EQ(changes.m_data, std::vector<intptr_t>{0});  // the widget redraws
    // The counter is declared after the row and so destroyed before it. A row notifies its
    // observers as it goes, and would call a dead counter if this were left out.
    row.RemoveNotifiable(&changes);
}

TEST(ParamMsgMapRow, NrpnRowTakesTheFourteenBitMaximum) {
    StoringParameter watched(DT_DOUBLE, "", "5");
    ParamMsgMapRow row(&watched, PMM_NRPN);
    int min = 0;
    int max = 0;
    // Fourteen bits hold 0 to 2^14 - 1 = 16383, and both ends of the row's list must agree with
    // that.
    GetEnumListRange(row.GetEnumList(), min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 16383);
    row.SetValueText("16383");
    EXPECT_EQ(watched.m_nrpn, 16383);
    EXPECT_EQ(row.GetValueText(), "16383");
}

TEST(ParamMsgMapRow, EditsWriteThroughAndOnlyTheRowsOwnAspectRelays) {
    StoringParameter watched(DT_ENUM, "Off,On", "0");
    ParamMsgMapRow name(&watched, PMM_NAME);
    ParamMsgMapRow value(&watched, PMM_VALUE);
    ParamMsgMapRow controller(&watched, PMM_CONTROLLER);
    CodeCounter name_changes(NC_VALUE_CHANGED);
    CodeCounter value_changes(NC_VALUE_CHANGED);
    CodeCounter controller_changes(NC_VALUE_CHANGED);
    name.AddNotifiable(&name_changes);
    value.AddNotifiable(&value_changes);
    controller.AddNotifiable(&controller_changes);

    name.SetValueText("Resonance");
    EXPECT_EQ(watched.m_name, "Resonance");
    // Must neither store nor notify: the single value change counted below comes from the write to
    // the parameter itself.
    value.SetValueText("1");  // read-only
    EXPECT_EQ(watched.m_value, "0");
    watched.SetValueText("1");
    // None of the three rows shows the NRPN, so this announcement must raise no count.
    watched.SetMidiNrpn(5);
    EXPECT_EQ(name_changes.m_data.size(), 1u);
    EXPECT_EQ(value_changes.m_data.size(), 1u);
    EXPECT_EQ(value.GetValueText(), "On");
    EXPECT_TRUE(controller_changes.m_data.empty());

    name.RemoveNotifiable(&name_changes);
    value.RemoveNotifiable(&value_changes);
    controller.RemoveNotifiable(&controller_changes);
}

TEST(ParamMsgMapRow, ARowOutlivingItsParameterIsEmptyAndHarmless) {
    auto watched = std::make_unique<StoringParameter>(DT_ENUM, "Off,On", "1");
    ParamMsgMapRow rows[] = {{watched.get(), PMM_NAME},
                             {watched.get(), PMM_VALUE},
                             {watched.get(), PMM_CONTROLLER},
                             {watched.get(), PMM_NRPN}};
    CodeCounter changes(NC_VALUE_CHANGED);
    for (auto& row : rows) row.AddNotifiable(&changes);
    // The parameter announces its deletion while the rows still watch it. Each row then drops its
    // pointer and sends its own observers one value change.
    watched.reset();
    EXPECT_EQ(changes.m_data.size(), 4u);  // each row's widget redraws empty
    for (auto& row : rows) {
        EXPECT_EQ(row.GetWatched(), nullptr);
        EXPECT_EQ(row.GetValueText(), "");
        row.SetValueText("12");
        EXPECT_EQ(row.GetValueText(), "");
        // The value row borrows its hint from the parameter and loses it here; the other kinds
        // have fixed hints that remain.
        EXPECT_EQ(row.GetHint().empty(), row.GetKind() == PMM_VALUE);
        row.RemoveNotifiable(&changes);
    }
    EXPECT_FALSE(rows[0].IsEditable());
}

TEST(ParamMsgMapRow, ARowGoingTellsItsOwnObserversAndLeavesTheParameter) {
    StoringParameter watched(DT_ENUM, "Off,On", "1");
    // Declared outside the block, so that it is still there to hear the row's deletion.
    CodeCounter deleted(NC_DELETED);
    {
        ParamMsgMapRow row(&watched, PMM_VALUE);
        row.AddNotifiable(&deleted);
    }
    EXPECT_EQ(deleted.m_data.size(), 1u);
    // A row still registered with the parameter would be called here after its destruction.
    watched.SetValueText("0");  // nobody left to call
}

}  // namespace
}  // namespace kv
