#pragma once
// A picture of a moving display's still parts (background, axes, grid,
// scale labels), kept between repaints: while nothing they depend on has
// changed, a repaint copies the picture and draws only what moves over it,
// instead of drawing every line and label again.
//
// What the still parts depend on is the Key: the size, the background the
// window filled, the target's pixel format, the skin font and one value of
// the display's own (a flag, a scale, a sample rate). A key that differs
// from the kept one makes the picture again.
//
// GUI thread.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/canvas/colour.h"

namespace kv {

namespace platform {
class Canvas;
class Picture;
}

class DisplayBackdrop {
public:
    struct Key {
        int width = 0;
        int height = 0;
        platform::COLORREF background = 0;
        bool opaque_format = false;
        std::string face;
        int font_size = 0;
        platform::COLORREF font_colour = 0;
        int64_t own = 0;
        bool operator==(const Key&) const = default;
    };

    DisplayBackdrop();
    ~DisplayBackdrop();
    DisplayBackdrop(const DisplayBackdrop&) = delete;
    DisplayBackdrop& operator=(const DisplayBackdrop&) = delete;

    // The canvas to draw the still parts into when the kept picture was
    // not made for `key`: a new picture of the key's size and format,
    // filled with its background. Null when the kept picture still holds
    // (nothing to draw), or when no picture of that size can be made.
    platform::Canvas* Begin(const Key& key);
    // Copies the kept picture to `dc` at logical (0, 0), with the record
    // of its texts. False (nothing copied) without a picture.
    bool CopyTo(platform::Canvas& dc) const;
    // Forgets the picture: the next Begin makes it again.
    void Forget();

private:
    Key m_key;
    // Declared in this order so that the canvas, which draws into the
    // picture, is destroyed first.
    std::unique_ptr<platform::Picture> m_picture;
    std::unique_ptr<platform::Canvas> m_canvas;
};

}  // namespace kv
