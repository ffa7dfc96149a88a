#pragma once
// The frame arithmetic the bitmap controls share: which frame (pixel row,
// handle place or lit height) a position shows, the step click's next
// frame, the rotary drag and the tint colour. Free of visuals, so the
// tables of cases test it directly.
#include <cstdint>

#include "platform/canvas/canvas.h"

namespace kv {

class CAnimBitmap;
struct AnimDescription;

// CMyBmpCtrl's frame offset for a position in percent (0..100); `mapper_value`
// is the bound value a frame-rate animation follows.
int32_t BmpFrameOffsetPercent(const AnimDescription& picture, float position, float mapper_value,
                              float frame_rate, float frame_rate_offset);
// CMyBmpCtrl2's frame offset for a 0..1 value (rounded half up).
int32_t BmpFrameOffsetNormalised(const AnimDescription& picture, float value, float frame_rate,
                                 float frame_rate_offset);

// The step click of a CMyBmpCtrl at `position`: the position that shows the
// next frame, the first frame after the last. False (nothing to do) when
// the picture has fewer than two frames. Bounded: one frame a click, also
// for strips of more than 100 frames.
bool BmpStepPercent(const AnimDescription& picture, float position, float& next_position);
// The same in a 0..1 value.
bool BmpStepNormalised(const AnimDescription& picture, float value, float& next_value);

// Paints the picture's frame for the offset: knobs and animations, bar
// graphs and, with `sliders`, slider handles. Every source part is cut to
// the picture. With `tinted`, kinds 1 and 3 paint the coverage in colour.
void PaintBmpFrame(platform::Canvas& dc, const CAnimBitmap& picture, int32_t frame_offset, bool sliders,
                   bool tinted = false, platform::COLORREF colour = 0);

// The rotary drag's state: the vote for circular over vertical motion.
struct RotaryStep {
    // True when circular motion won; `amount` is then the turn, else dy.
    bool circular = false;
    float amount = 0.0f;
};
// One motion of a rotary drag in a W x H control from (x0, y0) to (x, y);
// `keep` and `gain` are the vote's weights (0.75/0.25 or 0.9/0.1). False
// (nothing changes) for a control without area.
bool BmpRotaryStep(int width, int height, int x0, int y0, int x, int y, float& vote, float keep, float gain,
                   RotaryStep& step);

// The tint of hue, saturation and brightness (0..1), gamma 1/2.2.
platform::COLORREF BmpTintColour(float hue, float saturation, float brightness);

}  // namespace kv
