/*
 * Exercises a fixed set of message slots that writers fill without allocating or locking and a
 * reader empties from the oldest on. A text too long for its slot is shortened, and one that finds
 * no free slot is dropped and counted. The tests first fix these rules on a single thread. The
 * last one then lets several writers compete with one reader and balances the texts taken and
 * dropped against those sent.
 */
#include "base/message_slots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/support/alloc_counter.h"

using namespace kv;
using kv::test::g_allocations;
using kv::test::g_counting;
using kv::test::LockCallsDuring;
using kv::test::ProbeLockCount;

namespace {
constexpr size_t kBytes = MessageSlots::kSlotBytes;
}

TEST(MessageSlots, ALongTextIsCutAtACharacterBoundaryAndMarked) {
    const std::string two_byte = "\xC3\xA9";        // e acute
    const std::string three_byte = "\xE2\x82\xAC";  // euro sign
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
    };
    // A shortened text keeps at most kBytes - 3 bytes, leaving room for the three dots. A two-byte
    // character starting at kBytes - 4 would end one byte past that limit, so it is dropped whole.
    // Starting at kBytes - 5 it just fits and stays.
    const Case cases[] = {
        {"empty", "", ""},
        {"exactly a slot", std::string(kBytes, 'a'), std::string(kBytes, 'a')},
        {"one byte over", std::string(kBytes + 1, 'a'), std::string(kBytes - 3, 'a') + "..."},
        {"far over", std::string(10 * kBytes, 'b'), std::string(kBytes - 3, 'b') + "..."},
        // The cut would fall inside the character: it goes whole.
        {"two-byte character across the cut", std::string(kBytes - 4, 'c') + two_byte + "tail",
         std::string(kBytes - 4, 'c') + "..."},
        {"three-byte character across the cut", std::string(kBytes - 5, 'd') + three_byte + "tail",
         std::string(kBytes - 5, 'd') + "..."},
        {"character just before the cut", std::string(kBytes - 5, 'e') + two_byte + "tail",
         std::string(kBytes - 5, 'e') + two_byte + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageSlots slots;
        ASSERT_TRUE(slots.Append(c.text));
        std::string taken;
        ASSERT_TRUE(slots.TakeOldest(taken));
        EXPECT_EQ(taken, c.kept);
        EXPECT_LE(taken.size(), kBytes);
    }
}

TEST(MessageSlots, TextsBeyondTheSlotsAreCountedAndTheRestKeepTheirOrder) {
    MessageSlots slots;
    const size_t sent = MessageSlots::kSlots + 10;
    // Only the Append calls run while counting is on. The texts are views of literals, so the test
    // adds no allocations of its own, and counting stops before the checks.
    g_allocations = 0;
    g_counting = true;
    size_t kept = 0;
    for (size_t i = 0; i < sent; ++i) kept += slots.Append(std::string_view(i % 2 ? "odd" : "even")) ? 1 : 0;
    g_counting = false;
    EXPECT_EQ(g_allocations, 0);
    EXPECT_EQ(kept, MessageSlots::kSlots);
    EXPECT_EQ(slots.Size(), MessageSlots::kSlots);

    // Taking one frees a slot for the next text; the count goes on.
    std::string text;
    ASSERT_TRUE(slots.TakeOldest(text));
    EXPECT_EQ(text, "even");
    EXPECT_TRUE(slots.Append("last"));
    EXPECT_FALSE(slots.Append("dropped"));
    // The ten texts refused in the loop and "dropped" make 11. Reading the count also resets it,
    // as the next line shows.
    EXPECT_EQ(slots.TakeDroppedCount(), 11u);
    EXPECT_EQ(slots.TakeDroppedCount(), 0u);

    // Starts at 1 because text 0 has already been taken. "last" reused its slot but still comes
    // out after all the older texts.
    for (size_t i = 1; i < MessageSlots::kSlots; ++i) {
        ASSERT_TRUE(slots.TakeOldest(text));
        EXPECT_EQ(text, i % 2 ? "odd" : "even");
    }
    ASSERT_TRUE(slots.TakeOldest(text));
    EXPECT_EQ(text, "last");
    EXPECT_FALSE(slots.TakeOldest(text));
    EXPECT_EQ(slots.Size(), 0u);
}

TEST(MessageSlots, AppendingTakesNoLock) {
    // Shows first that the counter notices a lock at all; without that, a count of 0 below would
    // prove nothing.
    ASSERT_EQ(ProbeLockCount(), 1);
    MessageSlots slots;
    EXPECT_EQ(LockCallsDuring([&] {
                  // The three extra calls cover the path where the slots are full, which must not
                  // lock either.
                  for (size_t i = 0; i < MessageSlots::kSlots + 3; ++i) slots.Append("text");
              }),
              0);
    EXPECT_EQ(slots.TakeDroppedCount(), 3u);
}

TEST(MessageSlots, WritersOnSeveralThreadsLoseNothingUncounted) {
    // Three threads append while the GUI thread takes: every text is taken
    // once, whole, and each thread's texts in the order it sent them; what
    // found the slots full is counted.
    MessageSlots slots;
    constexpr int kWriters = 3;
    constexpr int kTexts = 20000;
    std::atomic<int> running{kWriters};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            // Each text describes itself: writer, number, then number modulo 50 dots. Writer 1
            // sends "1:53..." for 53, so a text that was torn or mixed with another can be
            // recognised.
            for (int i = 0; i < kTexts; ++i) slots.Append(std::to_string(w) + ":" + std::to_string(i) + std::string(i % 50, '.'));
            running.fetch_sub(1);
        });
    // Highest number seen from each writer so far; -1 lets number 0 pass.
    std::vector<int> last(kWriters, -1);
    size_t taken = 0;
    std::string text;
    auto take_all = [&] {
        while (slots.TakeOldest(text)) {
            const size_t colon = text.find(':');
            ASSERT_NE(colon, std::string::npos) << text;
            const int w = std::stoi(text.substr(0, colon));
            const size_t dots = text.find('.');
            // The number ends at the first dot, or at the end of the text when it is a multiple of
            // 50.
            const int i = std::stoi(text.substr(colon + 1, dots == std::string::npos ? std::string::npos : dots - colon - 1));
            ASSERT_EQ(text.size() - (dots == std::string::npos ? text.size() : dots), static_cast<size_t>(i % 50)) << text;
            // Dropped texts leave gaps, so the numbers must rise but need not follow one another
            // directly. A text taken twice would fail here.
            ASSERT_GT(i, last[w]) << text;
            last[w] = i;
            ++taken;
        }
    };
    while (running.load() > 0) take_all();
    for (std::thread& t : writers) t.join();
    // A writer may append between the reader's last empty take and its own end, so the slots are
    // emptied once more after the joins.
    take_all();
    // Taken and dropped texts must add up to all 60000 sent.
    EXPECT_EQ(taken + slots.TakeDroppedCount(), static_cast<size_t>(kWriters * kTexts));
    // More texts than there are slots means that slots were used again while the threads ran.
    EXPECT_GT(taken, MessageSlots::kSlots);
    EXPECT_EQ(slots.Size(), 0u);
}
