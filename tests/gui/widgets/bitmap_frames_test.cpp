// The frame arithmetic of the bitmap controls: which frame a position
// shows, the step click, the rotary vote and the tint colour.
#include <gtest/gtest.h>

#include "gui/skins/anim_bitmap.h"
#include "gui/widgets/bitmap_frames.h"

namespace kv::test {
namespace {

AnimDescription Knob(int last_frame, int frame_height = 20) {
    AnimDescription p;
    p.m_kind = ANIM_KNOB;
    p.m_frame_width = 20;
    p.m_frame_height = frame_height;
    p.m_last_frame = last_frame;
    return p;
}

AnimDescription Slider(int response) {
    AnimDescription p;
    p.m_kind = ANIM_SLIDER;
    p.m_response = response;
    p.m_handle_start = 0;
    p.m_handle_end = 50;
    return p;
}

AnimDescription BarGraph() {
    AnimDescription p;
    p.m_kind = ANIM_BARGRAPH;
    p.m_segment_count = 5;
    p.m_handle_start = 0;
    p.m_handle_end = 10;
    return p;
}

struct FrameCase {
    const char* what;
    AnimDescription (*picture)();
    float position;  // percent
    int32_t offset;
};

TEST(BitmapFrames, PercentPositionsPickTheirFrames) {
    const FrameCase cases[] = {
        {"knob 50", [] { return Knob(99); }, 50.0f, 50 * 20},
        {"knob 0.4 rounds down", [] { return Knob(99); }, 0.4f, 0},
        {"knob 99.6 rounds up", [] { return Knob(99); }, 99.6f, 99 * 20},
        {"knob above the range", [] { return Knob(99); }, 130.0f, 99 * 20},
        {"vertical slider 0 is the bottom", [] { return Slider(MR_VERTICAL); }, 0.0f, 50},
        {"vertical slider 100 is the top", [] { return Slider(MR_VERTICAL); }, 100.0f, 0},
        {"vertical slider 33", [] { return Slider(MR_VERTICAL); }, 33.0f, 33},
        {"horizontal slider 0 is the left", [] { return Slider(MR_HORIZONTAL); }, 0.0f, 0},
        {"horizontal slider 33", [] { return Slider(MR_HORIZONTAL); }, 33.0f, 16},
        {"bar graph 50", BarGraph, 50.0f, 29},
        {"bar graph 100", BarGraph, 100.0f, 59},
        {"bar graph 55 truncates the segments", BarGraph, 55.0f, 29},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const AnimDescription p = c.picture();
        EXPECT_EQ(BmpFrameOffsetPercent(p, c.position, c.position * 0.01f, 0.0f, 0.0f), c.offset);
    }
    AnimDescription button = Knob(1);
    button.m_kind = ANIM_BUTTON;
    EXPECT_EQ(BmpFrameOffsetPercent(button, 100.0f, 1.0f, 0.0f, 0.0f), 0);
}

TEST(BitmapFrames, NormalisedValuesRoundHalfUp) {
    const AnimDescription knob = Knob(99);
    EXPECT_EQ(BmpFrameOffsetNormalised(knob, 0.5f, 0.0f, 0.0f), 50 * 20);  // 49.5 -> 50
    EXPECT_EQ(BmpFrameOffsetNormalised(knob, 0.004f, 0.0f, 0.0f), 0);
    const AnimDescription bar = BarGraph();
    EXPECT_EQ(BmpFrameOffsetNormalised(bar, 0.5f, 0.0f, 0.0f), 29);
    EXPECT_EQ(BmpFrameOffsetNormalised(bar, 1.0f, 0.0f, 0.0f), 59);
    // Unlike the percent control, the segments are not truncated: 0.55
    // lights 6 x 0.55 x 10 - 1 = 32 rows (the percent control 29).
    EXPECT_EQ(BmpFrameOffsetNormalised(bar, 0.55f, 0.0f, 0.0f), 32);
    EXPECT_EQ(BmpFrameOffsetPercent(bar, 55.0f, 0.55f, 0.0f, 0.0f), 29);
}

TEST(BitmapFrames, AFrameRateRunsTheAnimationAndWraps) {
    const AnimDescription knob = Knob(9, 10);
    // g = 0.5 x 1 + 0 -> frame (10 x 0.5 + 0.5) = 5.
    EXPECT_EQ(BmpFrameOffsetPercent(knob, 0.0f, 0.5f, 1.0f, 0.0f), 50);
    // g = 0.5 x 1 + 0.7 = 1.2 -> 0.2 -> frame 2.
    EXPECT_EQ(BmpFrameOffsetNormalised(knob, 0.5f, 1.0f, 0.7f), 20);
    // g = 1 -> frame 10, past the last: frame 0.
    EXPECT_EQ(BmpFrameOffsetNormalised(knob, 1.0f, 1.0f, 0.0f), 0);
}

// The frame a percent position shows on a knob strip.
int FrameOf(const AnimDescription& p, float position) {
    return BmpFrameOffsetPercent(p, position, 0.0f, 0.0f, 0.0f) / p.m_frame_height;
}

TEST(BitmapFrames, StepClicksAdvanceOneFrameAndWrap) {
    const AnimDescription step = Knob(3);
    float position = 0.0f;
    std::vector<int> frames{FrameOf(step, position)};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(BmpStepPercent(step, position, position));
        frames.push_back(FrameOf(step, position));
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 0}));

    float value = 0.0f;
    std::vector<float> values;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(BmpStepNormalised(step, value, value));
        values.push_back(value);
    }
    EXPECT_FLOAT_EQ(values[0], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(values[2], 1.0f);
    EXPECT_FLOAT_EQ(values[3], 0.0f);
}

