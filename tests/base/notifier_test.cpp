/*
 * Checks who gets called by a notifier, in what order and how often. Each Recorder appends a Call
 * to a log vector that several recorders share, so the order of its entries is the order of the
 * calls across observers. A test registers recorders, calls Notify and compares either whole
 * entries or the ids taken out by Ids. The log is declared first and the notifier after the
 * recorders, so the notifier is destroyed before anything it points to.
 */
#include "base/notifier.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kv;

namespace {
struct Call {
    int id;
    Notifier* source;
    int code;
    intptr_t data;
    bool operator==(const Call&) const = default;
};

struct Recorder : Notifiable {
    std::vector<Call>* log;
    int id;
    // Set to make this observer unregister itself from inside OnNotify.
    bool leave_on_notify = false;
    Recorder(std::vector<Call>* l, int i) : log(l), id(i) {}
    void OnNotify(Notifier* source, int code, intptr_t data) override {
        // Logged before the removal, so an observer that leaves still has an entry for the
        // notification in which it left.
        log->push_back({id, source, code, data});
        if (leave_on_notify) source->RemoveNotifiable(this);
    }
};

std::vector<int> Ids(const std::vector<Call>& log) {
    std::vector<int> ids;
    for (const Call& c : log) ids.push_back(c.id);
    return ids;
}
}  // namespace

TEST(Notifier, CallsObserversOnceInRegistrationOrder) {
    std::vector<Call> log;
    Recorder a(&log, 1), b(&log, 2);
    Notifier n;
    n.AddNotifiable(&a);
    n.AddNotifiable(&b);
    // Registering the same observer again must change nothing: the log holds ids 1, 2 and not 1,
    // 2, 1.
    n.AddNotifiable(&a);
    n.Notify(NC_VALUE_CHANGED, 1);
    EXPECT_EQ(log, (std::vector<Call>{{1, &n, NC_VALUE_CHANGED, 1}, {2, &n, NC_VALUE_CHANGED, 1}}));
}

TEST(Notifier, RemoveTakesOutOneObserverAndIgnoresStrangers) {
    std::vector<Call> log;
    Recorder a(&log, 1), b(&log, 2), c(&log, 3), stranger(&log, 9);
    Notifier n;
    n.AddNotifiable(&a);
    n.AddNotifiable(&b);
    n.AddNotifiable(&c);
    n.RemoveNotifiable(&stranger);
    n.RemoveNotifiable(&a);
    n.AddNotifiable(&a);  // comes back at the tail
    n.Notify(NC_NAME_CHANGED);
    EXPECT_EQ(Ids(log), (std::vector<int>{2, 3, 1}));
    // Notify was called without a data argument, so observers receive 0.
    EXPECT_EQ(log[0].data, 0);
}

TEST(Notifier, ObserverLeavingDuringNotifyDoesNotStopTheOthers) {
    // The leaving observer at the head, in the middle and at the tail.
    for (int leaver = 0; leaver < 3; ++leaver) {
        SCOPED_TRACE(leaver);
        std::vector<Call> log;
        Recorder r[3] = {{&log, 1}, {&log, 2}, {&log, 3}};
        r[leaver].leave_on_notify = true;
        Notifier n;
        for (Recorder& x : r) n.AddNotifiable(&x);
        n.Notify(NC_DELETED);
        EXPECT_EQ(Ids(log), (std::vector<int>{1, 2, 3}));
        log.clear();
        n.Notify(NC_VALUE_CHANGED);
        // The observers still registered: with leaver 1 these are ids 1 and 3.
        std::vector<int> rest;
        for (int i = 0; i < 3; ++i)
            if (i != leaver) rest.push_back(i + 1);
        EXPECT_EQ(Ids(log), rest);
        EXPECT_EQ(n.GetNotifiables().size(), 2u);
    }
}

TEST(Notifier, EveryObserverLeavingEmptiesTheList) {
    std::vector<Call> log;
    Recorder a(&log, 1), b(&log, 2);
    a.leave_on_notify = b.leave_on_notify = true;
    Notifier n;
    n.AddNotifiable(&a);
    n.AddNotifiable(&b);
    n.Notify(NC_DELETED);
    EXPECT_EQ(Ids(log), (std::vector<int>{1, 2}));
    EXPECT_TRUE(n.GetNotifiables().empty());
}

TEST(Notifier, ACopyStartsWithoutObservers) {
    std::vector<Call> log;
    Recorder a(&log, 1);
    Notifier n;
    n.AddNotifiable(&a);
    Notifier copy(n);
    copy.Notify(NC_VALUE_CHANGED);
    Notifier assigned;
    // Assignment must not carry observers over either; a call from copy or assigned would show up
    // in a's log.
    assigned = n;
    assigned.Notify(NC_VALUE_CHANGED);
    EXPECT_TRUE(log.empty());
    n.Notify(NC_VALUE_CHANGED);
    EXPECT_EQ(Ids(log), (std::vector<int>{1}));
}
