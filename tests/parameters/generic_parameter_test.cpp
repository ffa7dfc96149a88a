// The parameter interface's base rules: normalised values, display texts
// and the conversions between them per datatype; change notices; the end of
// a watched parameter; the default widget's datatype gate.
#include "parameters/generic_parameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/interface_object.h"
#include "parameters/param_watcher.h"

namespace kv {
namespace {

// A parameter that keeps its value as text and records what is stored.
class TextParameter : public generic_parameter {
public:
    // The starting value goes straight into m_value, not through SetValueText, so m_stored begins
    // empty and holds only what a test caused to be stored.
    TextParameter(int type, std::string list, std::string value)
        : m_type(type), m_list(std::move(list)), m_value(std::move(value)) {}

    std::string GetUnitLabel() override { return {}; }
    bool HasPatchValues() override { return false; }
    bool CanRename() override { return false; }
    bool IsEditable() override { return true; }
    std::string GetValueText() override { return m_value; }
    // Keeps the text as given, without parsing or range checks, and sends no change notice. Tests
    // that need a notice call NotifyValueChanged themselves.
    void SetValueText(const std::string& text) override {
        m_value = text;
        m_stored.push_back(text);
    }
    std::string GetName() override { return "P"; }
    void SetName(const std::string&) override {}
    int GetDatatype() override { return m_type; }
    std::string GetEnumList() override { return m_list; }
    std::string GetHint() override { return {}; }
    std::string GetFileExtension() override { return {}; }
    bool IsFileName() override { return false; }

