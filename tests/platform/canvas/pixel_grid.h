#pragma once
// Pictures as text: one character per pixel, so a test states a primitive's
// exact pixels as a small grid.
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/canvas/system_metrics.h"

namespace kv::test {

// Character -> colour; the first entry of a colour names it in a grid.
inline const std::vector<std::pair<char, platform::COLORREF>>& GridLegend() {
    using namespace kv::platform;
    static const std::vector<std::pair<char, COLORREF>> legend = {
        {'.', Rgb(255, 255, 255)}, {'#', Rgb(0, 0, 0)},          {'r', Rgb(255, 0, 0)},
        {'g', Rgb(0, 255, 0)},     {'b', Rgb(0, 0, 255)},        {'c', Rgb(0, 255, 255)},
        {'o', Rgb(128, 96, 64)},   {'f', GetSysColor(COLOR_3DFACE)}, {'s', GetSysColor(COLOR_3DSHADOW)},
        {'d', GetSysColor(COLOR_3DDKSHADOW)}, {'l', GetSysColor(COLOR_3DLIGHT)},
    };
    return legend;
}

inline platform::COLORREF GridColour(char c) {
    for (const auto& [ch, colour] : GridLegend()) {
        if (ch == c) return colour;
    }
    return 0xFFFFFFFF;
}

// The canvas's device pixels as rows of legend characters ('?' for a colour
// the legend lacks), one line per row.
inline std::string GridOf(platform::Canvas& canvas) {
    platform::Picture& p = canvas.Target();
    std::string out;
    for (int y = 0; y < p.Height(); ++y) {
        for (int x = 0; x < p.Width(); ++x) {
            const platform::COLORREF c = platform::ColourFromPixel(p.GetPixel(x, y));
            char ch = '?';
            for (const auto& [gc, colour] : GridLegend()) {
                if (colour == c) {
                    ch = gc;
                    break;
                }
            }
            out.push_back(ch);
        }
        out.push_back('\n');
    }
    return out;
}

inline std::string Rows(std::initializer_list<const char*> rows) {
    std::string out;
    for (const char* r : rows) {
        out += r;
        out.push_back('\n');
    }
    return out;
}

}  // namespace kv::test
