#include "base/refresh_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/engine/support/alloc_counter.h"

using namespace kv;
using kv::test::g_allocations;
using kv::test::g_counting;
using kv::test::LockCallsDuring;
using kv::test::ProbeLockCount;

namespace {
// A document module as the GUI sees it: Refresh shows the value its unit
// last wrote.
struct Module : Refreshable {
    int id = 0;
    std::vector<int>* order = nullptr;
    int refreshes = 0;
    bool flag_seen_in_refresh = true;
    std::atomic<int> value{0};  // written by the unit (audio thread)
    int shown = 0;               // GUI thread
    // When set, Refresh changes the value once more and re-queues itself,
    // as a unit running during the refresh would.
    RefreshQueue* requeue_into = nullptr;

    void Refresh() override {
        ++refreshes;
        flag_seen_in_refresh = m_queued;
        shown = value;
        if (order) order->push_back(id);
        if (requeue_into) {
            RefreshQueue* q = requeue_into;
            requeue_into = nullptr;
            ++value;
            q->PushOnce(this);
        }
    }
};
}  // namespace

TEST(RefreshQueue, RefreshesInArrivalOrderWithTheFlagAlreadyCleared) {
    RefreshQueue q;
    std::vector<int> order;
    Module m[3];
    for (int i = 0; i < 3; ++i) {
        m[i].id = i;
        m[i].order = &order;
    }
    q.PushOnce(&m[2]);
    q.PushOnce(&m[0]);
    q.PushOnce(&m[1]);
    EXPECT_FALSE(q.Empty());
    q.RefreshAll();
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1}));
    for (Module& x : m) {
        EXPECT_FALSE(x.flag_seen_in_refresh);
        EXPECT_FALSE(x.m_queued);
    }
    EXPECT_TRUE(q.Empty());
}

TEST(RefreshQueue, AHundredChangesBetweenTwoIdleCallsGiveOneRefresh) {
    RefreshQueue q;
    Module m;
    q.RefreshAll();
    for (int i = 1; i <= 100; ++i) {
        m.value = i;
        q.PushOnce(&m);
    }
    q.RefreshAll();
    EXPECT_EQ(m.refreshes, 1);
    EXPECT_EQ(m.shown, 100);
    q.RefreshAll();
    EXPECT_EQ(m.refreshes, 1);
    // The next change queues it again.
    q.PushOnce(&m);
    q.RefreshAll();
    EXPECT_EQ(m.refreshes, 2);
}

TEST(RefreshQueue, AFlagClearedWhileQueuedNeverQueuesTheObjectTwice) {
    // A module that makes a new unit clears its flag; queued again before
    // the drain, it is still refreshed once, and the entries behind it are
    // kept.
    RefreshQueue q;
    std::vector<int> order;
    Module m[3];
    for (int i = 0; i < 3; ++i) {
        m[i].id = i;
        m[i].order = &order;
        q.PushOnce(&m[i]);
    }
    m[1].m_queued = false;
    q.PushOnce(&m[1]);
    q.PushOnce(&m[1]);
    q.RefreshAll();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(q.Empty());
}

TEST(RefreshQueue, AChangeDuringRefreshIsShownToo) {
    RefreshQueue q;
    Module m;
    m.requeue_into = &q;
    q.PushOnce(&m);
    q.RefreshAll();
    EXPECT_EQ(m.refreshes, 2);
    EXPECT_EQ(m.shown, 1);
    EXPECT_TRUE(q.Empty());
}

TEST(RefreshQueue, ClearDropsEntriesUntilTheUnitIsMadeAgain) {
    RefreshQueue q;
    Module m;
    q.PushOnce(&m);
    q.Clear();
    q.RefreshAll();
    EXPECT_EQ(m.refreshes, 0);
    EXPECT_TRUE(q.Empty());
    // The dropped entry's flag stays set, so the module is not queued
    // twice; making its unit for the new engine clears the flag.
    EXPECT_TRUE(m.m_queued);
    m.m_queued = false;
    m.value = 7;
    q.PushOnce(&m);
    q.PushOnce(&m);
    q.RefreshAll();
    EXPECT_EQ(m.refreshes, 1);
    EXPECT_EQ(m.shown, 7);
}

