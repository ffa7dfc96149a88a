// Properties of document objects as parameters, the value holders that
// panel controls bind to, and the value text of plugs that have one.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "document/modules/parameter_cug_xtra2.h"
#include "parameters/variable_holders.h"
#include "tests/document/modules/module_fixture.h"
#include "tests/engine/support/comma_locale.h"

namespace kv {
namespace {

// Keeps the codes in the order they arrive, so one comparison checks both which notices came and
// how many.
struct CountingObserver : Notifiable {
    void OnNotify(Notifier*, int code, intptr_t) override { codes.push_back(code); }
    std::vector<int> codes;
};

// The values live in the local variables and the properties reach them only through the given
// setters and getters. as_int and the two lists share the variable i, so the test sets it through
// as_int alone.
TEST(ParameterCugXtra2, EachKindReadsAndWritesThroughItsObject) {
    CDocOb owner;
    float f = 0.0f;
    int i = 0;
    std::string text = "start";
    auto as_float = parameter_cug_xtra2::ConstructFloat(&owner, "Gain", [&](float v) { f = v; }, [&] { return f; });
    auto as_int = parameter_cug_xtra2::ConstructInt(&owner, "Count", [&](int v) { i = v; }, [&] { return i; }, "");
    auto as_list = parameter_cug_xtra2::ConstructInt(&owner, "Mode", [&](int v) { i = v; }, [&] { return i; },
                                                     "Auto,None,Enable");
    // Takes its choices from a function instead of a fixed text, for lists that are not known when
    // the property is made.
    auto as_built_list = parameter_cug_xtra2::ConstructIntList(
        &owner, "Sub Panel", [&](int v) { i = v; }, [&] { return i; }, [] { return std::string("a,b"); });
    auto as_text = parameter_cug_xtra2::ConstructText(
        &owner, "File", [&](const std::string& v) { text = v; }, [&] { return text; }, true, "sf2");

    CountingObserver observer;
    as_int->AddNotifiable(&observer);
    // The leading number is used and the rest dropped, so "12abc" stores 12. Reading the value
    // back gives "12" and not the text that was set.
    as_int->SetValueText("12abc");
    EXPECT_EQ(i, 12);
    EXPECT_EQ(observer.codes, (std::vector<int>{NC_VALUE_CHANGED}));
    EXPECT_EQ(as_int->GetValueText(), "12");
    // Detached here because the observer was declared after the property and is destroyed before
    // it.
    as_int->RemoveNotifiable(&observer);

    as_float->SetValueText("0.25");
    EXPECT_EQ(f, 0.25f);
    // The text is built from the float with six decimals, so what was typed as "0.25" comes back
    // longer.
    EXPECT_EQ(as_float->GetValueText(), "0.250000");
    as_float->SetValueText("1e300");  // beyond float: held at the largest float
    EXPECT_EQ(f, 3.4028234663852886e38f);
    as_text->SetValueText("piano.sf2");
    EXPECT_EQ(text, "piano.sf2");
    EXPECT_EQ(as_text->GetValueText(), "piano.sf2");

    EXPECT_EQ(as_float->GetDatatype(), DT_TEXT);
    EXPECT_EQ(as_int->GetDatatype(), DT_TEXT);
    EXPECT_EQ(as_list->GetDatatype(), DT_ENUM);
    EXPECT_EQ(as_built_list->GetDatatype(), DT_ENUM);
    EXPECT_EQ(as_text->GetDatatype(), DT_TEXT);
    EXPECT_EQ(as_list->GetEnumList(), "Auto,None,Enable");
    EXPECT_EQ(as_built_list->GetEnumList(), "a,b");
    // The list has three choices but its maximum is still 0, so the number of choices has to come
    // from the list text.
    EXPECT_EQ(as_list->GetMaximum(), 0);
    EXPECT_TRUE(as_text->IsFileName());
    EXPECT_EQ(as_text->GetFileExtension(), "sf2");
    EXPECT_FALSE(as_int->IsFileName());
    EXPECT_EQ(as_int->GetName(), "Count");
    EXPECT_EQ(as_int->GetNormalised(), 0.0f);
    EXPECT_TRUE(as_int->IsEditable());
    EXPECT_FALSE(as_int->CanRename());
    EXPECT_FALSE(as_int->HasPatchValues());
    EXPECT_EQ(as_int->GetOwner(), &owner);
    // CanRename is false, and a name set all the same is dropped without an error.
    as_int->SetName("Other");
    EXPECT_EQ(as_int->GetName(), "Count");
}

// Counts the calls it receives. Unbind still has to run the base version, which does the actual
// release from the feature.
struct RecordingControl : generic_control {
    explicit RecordingControl(bool accept = true) : m_accept(accept) {}
    bool AcceptsFeature(generic_feature*) override { return m_accept; }
    void Unbind() override {
        ++unbinds;
        generic_control::Unbind();
    }
    void OnFeatureChanged() override { ++changes; }
    bool m_accept;
    int unbinds = 0;
    int changes = 0;
};

TEST(ValueHolders, SettersTellTheBoundControls) {
    variable_float_normalised2 number;
    variable_text text;
    RecordingControl a;
    RecordingControl b;
    RecordingControl refuses(false);
    EXPECT_TRUE(a.Bind(&number));
    EXPECT_TRUE(b.Bind(&number));
    EXPECT_FALSE(refuses.Bind(&number));
    // A refused control must not be left half bound, so it holds no feature afterwards.
    EXPECT_EQ(refuses.GetFeature(), nullptr);
    number.SetValue(0.75f);
    EXPECT_EQ(number.GetValue(), 0.75f);
    EXPECT_EQ(a.changes, 1);
    EXPECT_EQ(b.changes, 1);

    // Rebinding moves the control.
    EXPECT_TRUE(b.Bind(&text));
    number.SetValue(0.5f);
    // The control left the number when it was bound to the text, so it misses this change. Its
    // count reaches 2 only through SetText below.
    EXPECT_EQ(b.changes, 1);
    text.SetText("hi");
    EXPECT_EQ(text.GetText(), "hi");
    EXPECT_EQ(b.changes, 2);
    EXPECT_EQ(number.GetControls().size(), 1u);
}

// A control that goes first takes itself off the holder's list. A holder that goes first unbinds
// the controls still on it, so neither keeps a pointer to the other.
TEST(ValueHolders, EitherSideMayGoFirst) {
    RecordingControl survivor;
    {
        variable_text text;
        survivor.Bind(&text);
        {
            RecordingControl gone;
            gone.Bind(&text);
            EXPECT_EQ(text.GetControls().size(), 2u);
        }
        EXPECT_EQ(text.GetControls().size(), 1u);
    }
    EXPECT_EQ(survivor.unbinds, 1);
    EXPECT_EQ(survivor.GetFeature(), nullptr);
}

// A control that deletes another while it redraws.
TEST(ValueHolders, AControlMayLeaveWhileTheOthersRedraw) {
    variable_text text;
    // On the heap because the first control deletes it in the middle of the notification.
    auto* second = new RecordingControl();
    struct Deleter : RecordingControl {
        void OnFeatureChanged() override {
            ++changes;
            delete victim;
            victim = nullptr;
        }
        RecordingControl* victim = nullptr;
    } first;
    first.victim = second;
    first.Bind(&text);
    second->Bind(&text);
    // Bound last on purpose: when the second control vanishes during the walk, this one is still
    // waiting for its turn and must be told exactly once.
    RecordingControl third;
    third.Bind(&text);
    text.SetText("x");
    EXPECT_EQ(first.changes, 1);
    EXPECT_EQ(third.changes, 1);
    EXPECT_EQ(text.GetControls().size(), 2u);
}

class PlugValueHolder : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachTestDatabase("/tmp/kv-plug-holder-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    static test::TestTypes s_types;
};

test::TestTypes PlugValueHolder::s_types;

// An audio plug's holder keeps volts / 10; its value text is volts "%.3f".
TEST_F(PlugValueHolder, AudioValuesShowAsVoltsWithThreeDecimals) {
    CUG module(s_types.sink);
    auto* plug = new CPlugControled(&module, 0, DR_OUT, DT_AUDIO, "2.5");
    module.AddPlug(plug);
    auto* holder = dynamic_cast<variable_float_normalised2*>(plug->GetValueHolder());
    ASSERT_NE(holder, nullptr);
    // The text "2.5" is in volts, so the holder starts at 2.5 / 10 = 0.25. In the other direction
    // 0.5 in the holder shows as "5.000".
    EXPECT_FLOAT_EQ(holder->GetValue(), 0.25f);
    holder->SetValue(0.5f);
    EXPECT_EQ(plug->GetValueText(), "5.000");
    // The default keeps the text it was made with. It neither follows the value nor takes the
    // three decimals.
    EXPECT_EQ(plug->GetDefaultText(), "2.5");
    holder->SetValue(-0.12345f);
    EXPECT_EQ(plug->GetValueText(), "-1.235");
    plug->SetValueText("7");
    EXPECT_FLOAT_EQ(holder->GetValue(), 0.7f);
    plug->SetValueText("1e300");
    // Dividing by 10 still leaves a number far beyond a float, so the holder stops at the largest
    // float instead of becoming infinite.
    EXPECT_EQ(holder->GetValue(), 3.4028234663852886e38f);

    auto* text_plug = new CPlugControled(&module, 0, DR_IN, DT_TEXT, "one");
    module.AddPlug(text_plug);
    // The datatype given to the plug decides the kind of holder: audio has a number, text has a
    // variable_text. Changes pass in both directions, as the next lines show.
    auto* text_holder = dynamic_cast<variable_text*>(text_plug->GetValueHolder());
    ASSERT_NE(text_holder, nullptr);
    EXPECT_EQ(text_holder->GetText(), "one");
    text_plug->SetValueText("two");
    EXPECT_EQ(text_holder->GetText(), "two");
    text_holder->SetText("three");
    EXPECT_EQ(text_plug->GetValueText(), "three");
}

// A host that sets a decimal-comma locale changes no number text.
TEST_F(PlugValueHolder, NumberTextsIgnoreTheHostsLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale may overwrite the text that old points to.
    const std::string saved = old ? old : "C";
    if (!test::UseDecimalCommaLocale("test-locales-doc-modules"))
        GTEST_SKIP() << "no locale with a decimal comma could be made";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    CUG module(s_types.sink);
    auto* plug = new CPlugControled(&module, 0, DR_OUT, DT_AUDIO, "2.5");
    module.AddPlug(plug);
    EXPECT_EQ(plug->GetValueText(), "2.500");
    float f = 0.0f;
    auto property = parameter_cug_xtra2::ConstructFloat(&module, "Gain", [&](float v) { f = v; }, [&] { return f; });
    // Reading by the locale would stop at the point and give 0, so 0.5 shows that the point is
    // read as such under a decimal comma.
    property->SetValueText("0.5");
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(property->GetValueText(), "0.500000");
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace kv
