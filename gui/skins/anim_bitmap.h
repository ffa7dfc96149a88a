#pragma once
// A skin picture as skins hand it out: a CSkinBitmap plus the film-strip
// geometry and mouse behaviour its author chose in the description file
// beside it (knob_sm.bmp is described by knob_sm.txt). Shared by the skin's
// picture cache and every control that shows it (std::shared_ptr: the last
// holder frees it).
//
// A film strip stacks its frames from the top: frame i occupies the rows
// i x frame height .. (i + 1) x frame height - 1, frame width wide. The
// fields are read as stored; whoever draws a frame or handle cuts it to the
// picture (DrawPart does).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gui/skins/skin_bitmap.h"

namespace kv {

// anim_kind
inline constexpr int32_t ANIM_SLIDER = 0;
inline constexpr int32_t ANIM_KNOB = 1;  // also "animated"
inline constexpr int32_t ANIM_BUTTON = 2;
inline constexpr int32_t ANIM_BARGRAPH = 3;

// mouse_response: as slider orientation, background tiling and control
// mouse behaviour.
inline constexpr int32_t MR_VERTICAL = 0;    // "t": vertical, tiled
inline constexpr int32_t MR_HORIZONTAL = 1;  // "f", "h": horizontal, drawn once
inline constexpr int32_t MR_CLICK = 2;       // "c"
inline constexpr int32_t MR_ROTARY = 3;      // "r"
inline constexpr int32_t MR_STEP = 4;        // "s"

// What a description file sets; a field it does not set keeps its value.
struct AnimDescription {
    int32_t m_segment_count = 5;
    int32_t m_response = MR_VERTICAL;
    int32_t m_handle_end = 50;
    int32_t m_handle_start = 0;
    int32_t m_handle_rect[4] = {0, 0, 10, 10};  // left, top, right, bottom
    int32_t m_frame_width = 10;
    int32_t m_frame_height = 10;
    int32_t m_last_frame = -1;
    int32_t m_kind = ANIM_KNOB;
    // Read from the file: whether frame_size was given, and the
    // transparent pixel (x -1 when none).
    bool m_frame_size_given = false;
    int32_t m_transparent_x = -1;
    int32_t m_transparent_y = -1;
};

// Applies the lines of a description file to `d`.
void ParseAnimDescription(std::string_view text, AnimDescription& d);

class CAnimBitmap : public CSkinBitmap, public AnimDescription {
public:
    CAnimBitmap(std::string name, int load_mode) : CSkinBitmap(std::move(name), load_mode) {}

    // Reads the description file beside the picture (the path less its last
    // three characters, then "txt"; none keeps the fields), then loads the
    // picture: with its transparency when the load mode is 2, a mask file
    // exists or a transparent pixel was given, else plain. On success the
    // frame size becomes the whole picture unless frame_size was given, and
    // the last frame is the picture height / frame height - 1 (a frame
    // height of 0 or less, or a frame taller than the picture, makes one
    // frame). True when the picture could not be loaded (the geometry is
    // then left as it is).
    bool LoadDescription(const std::string& path);

    // A picture compiled into the program: width x height colours
    // 0x00RRGGBB, rows from the top; with transparent_corner the colour of
    // its top-left pixel is transparent everywhere. One frame of the whole
    // picture.
    static std::shared_ptr<CAnimBitmap> FromPixels(std::string name, int width, int height, const uint32_t* rgb,
                                                   bool transparent_corner);

    // (handle start, handle end).
    std::pair<int32_t, int32_t> GetHandleRange() const { return {m_handle_start, m_handle_end}; }

    // Sets the frame geometry for the loaded picture (step 5 of loading).
    void FitFrames();
};

}  // namespace kv
