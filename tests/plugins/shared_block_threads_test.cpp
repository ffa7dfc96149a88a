// Many instances attaching to and letting go of one shared block at once,
// from several threads: no attach fails, two instances never hold different
// blocks at the same time (they would no longer share), and the last one
// out removes the name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugins/midi_learn/shared_block.h"

using midi_learn::SharedBlock;

namespace {

// Each fresh block gets a number of its own, written before anyone else can
// attach.
void NumberBlock(void* block, void* context) {
    static_cast<int32_t*>(block)[1] = static_cast<std::atomic<int32_t>*>(context)->fetch_add(1) + 1;
}

}  // namespace

TEST(SharedBlockThreads, AttachAndLetGoConcurrentlyKeepsOneBlock) {
    const std::string name = "/kvtest-threads-" + std::to_string(getpid());
    std::atomic<int32_t> numbers{0};
    std::mutex mutex;
    int holders = 0;
    int32_t held_number = 0;
    int failures = 0, splits = 0;
    auto worker = [&] {
        for (int i = 0; i < 150; ++i) {
            SharedBlock block;
            const bool opened = block.Open(name, 512, &NumberBlock, &numbers);
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!opened) {
                    ++failures;
                    continue;
                }
                const int32_t number = static_cast<int32_t*>(block.Data())[1];
                if (holders == 0)
                    held_number = number;
                else if (number != held_number)
                    ++splits;
                ++holders;
            }
            std::atomic_ref<int32_t>(static_cast<int32_t*>(block.Data())[0]).fetch_add(1);
            {
                std::lock_guard<std::mutex> lock(mutex);
                --holders;
            }
            block.Close();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(splits, 0);
    EXPECT_GE(numbers.load(), 1);
    EXPECT_NE(access(("/dev/shm" + name).c_str(), F_OK), 0);
}
