// Film-strip descriptions: the line reader's table of keys and short
// lines, and the frame geometry a loaded picture gets.
#include <gtest/gtest.h>

#include "gui/skins/anim_bitmap.h"
#include "platform/messages/message_sink.h"
#include "tests/gui/skins/skin_files.h"

namespace kv {
namespace {

// One line of description text and the complete set of fields expected after it is parsed into a
// fresh description. Since want holds all the fields, a case also fails when the line changes a
// field it should have left alone.
struct LineCase {
    const char* text;
    AnimDescription want;
};

// Starts from a default description and lets the caller change some fields, so a case names just
// what its line sets. The parameter is a plain function pointer, so the lambdas passed in cannot
// capture.
AnimDescription With(void (*set)(AnimDescription&)) {
    AnimDescription d;
    set(d);
    return d;
}

// Compares field by field, the four handle_rect values as an array. A field added to
// AnimDescription must be added here too, or the table below will not notice it.
bool SameFields(const AnimDescription& a, const AnimDescription& b) {
    return a.m_segment_count == b.m_segment_count && a.m_response == b.m_response &&
           a.m_handle_end == b.m_handle_end && a.m_handle_start == b.m_handle_start &&
           std::equal(a.m_handle_rect, a.m_handle_rect + 4, b.m_handle_rect) && a.m_frame_width == b.m_frame_width &&
           a.m_frame_height == b.m_frame_height && a.m_kind == b.m_kind &&
           a.m_frame_size_given == b.m_frame_size_given && a.m_transparent_x == b.m_transparent_x &&
           a.m_transparent_y == b.m_transparent_y;
}

TEST(AnimDescription, LinesSetTheirFieldsOnlyWhenComplete) {
    const AnimDescription defaults;
    // Cases equal to defaults are lines that must change nothing: too few values, unmatched case,
    // or a comment. A value that is present but not a number still counts, so "line_end_length x"
    // stores 0. Numbers too large for an int stop at 2147483647, and negative sizes are stored as
    // given; the geometry step deals with those later.
    const std::vector<LineCase> cases = {
        {"type slider", With([](AnimDescription& d) { d.m_kind = ANIM_SLIDER; })},
        {"type bargraph\r\n", With([](AnimDescription& d) { d.m_kind = ANIM_BARGRAPH; })},
        {"type animated,", defaults},
        {"type KNOB", defaults},
        {"frame_size 32 32", With([](AnimDescription& d) { d.m_frame_width = d.m_frame_height = 32, d.m_frame_size_given = true; })},
        {"frame_size,20,30", With([](AnimDescription& d) { d.m_frame_width = 20, d.m_frame_height = 30, d.m_frame_size_given = true; })},
        {"frame_size 32", defaults},
        {"handle_rect 1 2 3", defaults},
        {"handle_rect 1 2 3 4", With([](AnimDescription& d) { d.m_handle_rect[0] = 1, d.m_handle_rect[1] = 2, d.m_handle_rect[2] = 3, d.m_handle_rect[3] = 4; })},
        {"handle_range 7", defaults},
        {"segment 2 6", With([](AnimDescription& d) { d.m_handle_start = 2, d.m_handle_end = 6; })},
        {"transparent_pixel 3", defaults},
        {"transparent_pixel 3 4", With([](AnimDescription& d) { d.m_transparent_x = 3, d.m_transparent_y = 4; })},
        {"mouse_response", defaults},
        {"mouse_response rotary", With([](AnimDescription& d) { d.m_response = MR_ROTARY; })},
        {"mouse_response Rotary", defaults},
        {"tiled false", With([](AnimDescription& d) { d.m_response = MR_HORIZONTAL; })},
        {"orientation horizontal", With([](AnimDescription& d) { d.m_response = MR_HORIZONTAL; })},
        {"mouse_response step", With([](AnimDescription& d) { d.m_response = MR_STEP; })},
        {"mouse_response click", With([](AnimDescription& d) { d.m_response = MR_CLICK; })},
        {"segment_count 12", With([](AnimDescription& d) { d.m_segment_count = 12; })},
        {"line_end_length x", With([](AnimDescription& d) { d.m_segment_count = 0; })},
        {" type slider", defaults},            // a line starting with a blank is one token
        {"; type slider", defaults},           // a comment
        {"type ; slider", defaults},           // ";" ends the line before the value
        {"frame_size -1 -5", With([](AnimDescription& d) { d.m_frame_width = -1, d.m_frame_height = -5, d.m_frame_size_given = true; })},
        {"frame_size 99999999999 1", With([](AnimDescription& d) { d.m_frame_width = 2147483647, d.m_frame_height = 1, d.m_frame_size_given = true; })},
        {"Type slider", defaults},
    };
    for (const LineCase& c : cases) {
        // A new description for each case keeps one line's values from reaching the next.
        AnimDescription d;
        ParseAnimDescription(c.text, d);
        EXPECT_TRUE(SameFields(d, c.want)) << "\"" << c.text << "\"";
    }
}

class AnimFiles : public ::testing::Test {
protected:
    test::TempFolder m_dir;
    platform::MessageRecorder m_messages;
};

TEST_F(AnimFiles, AKnobStripOf32By3200HasItsLastFrameAt99) {
    // Each pixel holds its frame's index, y / 32. The height gives 3200 / 32 = 100 frames,
    // numbered 0 to 99.
    test::WriteBmp(m_dir.Path() + "knob_sm.bmp", test::MakeRgb(32, 3200, [](int, int y) { return uint32_t(y / 32); }));
    // The text file shares the picture's folder and base name. LoadDescription is given just the
    // .bmp path and finds the text from it.
    test::WriteSkinText(m_dir.Path() + "knob_sm.txt", "type knob\nframe_size 32 32\n");
    CAnimBitmap knob("knob_sm", 0);
    // LoadDescription returns true on failure, so success is asserted as false.
    ASSERT_FALSE(knob.LoadDescription(m_dir.Path() + "knob_sm.bmp"));
    EXPECT_EQ(knob.m_kind, ANIM_KNOB);
    EXPECT_EQ(knob.m_frame_width, 32);
    EXPECT_EQ(knob.m_last_frame, 99);
}

TEST_F(AnimFiles, WithoutADescriptionAPictureIsOneKnobFrame) {
    test::WriteBmp(m_dir.Path() + "p.bmp", test::MakeRgb(40, 100, [](int, int) { return 0x111111u; }));
    CAnimBitmap p("p", 0);
    // No p.txt was written here, so the frame takes the picture's full 40 x 100 and the last index
    // is 0.
    ASSERT_FALSE(p.LoadDescription(m_dir.Path() + "p.bmp"));
    EXPECT_EQ(p.m_kind, ANIM_KNOB);
    EXPECT_EQ(p.m_frame_width, 40);
    EXPECT_EQ(p.m_frame_height, 100);
    EXPECT_EQ(p.m_last_frame, 0);
}

TEST_F(AnimFiles, FrameHeightsOfZeroOrLessOrBeyondThePictureMakeOneFrame) {
    test::WriteBmp(m_dir.Path() + "p.bmp", test::MakeRgb(10, 50, [](int, int) { return 0x111111u; }));
    // The picture is 50 high. Dividing by 0 is undefined, -1 would give a negative count, and 50 /
    // 80 gives no frame at all.
    for (const char* line : {"frame_size 10 0", "frame_size 10 -1", "frame_size 10 80"}) {
        test::WriteSkinText(m_dir.Path() + "p.txt", line);
        CAnimBitmap p("p", 0);
        ASSERT_FALSE(p.LoadDescription(m_dir.Path() + "p.bmp")) << line;
        EXPECT_EQ(p.m_last_frame, 0) << line;
        // Just the sign is pinned here, not which height replaces the bad one.
        EXPECT_GT(p.m_frame_height, 0) << line;
    }
}

TEST_F(AnimFiles, AMissingPictureFailsAndKeepsTheGeometry) {
    // The description exists and the picture does not, so the failure comes from the picture.
    test::WriteSkinText(m_dir.Path() + "gone.txt", "frame_size 5 5\n");
    CAnimBitmap p("gone", 0);
    EXPECT_TRUE(p.LoadDescription(m_dir.Path() + "gone.bmp"));
    // -1 means no frames were worked out, unlike the 0 of a picture with one frame.
    EXPECT_EQ(p.m_last_frame, -1);
    EXPECT_TRUE(m_messages.Messages().empty());
}

}  // namespace
}  // namespace kv
