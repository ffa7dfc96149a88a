/*
 * Checks the time-ordered event queue, the events in it and the pool they come from. Events are
 * inserted by time, compared so that the order holds across the 32-bit clock wrap, and can later
 * be moved up to the master's clock or removed by connection. A processor built on a master takes
 * its clock and its events from there, while one without a master works with heap events. Some
 * event types own a payload, which has to be released together with the event, whether or not it
 * was ever used.
 */
#include "engine/core/event_processor.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/event_pool.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/ug_base.h"
#include "engine/core/uplug.h"

using namespace kv;

namespace {

// Walks the list through m_next without removing anything, so a queue can be inspected repeatedly
// between operations.
std::vector<uint32_t> Times(const EventProcessor& p) {
    std::vector<uint32_t> t;
    for (ug_event* e = p.PeekEvent(); e; e = e->m_next) t.push_back(e->m_time);
    return t;
}

std::vector<int32_t> Tags(const EventProcessor& p) {
    std::vector<int32_t> t;
    for (ug_event* e = p.PeekEvent(); e; e = e->m_next) t.push_back(e->m_value1);
    return t;
}

}  // namespace

TEST(UgEvent, FieldsAndPointerSizedWord) {
    static_assert(sizeof(ug_event::m_word) == sizeof(void*));
    int target = 0;
    ug_event e;
    e.SetPointer(&target);
    EXPECT_EQ(e.Pointer<int>(), &target);
    // Note events carry the velocity in the same word.
    ug_event note;
    note.m_type = UET_NOTE_ON;
    note.m_word = 127;
    EXPECT_EQ(note.m_word, 127);
    EXPECT_FALSE(note.OwnsPayload());
    // Ownership changes with m_type while the word stays 127. That is no real payload pointer, so
    // this event must not be handed to DeleteEvent().
    note.m_type = UET_RUN_FUNCTION;
    EXPECT_TRUE(note.OwnsPayload());
    note.m_type = UET_IO_FUNC;
    EXPECT_TRUE(note.OwnsPayload());
}

TEST(EventProcessor, TimeOrderKeepsArrivalOrderAmongEqualTimes) {
    struct Case {
        std::vector<uint32_t> in;
        std::vector<int32_t> expected_order;  // indexes into in
    };
    const Case cases[] = {
        {{10, 5, 10}, {1, 0, 2}},
        {{20, 30, 0}, {2, 0, 1}},        // time 0 goes to the head
        {{7, 7, 7, 7}, {0, 1, 2, 3}},
        {{5, 9, 7, 9, 7, 1}, {5, 0, 2, 4, 1, 3}},
        // Across the 2^32 wrap: times just before it come first.
        {{0x10u, 0xFFFFFFF0u, 0x0u, 0xFFFFFFFFu}, {1, 3, 2, 0}},
    };
    for (const Case& c : cases) {
        EventProcessor p;
        // The insertion index serves as the tag, which makes events with equal times
        // distinguishable. For times 5, 9, 7, 9, 7, 1 the queue reads 5, 0, 2, 4, 1, 3: both 7s
        // and both 9s keep their arrival order.
        for (size_t i = 0; i < c.in.size(); ++i)
            p.InsertEvent(NewEvent(nullptr, c.in[i], UET_MIDI, static_cast<int32_t>(i)));
        EXPECT_EQ(Tags(p), c.expected_order);
    }
}

TEST(EventProcessor, StartsEmptyWithFlagsZeroAndClockFromMaster) {
    EventProcessor alone;
    EXPECT_FALSE(alone.EventsQueued());
    EXPECT_EQ(alone.m_flags, 0);
    EXPECT_EQ(alone.SampleClock(), 0u);
    EXPECT_EQ(alone.m_master, nullptr);
    KvAudioMaster master(nullptr);
    // Set before the processor is built, since the constructor is what picks up the clock.
    master.m_clock = 1234;
    EventProcessor with_master(&master);
    EXPECT_EQ(with_master.SampleClock(), 1234u);
    EXPECT_EQ(with_master.m_master, &master);
}

TEST(EventProcessor, CatchUpMovesPastEventsToTheMasterClock) {
    KvAudioMaster master(nullptr);
    EventProcessor p(&master);
    for (uint32_t t : {3u, 8u, 20u}) p.InsertEvent(p.NewEvent(t, UET_MIDI));
    master.m_clock = 10;
    p.CatchUp();
    // Events at 3 and 8 are late at clock 10 and are moved to it, not dropped; the one at 20 is
    // still ahead and keeps its time.
    EXPECT_EQ(Times(p), (std::vector<uint32_t>{10, 10, 20}));
    EXPECT_EQ(p.SampleClock(), 10u);
}

