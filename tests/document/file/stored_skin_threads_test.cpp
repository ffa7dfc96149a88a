// Two plug-in instances reading their documents at once merge into one
// list: each name ends up there once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "document/file/stored_skin.h"

namespace kv {
namespace {

TEST(StoredSkinListThreads, ConcurrentMergesKeepOneSkinPerName) {
    StoredSkinList list;
    auto merge = [&list](const std::string& prefix) {
        for (int i = 0; i < 200; ++i) {
            std::vector<stored_skin> skins(2);
            skins[0].m_name = "skin " + std::to_string(i);
            skins[1].m_name = prefix + std::to_string(i);
            list.Merge(std::move(skins));
            (void)list.Find("SKIN " + std::to_string(i / 2));
        }
    };
    std::thread a(merge, "a");
    std::thread b(merge, "b");
    a.join();
    b.join();
    EXPECT_EQ(list.Size(), 600u);
    for (int i = 0; i < 200; ++i) ASSERT_NE(list.Find("Skin " + std::to_string(i)), nullptr);
}

}  // namespace
}  // namespace kv
