#pragma once
// The test skin that make_test_skin writes at build time (the folder is
// KV_TEST_SKIN_DIR for tests that call kv_use_test_skin): every picture the
// panel widgets ask for, as 24-bit BMP film strips whose frame i is filled
// with TestSkinFrameColour(i) (a slider's handle rectangle inside its one
// frame takes colour 1), each with its description file; and a global.txt
// with every font category.
//
// Layout: <dir>/default/ holds the skin "default" (pictures, descriptions,
// global.txt); <dir>/ itself holds the same pictures and descriptions for
// the skin "global", whose pictures lie in the skins folder.
#include <array>
#include <cstdint>
#include <string_view>

namespace kv::test {

// A COLORREF (red in the low byte): distinct for every frame 0..255 (the
// red channel alone is, 53 being odd), bright enough to tell apart on a
// reference picture.
constexpr uint32_t TestSkinFrameColour(int frame) {
    const uint32_t red = (static_cast<uint32_t>(frame) * 53u) & 0xFFu;
    const uint32_t green = (static_cast<uint32_t>(frame) * 101u + 40u) & 0xFFu;
    const uint32_t blue = (static_cast<uint32_t>(frame) * 29u + 200u) & 0xFFu;
    return red | (green << 8) | (blue << 16);
}

struct TestSkinPicture {
    std::string_view name;
    std::string_view type;      // the description's type ("" none)
    int frame_width;
    int frame_height;
    int frames;
    char response;              // the description's mouse_response letter
    int handle[4];              // slider: handle_rect; else zeros
    int range[2];               // slider: handle_range; bar graph: segment
    int segment_count;          // bar graph; else 0
};

// Knobs: "knob_sm" drags vertically, "knob_med" turns (rotary); "step4"
// steps a frame per click; buttons, LEDs and arrows click.
inline constexpr std::array<TestSkinPicture, 14> kTestSkinPictures{{
    {"background", "", 64, 64, 1, 't', {0, 0, 0, 0}, {0, 0}, 0},
    {"knob_sm", "knob", 20, 20, 100, 't', {0, 0, 0, 0}, {0, 0}, 0},
    {"knob_med", "knob", 32, 32, 100, 'r', {0, 0, 0, 0}, {0, 0}, 0},
    {"button_sm", "animated", 16, 16, 2, 'c', {0, 0, 0, 0}, {0, 0}, 0},
    {"button", "animated", 12, 12, 2, 'c', {0, 0, 0, 0}, {0, 0}, 0},
    {"led", "animated", 10, 10, 2, 'c', {0, 0, 0, 0}, {0, 0}, 0},
    {"vslider_med", "slider", 20, 60, 1, 't', {0, 0, 20, 10}, {0, 50}, 0},
    {"hslider_med", "slider", 60, 20, 1, 'h', {0, 0, 10, 20}, {0, 50}, 0},
    {"bar_graph1", "bargraph", 10, 60, 2, 't', {0, 0, 0, 0}, {0, 10}, 5},
    {"arrow_left", "animated", 12, 12, 2, 'c', {0, 0, 0, 0}, {0, 0}, 0},
    {"arrow_right", "animated", 12, 12, 2, 'c', {0, 0, 0, 0}, {0, 0}, 0},
    {"drop_down", "animated", 12, 12, 2, 'c', {0, 0, 0, 0}, {0, 0}, 0},
    {"step4", "animated", 16, 16, 4, 's', {0, 0, 0, 0}, {0, 0}, 0},
    {"switch_rotary", "knob", 24, 24, 36, 'r', {0, 0, 0, 0}, {0, 0}, 0},
}};

// The font categories of global.txt: every category the panel asks for.
struct TestSkinFont {
    std::string_view category;
    std::string_view face;
    int size;
    uint32_t colour;  // COLORREF
};

inline constexpr std::array<TestSkinFont, 9> kTestSkinFonts{{
    {"control_label", "DejaVu Sans", 12, 0x7070FF},
    {"control_edit", "DejaVu Sans", 11, 0x000000},
    {"panel_group", "DejaVu Sans", 12, 0xFFFFFF},
    {"tabbox", "DejaVu Sans", 11, 0x00FFFF},
    {"plug", "DejaVu Sans", 10, 0x00FF00},
    {"module_title", "DejaVu Sans", 12, 0xFFFF00},
    {"selector_text", "DejaVu Sans", 12, 0x00C0FF},
    {"switch_label", "DejaVu Sans", 10, 0xC0C0C0},
    {"tty", "DejaVu Sans Mono", 12, 0x00FF00},
}};

}  // namespace kv::test