TEST(BitmapFrames, StepClicksWithoutTwoFramesChangeNothing) {
    for (int last : {0, -1, -5}) {
        SCOPED_TRACE(last);
        float out = 42.0f;
        EXPECT_FALSE(BmpStepPercent(Knob(last), 0.0f, out));
        EXPECT_FALSE(BmpStepNormalised(Knob(last), 0.0f, out));
        EXPECT_EQ(out, 42.0f);
    }
}

TEST(BitmapFrames, StepClicksAdvanceOnEveryStripLength) {
    // 97 frames: next x 100 / last can land a frame short (frame 96 at 98 %
    // shows 95); 150 frames: several frames share a percent. Each click
    // must still show a later frame until the last, then frame 0.
    for (int last : {1, 2, 7, 49, 97, 99, 100, 150, 1000}) {
        SCOPED_TRACE(last);
        const AnimDescription p = Knob(last, 4);
        float position = 0.0f;
        int frame = 0;
        int clicks = 0;
        while (true) {
            ASSERT_TRUE(BmpStepPercent(p, position, position));
            ++clicks;
            const int next = FrameOf(p, position);
            if (next == 0) break;
            EXPECT_GT(next, frame);
            frame = next;
            ASSERT_LE(clicks, last + 1);
        }
        EXPECT_EQ(frame, last);
    }
}

TEST(BitmapFrames, RotaryVoteFavoursCirclingAndVerticalNearTheCentre) {
    // A 40 x 40 knob: from the top (20, 0) a quarter turn clockwise to the
    // right (40, 20) raises the value.
    float vote = 0.0f;
    RotaryStep r;
    ASSERT_TRUE(BmpRotaryStep(40, 40, 20, 0, 40, 20, vote, 0.75f, 0.25f, r));
    EXPECT_TRUE(r.circular);
    EXPECT_GT(r.amount, 0.0f);
    // Counter-clockwise (bottom to right) lowers it.
    vote = 0.0f;
    ASSERT_TRUE(BmpRotaryStep(40, 40, 20, 40, 40, 20, vote, 0.75f, 0.25f, r));
    EXPECT_TRUE(r.circular);
    EXPECT_LT(r.amount, 0.0f);
    // Straight up on the vertical centre line: vertical motion wins.
    vote = 0.0f;
    ASSERT_TRUE(BmpRotaryStep(40, 40, 20, 10, 20, 5, vote, 0.75f, 0.25f, r));
    EXPECT_FALSE(r.circular);
    EXPECT_FLOAT_EQ(r.amount, -5.0f);
    // A control without area changes nothing.
    vote = 0.0f;
    EXPECT_FALSE(BmpRotaryStep(0, 0, 0, 0, 3, 3, vote, 0.75f, 0.25f, r));
}

TEST(BitmapFrames, TintColours) {
    EXPECT_EQ(BmpTintColour(0.3f, 0.0f, 1.0f), 0xFFFFFFu);
    EXPECT_EQ(BmpTintColour(0.0f, 1.0f, 1.0f), 0x0000FFu);  // red in the low byte
    EXPECT_EQ(BmpTintColour(0.0f, 0.0f, 0.0f), 0x000000u);
    // Grey 0.5 through gamma 1/2.2: 0.5^0.4545 x 255 + 0.5 = 186.
    EXPECT_EQ(BmpTintColour(0.0f, 0.0f, 0.5f), 0xBABABAu);
    // Hue 1/3 is green, 2/3 blue; hue 1 stays in the last sector (red).
    EXPECT_EQ(BmpTintColour(1.0f / 3.0f, 1.0f, 1.0f), 0x00FF00u);
    EXPECT_EQ(BmpTintColour(2.0f / 3.0f, 1.0f, 1.0f), 0xFF0000u);
    EXPECT_EQ(BmpTintColour(1.0f, 1.0f, 1.0f) & 0xFFu, 0xFFu);
}

}  // namespace
}  // namespace kv::test