    int m_type;
    std::string m_list;
    std::string m_value;
    // Texts passed to SetValueText, oldest first. Storing the value the parameter already has
    // still adds an entry, which a look at m_value alone would not show.
    std::vector<std::string> m_stored;
};

// Each row builds a fresh parameter, reads it in every form, then sets it once. The reads come
// first because SetNormalised may replace the value they depend on.
TEST(GenericParameter, BaseRulesPerDatatype) {
    struct Case {
        int type;
        const char* list;
        const char* value;
        float normalised;       // GetNormalised
        const char* display;    // GetDisplayText
        float set;              // SetNormalised with this ...
        std::optional<std::string> stored;  // ... stores this (nothing when empty)
        const char* text_of_set;            // TextOfNormalised(set), taken before the set
    };
    // Enum positions scale over the lowest to highest choice value and round to the nearest
    // integer. With Sine=1,Saw,Square=10,Noise the values are 1, 2, 10 and 11, so 10 reads as (10
    // - 1) / 10 = 0.9, and setting 0.46 gives 1 + 4.6 = 5.6, stored as 6. A bool needs more than
    // 0.5 to become 1, and its text is read as a number, so "true" counts as 0. A double reads as
    // its leading number over 10, unclamped: "-2.5V" gives -0.25. Types other than enum and bool
    // ignore a set and return their current text.
    const Case cases[] = {
        {DT_ENUM, "range 0,127", "64", 64.0f / 127.0f, "64", 0.5f, "64", "64"},
        {DT_ENUM, "range 0,127", "0", 0.0f, "0", 1.0f, "127", "127"},
        {DT_ENUM, "Off,On", "1", 1.0f, "On", 0.4f, "0", "Off"},
        {DT_ENUM, "Off,On", "1", 1.0f, "On", 0.75f, "1", "On"},
        {DT_ENUM, "Sine=1,Saw,Square=10,Noise", "10", 0.9f, "Square", 0.0f, "1", "Sine"},
        // Values between the items are stored as computed; their text is "".
        {DT_ENUM, "Sine=1,Saw,Square=10,Noise", "5", 0.4f, "", 0.46f, "6", ""},
        {DT_ENUM, "range 5", "7", 0.0f, "7", 0.9f, "5", "5"},  // min = max
        {DT_ENUM, "range 0,10", "abc", 0.0f, "0", 0.26f, "3", "3"},
        {DT_ENUM, "", "0", 0.0f, "", 0.7f, "0", ""},
        {DT_BOOL, "", "1", 1.0f, "true", 0.5f, "0", "false"},
        {DT_BOOL, "", "0", 0.0f, "false", 0.51f, "1", "true"},
        {DT_BOOL, "", "true", 0.0f, "false", 0.0f, "0", "false"},
        {DT_DOUBLE, "", "5", 0.5f, "5", 0.9f, std::nullopt, "5"},
        {DT_DOUBLE, "", "-2.5V", -0.25f, "-2.5V", 0.1f, std::nullopt, "-2.5V"},
        {DT_TEXT, "", "hello", 0.0f, "hello", 0.9f, std::nullopt, "hello"},
        {DT_MIDI, "", "", 0.0f, "", 0.9f, std::nullopt, ""},
        {DT_AUDIO, "", "3", 0.0f, "3", 0.9f, std::nullopt, "3"},
        {DT_FLOAT, "", "3", 0.0f, "3", 0.9f, std::nullopt, "3"},
        {DT_NORMALISED, "", "0.3", 0.0f, "0.3", 0.9f, std::nullopt, "0.3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " [" + c.list + "] " + c.value);
        TextParameter p(c.type, c.list, c.value);
        EXPECT_FLOAT_EQ(p.GetNormalised(), c.normalised);
        EXPECT_EQ(p.GetDisplayText(), c.display);
        EXPECT_EQ(p.TextOfNormalised(c.set), c.text_of_set);
        EXPECT_EQ(p.NormalisedToText(c.set), c.text_of_set);
        EXPECT_EQ(p.m_value, c.value) << "TextOfNormalised must not change the value";
        p.SetNormalised(c.set);
        if (c.stored) {
            // Comparing the whole vector also proves that one set stores exactly once.
            EXPECT_EQ(p.m_stored, std::vector<std::string>{*c.stored});
        } else {
            EXPECT_TRUE(p.m_stored.empty());
        }
    }
}

// GetNormalised scales by the overridable minimum and maximum; setting and
// the normalised text read the choice list's own range.
TEST(GenericParameter, OverriddenRangeScalesOnlyTheNormalisedValue) {
    // The overrides widen the range to 0..100 while the list still says 0..10, so the two sources
    // of the range give different answers: 50 reads as 50 / 100 = 0.5, but setting 0.5 stores 0.5
    // * 10 = 5. A value set this way therefore does not read back as the same position.
    class Wide : public TextParameter {
    public:
        Wide() : TextParameter(DT_ENUM, "range 0,10", "50") {}
        int GetMinimum() override { return 0; }
        int GetMaximum() override { return 100; }
    };
    Wide p;
    EXPECT_FLOAT_EQ(p.GetNormalised(), 0.5f);
    EXPECT_EQ(p.TextOfNormalised(0.5f), "5");
    p.SetNormalised(0.5f);
    EXPECT_EQ(p.m_value, "5");

    // Without overrides the limits come from the list, negative values included: B follows A as
    // -2, and C=7 is the highest.
    TextParameter plain(DT_ENUM, "A=-3,B,C=7", "0");
    EXPECT_EQ(plain.GetMinimum(), -3);
    EXPECT_EQ(plain.GetMaximum(), 7);
}

// A host may send anything: the enum conversion stays defined and inside
// the int range.
TEST(GenericParameter, ExtremeNormalisedValuesStayDefined) {
    // The span of this range is 4294967295, which does not fit an int, so the conversion has to be
    // computed in a wider type.
    TextParameter full(DT_ENUM, "range -2147483648,2147483647", "0");
    full.SetNormalised(1.0f);
    EXPECT_EQ(full.m_value, "2147483647");
    full.SetNormalised(0.0f);
    EXPECT_EQ(full.m_value, "-2147483648");
    // Far above 1, but finite: the result stops at the largest int.
    full.SetNormalised(1e30f);
    EXPECT_EQ(full.m_value, "2147483647");

    TextParameter small(DT_ENUM, "range 2,9", "0");
    // NaN and infinity give the minimum, unlike a huge finite value, which goes to the top.
    small.SetNormalised(std::nanf(""));
    EXPECT_EQ(small.m_value, "2");
    EXPECT_EQ(small.TextOfNormalised(INFINITY), "2");
}

TEST(GenericParameter, ChangeNoticesCarryTheirCodeAndData) {
    struct Recorder : Notifiable {
        void OnNotify(Notifier* source, int code, intptr_t data) override {
            seen.push_back({source, code, data});
        }
        struct Seen {
            Notifier* source;
            int code;
            intptr_t data;
        };
        std::vector<Seen> seen;
    };
    Recorder recorder;
    auto* p = new TextParameter(DT_TEXT, "", "");
    // Taken while the object is alive, because converting p to its base after the delete would be
    // undefined. Later it is only compared, not dereferenced.
    Notifier* const source = p;
    p->AddNotifiable(&recorder);
    p->NotifyValueChanged();
    p->NotifyValueChangedQuiet();
    p->NotifyChoicesChanged();
    p->NotifyEnableChanged();
    // Deletion sends the last notice, NC_DELETED, so the recorder must still exist here. The quiet
    // notice shares its code with the normal one and differs only in data, 1 instead of 0.
    delete p;
    const std::vector<std::pair<int, intptr_t>> expected = {
        {NC_VALUE_CHANGED, 0}, {NC_VALUE_CHANGED, 1}, {NC_CHOICES_CHANGED, 0},
        {NC_ENABLE_CHANGED, 0}, {NC_DELETED, 0}};
    // Must stop the test on a mismatch, since the loop below indexes seen by the expected size.
    ASSERT_EQ(recorder.seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorder.seen[i].code, expected[i].first) << i;
        EXPECT_EQ(recorder.seen[i].data, expected[i].second) << i;
        EXPECT_EQ(recorder.seen[i].source, source) << i;
    }
}

// A widget watching a parameter that is deleted is left without it, and
// nothing reaches it afterwards (ASan would catch a dangling pointer).
TEST(GenericParameter, DeletingAWatchedParameterDetachesTheWatcher) {
    struct Widget : ParamWatcher {
        void OnValueChanged() override { ++refreshes; }
        int refreshes = 0;
    };
    // Declared outside the block so that it outlives the parameter.
    Widget widget;
    {
        TextParameter p(DT_DOUBLE, "", "1");
        widget.SetParameter(&p);
        p.NotifyValueChanged();
        EXPECT_EQ(widget.refreshes, 2);  // one on binding, one for the change
    }
    EXPECT_EQ(widget.GetParameter(), nullptr);
    widget.SetParameter(nullptr);
    // Neither the deletion nor binding to null counts as a refresh.
    EXPECT_EQ(widget.refreshes, 2);
}

// A made-up address that is only compared and must not be dereferenced or deleted.
CVisualOb* const kMadeVisual = reinterpret_cast<CVisualOb*>(0x1000);
// Global because the factory is installed as a plain function pointer and cannot capture a local.
std::vector<int> g_factory_calls;

CVisualOb* RecordingFactory(generic_parameter& parameter) {
    g_factory_calls.push_back(parameter.GetDatatype());
    return kMadeVisual;
}

TEST(GenericParameter, DefaultVisualComesFromTheInstalledFactoryForWidgetDatatypes) {
    TextParameter enum_parameter(DT_ENUM, "Off,On", "0");
    EXPECT_EQ(enum_parameter.CreateDefaultVisual(), nullptr);  // no GUI yet

    SetDefaultVisualFactory(&RecordingFactory);
    g_factory_calls.clear();
    // Runs one past the datatypes at both ends, so unknown types are tried as well.
    for (int type = -1; type <= 8; ++type) {
        TextParameter p(type, "", "");
        const bool has_widget = type >= DT_ENUM && type <= DT_NORMALISED && type != DT_MIDI;
        EXPECT_EQ(p.CreateDefaultVisual(), has_widget ? kMadeVisual : nullptr) << type;
    }
    // The factory outlives a single parameter, so it is removed here; the null check at the top of
    // this test relies on none being installed.
    SetDefaultVisualFactory(nullptr);
    // Shows that the datatype is checked before the factory is called: DT_MIDI and the unknown
    // types never reach it.
    EXPECT_EQ(g_factory_calls,
              (std::vector<int>{DT_ENUM, DT_TEXT, DT_DOUBLE, DT_BOOL, DT_AUDIO, DT_FLOAT,
                                DT_NORMALISED}));
}

TEST(GenericParameter, ListIteratorYieldsEntriesInOrder) {
    TextParameter a(DT_TEXT, "", "a");
    TextParameter b(DT_TEXT, "", "b");
    const std::vector<generic_parameter*> list = {&a, &b};
    it_parameter_list it(list);
    std::vector<generic_parameter*> seen;
    for (it.First(); !it.IsDone(); it.Next()) seen.push_back(it.CurrentItem());
    EXPECT_EQ(seen, list);
    // Past the end the iterator gives null instead of reading beyond the list.
    EXPECT_EQ(it.CurrentItem(), nullptr);

    const std::vector<generic_parameter*> none;
    it_parameter_list empty(none);
    empty.First();
    EXPECT_TRUE(empty.IsDone());
}

}  // namespace
}  // namespace kv
