// The texts a text control hands its unit: read on one thread while another
// replaces them, a reader only ever sees a whole text that was published,
// and nothing is allocated on the reading side.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "modules/controls/published_texts.h"
#include "tests/engine/support/alloc_counter.h"

namespace kv {
namespace {

TEST(PublishedTexts, SlotsStartEmptyAndTakeCopies) {
    PublishedTexts texts(3);
    std::string seen = "x";
    texts.Read(1, [&](const std::string& t) { seen = t; });
    EXPECT_EQ(seen, "");
    std::string source = "file.wav";
    texts.Publish(1, source);
    source = "changed";
    texts.Read(1, [&](const std::string& t) { seen = t; });
    EXPECT_EQ(seen, "file.wav");
    // Outside the slots: slot 0; a publish there does nothing.
    texts.Publish(0, "zero");
    texts.Publish(7, "lost");
    texts.Read(7, [&](const std::string& t) { seen = t; });
    EXPECT_EQ(seen, "zero");
    EXPECT_EQ(texts.LongestLength(), 8u);
}

TEST(PublishedTexts, AReaderSeesWholeTextsWhileTheyAreReplaced) {
    PublishedTexts texts(1);
    std::atomic<bool> stop{false};
    std::atomic<long> bad{0};
    std::string into;
    into.reserve(512);
    std::thread reader([&] {
        while (!stop.load()) {
            texts.Read(0, [&](const std::string& t) {
                into.assign(t);
                // Every text published is one letter repeated.
                for (char c : into)
                    if (c != into[0]) bad.fetch_add(1);
            });
        }
    });
    for (int i = 0; i < 20000; ++i) texts.Publish(0, std::string(static_cast<size_t>(1 + i % 300), char('a' + i % 26)));
    stop.store(true);
    reader.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(PublishedTexts, ReadingAllocatesNothing) {
    PublishedTexts texts(2);
    texts.Publish(0, std::string(100, 'p'));
    std::string into;
    into.reserve(256);
    const long allocations = test::AllocationsDuring([&] {
        for (int i = 0; i < 100; ++i) texts.Read(static_cast<size_t>(i % 2), [&](const std::string& t) { into.assign(t); });
    });
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(into, "");
}

}  // namespace
}  // namespace kv
