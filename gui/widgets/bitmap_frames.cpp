/*
 * Turns a control's position into one integer offset and paints a picture from it. The offset's
 * meaning depends on the picture's kind: a source row for knobs, the handle's place for sliders, a
 * height in pixels for bar graphs, so PaintBmpFrame must get an offset computed for the same
 * picture. The step functions work backwards, from the frame now shown to a position that shows a
 * later one. The functions keep no state; the rotary vote lives with the caller and is passed in
 * again on the next motion.
 */
#include "gui/widgets/bitmap_frames.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/skins/anim_bitmap.h"

namespace kv {

namespace {

// Position in percent rounded half up, 0..100.
int RoundedPercent(float position) {
    const float r = std::floor(position + 0.5f);
    return static_cast<int>(std::clamp(r, 0.0f, 100.0f));
}

// Integer rounding half up: with last_frame 30, 5 percent gives (150 + 50) / 100 = 2, and 100
// percent gives exactly 30.
int KnobFramePercent(int32_t last_frame, int pr) { return (pr * last_frame + 50) / 100; }

// The frame of an animation that runs at a frame rate: g = value x rate +
// offset, wrapped once into 0..1.
int32_t RateFrame(int32_t last_frame, float value, float rate, float offset) {
    float g = value * rate + offset;
    // One wrap is all there is: a g of 2.3 becomes 1.3 and is then clamped to 1, which shows frame
    // 0.
    if (g < 0.0f) g += 1.0f;
    if (g > 1.0f) g -= 1.0f;
    g = std::clamp(g, 0.0f, 1.0f);
    // The cycle has last_frame + 1 equal steps, and its end is its start again. With last_frame 9,
    // g = 0.94 gives 9, while g = 0.97 gives 10 and so returns to frame 0.
    int32_t frame = static_cast<int32_t>(static_cast<float>(last_frame + 1) * g + 0.5f);
    if (frame > last_frame) frame = 0;
    return frame;
}

}  // namespace

int32_t BmpFrameOffsetPercent(const AnimDescription& p, float position, float mapper_value, float frame_rate,
                              float frame_rate_offset) {
    const int pr = RoundedPercent(position);
    const float f = std::clamp(position * 0.01f, 0.0f, 1.0f);
    switch (p.m_kind) {
        case ANIM_KNOB: {
            // A frame rate of zero means the position itself picks the frame; otherwise
            // mapper_value drives the animation and the position is ignored.
            const int32_t frame = frame_rate == 0.0f ? KnobFramePercent(p.m_last_frame, pr)
                                                     : RateFrame(p.m_last_frame, mapper_value, frame_rate,
                                                                 frame_rate_offset);
            return frame * p.m_frame_height;
        }
        case ANIM_SLIDER: {
            const float s = static_cast<float>(p.m_handle_start);
            const float e = static_cast<float>(p.m_handle_end);
            // Horizontal handles run from start to end. The other case runs from end to start,
            // because y grows downwards and a higher position must sit higher. With start 10, end
            // 110 and 25 percent the results are 35 and 85.
            if (p.m_response == MR_HORIZONTAL) return static_cast<int32_t>(s + (e - s) * pr * 0.01f);
            return static_cast<int32_t>(e - (e - s) * pr * 0.01f);
        }
        case ANIM_BARGRAPH:
            // For bar graphs m_handle_end serves as the height of one segment and m_handle_start
            // as the base. With 10 segments, height 4, base 3 and f = 0.5, int(5.5) = 5 whole
            // segments give 5 * 4 + 3 - 1 = 22. The result can fall below 0 or exceed the frame,
            // which PaintBmpFrame clamps.
            return static_cast<int32_t>(static_cast<float>(p.m_segment_count + 1) * f) * p.m_handle_end +
                   p.m_handle_start - 1;
        default:
            return 0;
    }
}

// The value is not clamped here, so callers keep it in 0..1. Slider pictures get offset 0.
int32_t BmpFrameOffsetNormalised(const AnimDescription& p, float value, float frame_rate, float frame_rate_offset) {
    switch (p.m_kind) {
        case ANIM_KNOB: {
            const int32_t frame =
                frame_rate == 0.0f
                    ? static_cast<int32_t>(std::floor(value * static_cast<float>(p.m_last_frame) + 0.5f))
                    : RateFrame(p.m_last_frame, value, frame_rate, frame_rate_offset);
            return frame * p.m_frame_height;
        }
        case ANIM_BARGRAPH:
            // Unlike the percent version this does not cut to whole segments: 10 segments, height
            // 4, base 3 and value 0.5 give 5.5 * 4 + 2 = 24, not 22.
            return static_cast<int32_t>(std::floor(static_cast<float>(p.m_segment_count + 1) * value *
                                                       static_cast<float>(p.m_handle_end) +
                                                   static_cast<float>(p.m_handle_start) - 1.0f + 0.5f));
        default:
            return 0;
    }
}

bool BmpStepPercent(const AnimDescription& p, float position, float& next_position) {
    const int32_t last = p.m_last_frame;
    if (last < 1) return false;
    const int k = static_cast<int>(std::clamp(position, 0.0f, 100.0f));
    const int current = KnobFramePercent(last, k);
    const int next = current + 1 > last ? 0 : current + 1;
    if (next == 0) {
        next_position = 0.0f;
        return true;
    }
    // next x 100 / last, raised to the first percent that shows a frame
    // past the current one (integer percent can fall a frame short, and
    // with more than 100 frames several frames share a percent).
    int candidate = static_cast<int>(static_cast<int64_t>(next) * 100 / last);
    while (candidate < 100 && KnobFramePercent(last, candidate) <= current) ++candidate;
    next_position = static_cast<float>(candidate);
    return true;
}

// Next / last is exact enough to round back to the same frame: with last 4, value 0.5 is frame 2
// and the result 0.75 is frame 3.
bool BmpStepNormalised(const AnimDescription& p, float value, float& next_value) {
    const int32_t last = p.m_last_frame;
    if (last < 1) return false;
    const float v = std::clamp(value, 0.0f, 1.0f);
    const int current = static_cast<int>(std::floor(v * static_cast<float>(last) + 0.5f));
    const int next = current + 1 > last ? 0 : current + 1;
    next_value = static_cast<float>(next) / static_cast<float>(last);
    return true;
}

void PaintBmpFrame(platform::Canvas& dc, const CAnimBitmap& p, int32_t offset, bool sliders, bool tinted,
                   platform::COLORREF colour) {
    const int w = p.m_frame_width;
    const int h = p.m_frame_height;
    if (w <= 0 || h <= 0) return;
    // Empty parts are dropped here, so the cases below may pass zero or negative sizes.
    auto part = [&](int x, int y, int pw, int ph, int sx, int sy) {
        if (pw <= 0 || ph <= 0) return;
        if (tinted) {
            p.DrawPartTinted(dc, x, y, pw, ph, sx, sy, colour);
        } else {
            p.DrawPart(dc, x, y, pw, ph, sx, sy);
        }
    };
    switch (p.m_kind) {
        case ANIM_KNOB:
            part(0, 0, w, h, 0, offset);
            break;
        case ANIM_BARGRAPH: {
            // The picture holds two frames stacked: the lower part of the bar comes from the
            // first, the rest from the top of the second. With h = 50 and offset 22, rows 28..49
            // are copied from the same source rows and rows 0..27 from source rows 50..77.
            const int lit = std::clamp(offset, 0, h);
            part(0, h - lit, w, lit, 0, h - lit);
            part(0, 0, w, h - lit, 0, h);
            break;
        }
        case ANIM_SLIDER: {
            if (!sliders || tinted) break;
            // The whole frame goes first, then the handle over it, cut from the same picture at
            // m_handle_rect.
            part(0, 0, w, h, 0, 0);
            const int l = p.m_handle_rect[0], t = p.m_handle_rect[1];
            const int hw = p.m_handle_rect[2] - l, hh = p.m_handle_rect[3] - t;
            if (p.m_response == MR_HORIZONTAL) {
                part(offset, t, hw, hh, l, t);
            } else if (offset < 0) {
                // A handle above the top edge loses its upper rows: offset -3 with a height of 10
                // paints 7 rows, starting 3 rows into the handle.
                part(l, 0, hw, hh + offset, l, t - offset);
            } else {
                part(l, offset, hw, hh, l, t);
            }
            break;
        }
        default:
            break;
    }
}

bool BmpRotaryStep(int width, int height, int x0, int y0, int x, int y, float& vote, float keep, float gain,
                   RotaryStep& step) {
    if (width + height <= 0) return false;
    const int hw = width / 2;
    const int hh = height / 2;
    const float px = static_cast<float>(x - hw), py = static_cast<float>(y - hh);
    const float qx = static_cast<float>(x0 - hw), qy = static_cast<float>(y0 - hh);
    constexpr float pi = std::numbers::pi_v<float>;
    float a = std::atan2(py, px) - std::atan2(qy, qx);
    // Brings the difference back into -pi..pi, so crossing the left side from 179 to -179 degrees
    // counts as 2 degrees, not -358.
    if (a > pi) a -= 2.0f * pi;
    if (a < -pi) a += 2.0f * pi;
    // Damps turns near the centre, where a small motion makes a large angle. In a 40 x 40 control
    // a point 20 pixels to the side gives 0.5, a corner 1.
    const float reach = std::min(2.0f * (std::fabs(px) + std::fabs(py)) / static_cast<float>(width + height), 1.0f);
    const float turn = a * reach * 20.0f;
    // Vertical motion counts fully on the centre column and fades to nothing 10 pixels to either
    // side, where turning takes over.
    const float k = std::max(0.0f, 1.0f - 0.1f * std::min(std::fabs(px), 10.0f));
    const float dy = static_cast<float>(y - y0);
    // The decaying vote stops one stray motion from switching the mode. With 0.75/0.25, two
    // circular motions from 0 give 0.4375, and one vertical motion then leaves 0.078, still
    // circular.
    vote = std::fabs(turn) > std::fabs(k * dy) ? keep * vote + gain : keep * vote - gain;
    step.circular = vote > 0.0f;
    step.amount = step.circular ? turn : dy;
    return true;
}

platform::COLORREF BmpTintColour(float h, float s, float b) {
    float r = b, g = b, bl = b;
    if (s != 0.0f) {
        // The limit of 5 keeps hue 1 in the last sector, where f = 1 makes it the same red as hue
        // 0.
        const int i = std::min(static_cast<int>(std::floor(6.0f * h)), 5);
        const float f = 6.0f * h - static_cast<float>(i);
        const float p = b * (1.0f - s), q = b * (1.0f - s * f), t = b * (1.0f - s * (1.0f - f));
        switch (i) {
            case 0: r = b, g = t, bl = p; break;
            case 1: r = q, g = b, bl = p; break;
            case 2: r = p, g = b, bl = t; break;
            case 3: r = p, g = q, bl = b; break;
            case 4: r = t, g = p, bl = b; break;
            default: r = b, g = p, bl = q; break;
        }
    }
    auto channel = [](float c) {
        // The clamp keeps a channel within 255, so it cannot spill into its neighbour when packed
        // with red in the low byte. A level of 0.5 becomes 186.
        const float v = std::pow(std::clamp(c, 0.0f, 1.0f), 0.4545454f) * 255.0f + 0.5f;
        return static_cast<uint32_t>(v);
    };
    return channel(r) | (channel(g) << 8) | (channel(bl) << 16);
}

}  // namespace kv