TEST(EventProcessor, CatchUpIsWrapSafe) {
    KvAudioMaster master(nullptr);
    EventProcessor p(&master);
    // 0xFFFFFF00 lies 0x110 samples before 0x10 across the wrap, though it is the larger number. A
    // plain comparison would take it for a future event and leave it alone.
    for (uint32_t t : {0xFFFFFF00u, 0x20u}) p.InsertEvent(p.NewEvent(t, UET_MIDI));
    master.m_clock = 0x10;
    p.CatchUp();
    EXPECT_EQ(Times(p), (std::vector<uint32_t>{0x10, 0x20}));
}

TEST(EventProcessor, PruneKeepsOnlyTheNewestStaleChangeOfTheConnection) {
    KvAudioMaster master(nullptr);
    ug_base a, b;
    UPlug out(&a, DR_OUT, DT_FLOAT), in(&b, DR_IN, DT_FLOAT), other_in(&b, DR_IN, DT_FLOAT);
    plug_connection c(&out, &in), other(&out, &other_in);
    EventProcessor p(&master);
    master.m_block_start = 100;
    // The connection's address travels in the event's word, and pruning matches on it.
    auto add = [&](uint32_t time, plug_connection* conn, int32_t tag) {
        p.InsertEvent(p.NewEvent(time, UET_STAT_CHANGE, tag, 0, reinterpret_cast<intptr_t>(conn)));
    };
    add(10, &c, 1);
    add(20, &c, 2);
    add(30, &other, 3);
    add(40, &c, 4);
    add(50, &c, 5);
    add(100, &c, 6);  // in the current sub-block: untouched
    p.InsertEvent(p.NewEvent(60, UET_MIDI, 7));
    p.PruneStateEvents(&c);
    // Of the changes before the block start at 100, tags 1, 2 and 4 are superseded by 5, which
    // stays so that the input still gets its latest state. Tag 3 belongs to the other connection
    // and 7 is no state change.
    EXPECT_EQ(Tags(p), (std::vector<int32_t>{3, 5, 7, 6}));
    // Unlike pruning, this also removes the change in the current sub-block, so both 5 and 6 go.
    p.DiscardConnectionEvents(&c);
    EXPECT_EQ(Tags(p), (std::vector<int32_t>{3, 7}));
    // Tag 3 still holds the address of the other connection, so the queue is emptied before the
    // connections are detached.
    p.DeleteAllEvents();
    c.Detach();
    other.Detach();
}

namespace {
struct CallCounter : ug_base {
    int calls = 0;
    void Count() { ++calls; }
};
}  // namespace

TEST(EventProcessor, OwnedPayloadsAreFreedOnceWithThePool) {
    KvAudioMaster master(nullptr);
    EventPool& pool = master.Events();
    const size_t before = pool.EventsInUse();
    CallCounter unit;
    {
        EventProcessor p(&master);
        p.InsertEvent(NewCallEvent(&pool, 5, UET_RUN_FUNCTION, &unit, static_cast<ug_func>(&CallCounter::Count)));
        p.InsertEvent(NewCallEvent(&pool, 6, UET_IO_FUNC, &unit, static_cast<ug_func>(&CallCounter::Count)));
        p.InsertEvent(p.NewEvent(7, UET_MIDI));
        // Three, not five: the two payloads are not counted as events.
        EXPECT_EQ(pool.EventsInUse(), before + 3);
    }
    // Events and both payloads went back; nothing was called.
    EXPECT_EQ(pool.EventsInUse(), before);
    EXPECT_EQ(unit.calls, 0);
    // Heap events (no pool) free their heap payloads: checked by the leak sanitizer.
    EventProcessor heap;
    heap.InsertEvent(NewCallEvent(nullptr, 1, UET_RUN_FUNCTION, &unit, static_cast<ug_func>(&CallCounter::Count)));
}

TEST(EventPool, GrowsBeyondItsStartAndReusesReturnedEvents) {
    EventPool pool;
    const size_t growths = pool.Growths();
    std::vector<ug_event*> held;
    // Ten more than the initial stock, which forces the pool to grow at least once.
    for (size_t i = 0; i < EventPool::kInitialEvents + 10; ++i) held.push_back(pool.TakeEvent());
    EXPECT_GT(pool.Growths(), growths);
    for (ug_event* e : held) DeleteEvent(e);
    EXPECT_EQ(pool.EventsInUse(), 0u);
    const size_t after = pool.Growths();
    // Repeats the same peak demand three times. Returned events must cover it, so the growth count
    // stays where it was.
    for (int round = 0; round < 3; ++round) {
        held.clear();
        for (size_t i = 0; i < EventPool::kInitialEvents + 10; ++i) held.push_back(pool.TakeEvent());
        for (ug_event* e : held) DeleteEvent(e);
    }
    EXPECT_EQ(pool.Growths(), after);
}
