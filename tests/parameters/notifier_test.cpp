/*
 * Checks that a notifier calls its observers in the order they registered, and one registered
 * twice only once.
 */
#include "parameters/notifier.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kv;

namespace {
struct Recorder : Notifiable {
    std::vector<int>* log;
    int id;
    Recorder(std::vector<int>* l, int i) : log(l), id(i) {}
    void OnNotify(Notifier*, int, intptr_t) override { log->push_back(id); }
};
}  // namespace

TEST(Notifier, CallsObserversOnceInRegistrationOrder) {
    std::vector<int> log;
    Recorder a(&log, 1), b(&log, 2);
    Notifier n;
    n.AddNotifiable(&a);
    n.AddNotifiable(&b);
    // Were the second registration kept, the log would read 1, 2, 1.
    n.AddNotifiable(&a);
    n.Notify(NC_VALUE_CHANGED, 0);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}
