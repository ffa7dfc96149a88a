/*
 * Computes, from a value range and a font size, the angle at which a knob shows each value and the
 * anchor of that value's label. It first settles columns, pitch and radius, then the angles, and
 * last the anchors built from them; the two frame functions restate the finished angles as
 * fractions of a turn.
 */
#include "gui/controls/rotary_switch_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv {

namespace {

constexpr double kKnobReach = 35.0;

}  // namespace

double RotarySwitchLayout::FrameRateOffset() const { return first_angle / (2.0 * std::numbers::pi); }

// There is one step fewer than positions, so a single value gives a rate of 0.
double RotarySwitchLayout::FrameRate() const { return step * (positions - 1) / (2.0 * std::numbers::pi); }

RotarySwitchLayout ComputeRotarySwitchLayout(int minimum, int maximum, double font_pitch) {
    RotarySwitchLayout l;
    // A list's range is at most 16 bits wide; more would only be labels
    // nobody can read.
    l.positions = std::clamp(maximum - minimum + 1, 1, 65536);
    const int n = l.positions;
    double p = font_pitch;
    double r = kKnobReach;
    int f = n;
    double h = p * (n - 1) / 2.0;
    // Ten values at pitch 12 need a half height of 54, above 35, so they split into columns of
    // five with half height 24. Splitting needs at least two values, so f stays above 0.
    if (h > kKnobReach) {
        l.two_columns = true;
        f = n / 2;
        h = p * (f - 1) / 2.0;
        if (h > kKnobReach - p) r = h + p / 2.0;
    }
    // Spreads labels out when there is room: five values at pitch 12 get pitch 14 and half height
    // 28.
    if (2.0 * r / f > p) {
        p = 2.0 * r / f;
        h = p * (f - 1) / 2.0;
    }
    double a0 = 0.0;
    double s = 0.0;
    if (l.two_columns) {
        // An odd count leaves one value between the columns, straight down at a quarter turn.
        s = std::numbers::pi / (n == 2 * f ? f : f + 1);
        a0 = -s * (f - 1) / 2.0;
    } else if (f > 1) {
        const double half_turn = std::asin(std::min(h / r, 1.0));
        a0 = -half_turn;
        s = 2.0 * half_turn / (f - 1);
    }
    l.per_column = f;
    l.pitch = p;
    l.radius = r;
    l.half_height = h;
    l.first_angle = a0;
    l.step = s;

    l.anchors.resize(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t) {
        double m = r;
        if (t < f)
            m = p * (t - (f - 1) / 2.0);
        else if (t > n - f - 1.5)
            m = p * (n - t - 1 - (f - 1) / 2.0);
        double x = std::fabs(m) >= r ? 0.0 : std::sqrt(r * r - m * m);
        if (l.two_columns && t > (n - 1) / 2.0) x = -x;
        l.anchors[static_cast<size_t>(t)] = {x, m, a0 + t * s};
    }
    return l;
}

}  // namespace kv
