// The reference-picture comparison the GUI tests share.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/canvas/picture.h"
#include "tests/gui/support/png_compare.h"

namespace kv::test {
namespace {

// Checks the shared picture comparison at two levels. ComparePictures counts differing pixels
// between surfaces in memory, while MatchesReferencePng holds a surface against a PNG on disk with
// a limit on that count. When the limit is exceeded, it leaves a difference picture in
// PngCompareOutputDir, which the second test reads back.
TEST(PngCompare, CountsPixelsWhoseLargestChannelDiffersByMoreThanEight) {
    platform::Picture a(4, 1);
    platform::Picture b(4, 1);
    a.Fill(0xFF808080u);
    b.Fill(0xFF808080u);
    b.SetPixel(0, 0, 0xFF888080u);  // red +8: the same
    b.SetPixel(1, 0, 0xFF808089u);  // blue +9: differs
    b.SetPixel(2, 0, 0xF0808080u);  // alpha -15: differs
    const PngDifference d = ComparePictures(a.Surface(), b.Surface());
    EXPECT_TRUE(d.same_size);
    EXPECT_EQ(d.differing, 2);
    platform::Picture c(3, 1);
    EXPECT_FALSE(ComparePictures(a.Surface(), c.Surface()).same_size);
}

TEST(PngCompare, AFailureWritesTheActualAndTheDifferencePictures) {
    const std::string dir = testing::TempDir() + "png_compare";
    std::filesystem::create_directories(dir);
    platform::Picture a(6, 4);
    a.Fill(0xFF102030u);
    const std::string reference = dir + "/png_compare_case.png";
    ASSERT_TRUE(a.WritePng(reference));
    // A limit of 0 still accepts an identical picture.
    EXPECT_TRUE(MatchesReferencePng(a.Surface(), reference, 0));
    a.SetPixel(2, 2, 0xFFFFFFFFu);
    const ::testing::AssertionResult result = MatchesReferencePng(a.Surface(), reference, 0);
    ASSERT_FALSE(result);
    const std::string out = PngCompareOutputDir();
    EXPECT_NE(std::string(result.message()).find("png_compare_case.diff.png"), std::string::npos) << result.message();
    const platform::Picture diff = platform::Picture::ReadPng(out + "/png_compare_case.diff.png");
    ASSERT_FALSE(diff.IsNull());
    // The changed pixel is marked opaque red; an unchanged one is not.
    EXPECT_EQ(diff.GetPixel(2, 2), 0xFFFF0000u);
    EXPECT_NE(diff.GetPixel(0, 0), 0xFFFF0000u);
    EXPECT_TRUE(MatchesReferencePng(a.Surface(), reference, 1)) << "one pixel allowed";
    // A missing reference fails whatever the limit: 1000 is more than the picture's 24 pixels.
    EXPECT_FALSE(MatchesReferencePng(a.Surface(), dir + "/missing.png", 1000));
}

}  // namespace
}  // namespace kv::test
