#pragma once
// Where a rotary switch puts its knob turn and the labels around the knob:
// the list's value range laid out in one column right of the knob, or in
// two columns (right, then left) when one would be taller than the knob's
// reach. Pure geometry, in pixels and radians; y grows downwards, angles
// from the +x axis towards +y.
//
// A label sits at its item's value - min, where the knob shows that value
// (so lists whose values skip numbers keep their labels at the right
// angle).
#include <vector>

namespace kv {

struct RotarySwitchLayout {
    int positions = 1;        // max - min + 1
    int per_column = 1;       // positions in the right-hand column
    bool two_columns = false;
    double pitch = 0.0;       // between neighbouring labels
    double radius = 35.0;     // of the leader lines' outer ends
    double half_height = 0.0; // of a column
    double first_angle = 0.0; // the knob at the minimum
    double step = 0.0;        // per value

    struct Anchor {
        double x = 0.0;  // X: left or right of the knob's centre
        double y = 0.0;  // M: above (negative) or below the centre
        double angle = 0.0;
    };
    // One per position 0 .. positions - 1.
    std::vector<Anchor> anchors;

    // The knob picture's frame offset and rate (fractions of a full turn)
    // that make it turn from the first angle over the whole range.
    double FrameRateOffset() const;
    double FrameRate() const;
};

// minimum, maximum: the list's value range (maximum below minimum counts
// as one value); font_pitch: the label font's size.
RotarySwitchLayout ComputeRotarySwitchLayout(int minimum, int maximum, double font_pitch);

}  // namespace kv
