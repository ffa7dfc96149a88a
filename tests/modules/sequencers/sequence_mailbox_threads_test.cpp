// The pattern data crosses from the GUI thread to the audio thread through
// the sequencer's three-slot mailbox: the reader only ever sees whole
// copies, each newer than the last, and the last one handed over arrives.
#include "modules/sequencers/sequence_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kv {
namespace {

TEST(SequenceMailbox, TheReaderSeesWholeCopiesInOrder) {
    constexpr int kCopies = 20000;
    SequenceMailbox mailbox;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int n = 1; n <= kCopies; ++n) {
            SequenceData& d = mailbox.Back();
            // Every word of the copy carries its number.
            d.pattern = n;
            d.step_count.fill(n);
            for (auto& steps : d.steps)
                for (auto& s : steps) s.note = n;
            mailbox.Publish();
        }
        done.store(true);
    });
    int last = 0;
    int torn = 0;
    int backwards = 0;
    MidiBar bar;
    for (;;) {
        const bool finished = done.load();
        while (mailbox.Take()) {
            const SequenceData& d = mailbox.Front();
            if (d.pattern < last) ++backwards;
            last = d.pattern;
            if (d.step_count[31] != d.pattern || d.steps[31][31].note != d.pattern || d.steps[0][0].note != d.pattern)
                ++torn;
            d.BuildEventList(0, bar);  // what the unit does with a copy
        }
        if (finished) break;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(last, kCopies);
}

}  // namespace
}  // namespace kv