TEST(RefreshQueue, NoChangeFromTheAudioThreadIsLeftUnshown) {
    // The audio thread changes values and queues their modules while the GUI
    // thread drains; once the audio thread stops, one more drain shows the
    // last value of every module, and no module was refreshed more often
    // than it was changed.
    RefreshQueue q;
    constexpr int kModules = 4;
    constexpr int kChanges = 20000;
    Module m[kModules];
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int i = 1; i <= kChanges; ++i) {
            Module& x = m[i % kModules];
            x.value = i;
            q.PushOnce(&x);
        }
        done = true;
    });
    while (!done) q.RefreshAll();
    audio.join();
    q.RefreshAll();
    for (int k = 0; k < kModules; ++k) {
        const int last = kChanges - ((kChanges - k) % kModules);
        EXPECT_EQ(m[k].shown, last) << k;
        EXPECT_LE(m[k].refreshes, kChanges / kModules);
        EXPECT_FALSE(m[k].m_queued);
    }
}

TEST(RefreshQueue, PushingNeverAllocatesHoweverManyObjectsQueue) {
    // The audio thread may queue every module of a large patch in one block:
    // neither the pushes nor the drain touch the heap, from the first push
    // on, and every object is refreshed once, in order.
    RefreshQueue q;
    std::vector<Module> modules(5000);
    std::vector<int> order;
    order.reserve(2 * modules.size());
    for (size_t i = 0; i < modules.size(); ++i) {
        modules[i].id = static_cast<int>(i);
        modules[i].order = &order;
    }
    g_allocations = 0;
    g_counting = true;
    for (int round = 0; round < 2; ++round) {
        for (Module& m : modules) {
            q.PushOnce(&m);
            q.PushOnce(&m);
        }
        q.RefreshAll();
    }
    g_counting = false;
    EXPECT_EQ(g_allocations, 0);
    ASSERT_EQ(order.size(), 2 * modules.size());
    for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], static_cast<int>(i % modules.size()));
}

TEST(RefreshQueue, AnObjectThatKeepsQueuingItselfLeavesRefreshAllAfterItsPasses) {
    // An object changed again during every refresh (as by a busy audio
    // thread) does not hold the GUI thread: RefreshAll ends after its passes
    // and the object waits for the next call.
    struct Restless : Refreshable {
        RefreshQueue* q = nullptr;
        int refreshes = 0;
        void Refresh() override {
            ++refreshes;
            q->PushOnce(this);
        }
    } r;
    RefreshQueue q;
    r.q = &q;
    q.PushOnce(&r);
    q.RefreshAll();
    EXPECT_EQ(r.refreshes, RefreshQueue::kMaxPasses);
    EXPECT_FALSE(q.Empty());
    q.RefreshAll();
    EXPECT_EQ(r.refreshes, 2 * RefreshQueue::kMaxPasses);
}

TEST(RefreshQueue, PushingTakesNoLock) {
    // The audio thread pushes: never a lock call, whether the object is new
    // to the queue, already waiting, or taken by a pass and pushed again
    // from its own Refresh.
    ASSERT_EQ(ProbeLockCount(), 1);
    RefreshQueue q;
    Module m[3];
    EXPECT_EQ(LockCallsDuring([&] {
                  for (Module& x : m) {
                      q.PushOnce(&x);
                      q.PushOnce(&x);
                  }
                  m[1].m_queued = false;
                  q.PushOnce(&m[1]);
              }),
              0);
    m[0].requeue_into = &q;
    q.RefreshAll();
    EXPECT_EQ(m[0].refreshes, 2);
    EXPECT_EQ(m[1].refreshes, 1);
    EXPECT_TRUE(q.Empty());
}
