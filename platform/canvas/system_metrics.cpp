#include "platform/canvas/system_metrics.h"

#include <array>
#include <cstddef>

namespace kv::platform {

namespace {

// A light grey scheme with black caption text (index 9): the panel view's
// window background is that colour.
constexpr std::array<COLORREF, kSystemColourCount> kSystemColours = {
    Rgb(200, 200, 200),  // COLOR_SCROLLBAR
    Rgb(58, 110, 165),   // COLOR_BACKGROUND
    Rgb(153, 180, 209),  // COLOR_ACTIVECAPTION
    Rgb(191, 205, 219),  // COLOR_INACTIVECAPTION
    Rgb(240, 240, 240),  // COLOR_MENU
    Rgb(255, 255, 255),  // COLOR_WINDOW
    Rgb(100, 100, 100),  // COLOR_WINDOWFRAME
    Rgb(0, 0, 0),        // COLOR_MENUTEXT
    Rgb(0, 0, 0),        // COLOR_WINDOWTEXT
    Rgb(0, 0, 0),        // COLOR_CAPTIONTEXT
    Rgb(180, 180, 180),  // COLOR_ACTIVEBORDER
    Rgb(244, 247, 252),  // COLOR_INACTIVEBORDER
    Rgb(171, 171, 171),  // COLOR_APPWORKSPACE
    Rgb(0, 120, 215),    // COLOR_HIGHLIGHT
    Rgb(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    Rgb(240, 240, 240),  // COLOR_BTNFACE
    Rgb(160, 160, 160),  // COLOR_BTNSHADOW
    Rgb(109, 109, 109),  // COLOR_GRAYTEXT
    Rgb(0, 0, 0),        // COLOR_BTNTEXT
    Rgb(67, 78, 84),     // COLOR_INACTIVECAPTIONTEXT
    Rgb(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    Rgb(105, 105, 105),  // COLOR_3DDKSHADOW
    Rgb(227, 227, 227),  // COLOR_3DLIGHT
    Rgb(0, 0, 0),        // COLOR_INFOTEXT
    Rgb(255, 255, 225),  // COLOR_INFOBK
};

struct Metric {
    int index;
    int value;
};

constexpr Metric kMetrics[] = {
    {SM_CXSCREEN, 1024}, {SM_CYSCREEN, 768}, {SM_CXVSCROLL, 17}, {SM_CYHSCROLL, 17}, {SM_CYCAPTION, 23},
    {SM_CXBORDER, 1},    {SM_CYBORDER, 1},   {SM_CXDLGFRAME, 3}, {SM_CYDLGFRAME, 3}, {SM_CYVTHUMB, 17},
    {SM_CXHTHUMB, 17},   {SM_CXICON, 32},    {SM_CYICON, 32},    {SM_CYMENU, 20},    {SM_CYVSCROLL, 17},
    {SM_CXHSCROLL, 17},  {SM_CXEDGE, 2},     {SM_CYEDGE, 2},     {SM_CXSMICON, 16},  {SM_CYSMICON, 16},
};

int g_display_depth = 0;

}  // namespace

COLORREF GetSysColor(int index) {
    if (index < 0 || index >= kSystemColourCount) return 0;
    return kSystemColours[static_cast<size_t>(index)];
}

int GetSystemMetrics(int index) {
    for (const Metric& m : kMetrics) {
        if (m.index == index) return m.value;
    }
    return 0;
}

int DisplayDepth() { return g_display_depth > 0 ? g_display_depth : 32; }

void SetDisplayDepthForTests(int bits) { g_display_depth = bits > 0 ? bits : 0; }

}  // namespace kv::platform
