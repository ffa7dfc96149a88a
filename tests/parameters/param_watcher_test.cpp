#include "parameters/param_watcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace kv;

namespace {
// Stands in for a parameter: a notifier that announces its own destruction
// to its observers, as every parameter does.
struct TestParameter : Notifier {
    ~TestParameter() override { Notify(NC_DELETED, 0); }
};

struct Widget : ParamWatcher {
    std::vector<std::string> log;
    void OnValueChanged() override { log.push_back("value"); }
    void OnChoicesChanged() override { log.push_back("choices"); }
    void OnEnableChanged() override { log.push_back("enable"); }
    // Widgets wrap the base set-up with their own, as the edit box does.
    void SetParameter(Notifier* parameter) override {
        log.push_back(parameter ? "set" : "set none");
        ParamWatcher::SetParameter(parameter);
    }
};

// Another observer of the same parameter, registered after the watcher.
struct Bystander : Notifiable {
    std::vector<int> codes;
    void OnNotify(Notifier*, int code, intptr_t) override { codes.push_back(code); }
};

using Log = std::vector<std::string>;
}  // namespace

TEST(ParamWatcher, ShowsTheCurrentValueOnceWhenGivenAParameter) {
    TestParameter p;
    Widget w;
    EXPECT_EQ(w.GetParameter(), nullptr);
    w.SetParameter(&p);
    EXPECT_EQ(w.log, (Log{"set", "value"}));
    EXPECT_EQ(w.GetParameter(), &p);
    EXPECT_EQ(p.GetNotifiables().size(), 1u);
}

TEST(ParamWatcher, ForwardsValueChoicesAndEnableChangesOnly) {
    TestParameter p;
    Widget w;
    w.SetParameter(&p);
    w.log.clear();
    for (int code : {NC_VALUE_CHANGED, NC_NAME_CHANGED, NC_CHOICES_CHANGED, NC_MIDI_CC_CHANGED,
                     NC_ENABLE_CHANGED, NC_REDRAW, NC_VALUE_CHANGED})
        p.Notify(code, 1);
    EXPECT_EQ(w.log, (Log{"value", "choices", "enable", "value"}));
}

TEST(ParamWatcher, ParameterDeletedFirstLeavesAHarmlessWatcher) {
    auto p = std::make_unique<TestParameter>();
    auto w = std::make_unique<Widget>();
    Bystander after;
    w->SetParameter(p.get());
    p->AddNotifiable(&after);
    w->log.clear();
    p.reset();
    // The watcher dropped the parameter through its own SetParameter, and
    // leaving the list mid-walk did not keep the next observer from hearing.
    EXPECT_EQ(w->log, (Log{"set none"}));
    EXPECT_EQ(w->GetParameter(), nullptr);
    EXPECT_EQ(after.codes, (std::vector<int>{NC_DELETED}));
    w.reset();  // must not touch the deleted parameter (ASan checks this)
}

TEST(ParamWatcher, WatcherDeletedFirstLeavesTheParameterList) {
    Bystander other;  // outlives p, which tells it of its deletion
    TestParameter p;
    p.AddNotifiable(&other);
    {
        Widget w;
        w.SetParameter(&p);
        EXPECT_EQ(p.GetNotifiables().size(), 2u);
    }
    ASSERT_EQ(p.GetNotifiables().size(), 1u);
    EXPECT_EQ(p.GetNotifiables().front(), &other);
    p.Notify(NC_VALUE_CHANGED, 0);  // reaches no freed watcher
}

TEST(ParamWatcher, RetargetingLeavesTheOldParameter) {
    TestParameter a, b;
    Widget w;
    w.SetParameter(&a);
    w.SetParameter(&b);
    EXPECT_TRUE(a.GetNotifiables().empty());
    EXPECT_EQ(b.GetNotifiables().size(), 1u);
    w.log.clear();
    a.Notify(NC_VALUE_CHANGED);
    EXPECT_TRUE(w.log.empty());
    b.Notify(NC_VALUE_CHANGED);
    EXPECT_EQ(w.log, (Log{"value"}));

    // Setting the same parameter again registers it once.
    w.SetParameter(&b);
    EXPECT_EQ(b.GetNotifiables().size(), 1u);
    w.SetParameter(nullptr);
    EXPECT_TRUE(b.GetNotifiables().empty());
}

TEST(ParamWatcher, DeletingAnotherParameterDoesNotDropTheWatchedOne) {
    // A watcher that moved on from a parameter must not react to that
    // parameter's later deletion, nor leave a dangling registration there.
    TestParameter b;
    Widget w;
    {
        TestParameter a;
        w.SetParameter(&a);
        w.SetParameter(&b);
        w.log.clear();
    }
    EXPECT_TRUE(w.log.empty());
    EXPECT_EQ(w.GetParameter(), &b);
}
