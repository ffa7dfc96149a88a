#pragma once
// One skin picture as a panel draws it. A picture has one of three forms,
// chosen when it is loaded:
// - image form: an opaque colour image (a picture loaded without
//   transparency, or rebuilt from stored words without it);
// - pixel form: 32-bit pixel words, colour premultiplied and an 8-bit
//   transparency (a picture loaded with a mask file or a transparent
//   pixel, or stored with its transparency);
// - tint-coverage form: one byte per pixel saying how much of a tint colour
//   covers it (load mode 2).
// Displays are taken as true colour: there is no palette form.
//
// The pixel word (also the stored form): colour in bits 8..31 (red 8..15,
// green 16..23, blue 24..31), each channel already multiplied by
// (256 - t) / 256, and the transparency t in bits 0..7 (0 opaque, 255 fully
// transparent).
//
// Drawing writes into the canvas's picture inside its clip region, clips
// every request to the picture, and allocates nothing.
//
// Threads: loaded once (under the skin list's lock), then drawn on the GUI
// thread; a loaded picture is not changed again.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas/colour.h"

namespace kv {

namespace platform {
class Canvas;
}
struct BmpImage;

class CSkinBitmap {
public:
    enum class Form { Empty, Image, Pixels, Coverage };

    // An empty picture (0 x 0); load mode 0 is the ordinary picture, 2 the
    // tint-coverage one.
    CSkinBitmap(std::string name, int load_mode);
    virtual ~CSkinBitmap() = default;
    CSkinBitmap(const CSkinBitmap&) = delete;
    CSkinBitmap& operator=(const CSkinBitmap&) = delete;

    // The picture file must exist: it is read as an opaque image. True when
    // it failed; a file that is there but cannot be read is reported in a
    // box titled "Error" first.
    bool LoadPlain(const std::string& path);
    // Loads the picture with its transparency: from the mask file (the path
    // up to its last "." followed by "_mask.bmp"; the red channel of each of
    // its pixels is the transparency, pixels outside a smaller mask are
    // opaque), else from the colour of pixel (x, y) when x >= 0, else none.
    // Load mode 2 keeps the coverage (r + g + b) / 3 instead. True when it
    // failed, as LoadPlain.
    bool LoadWithMask(const std::string& path, int x, int y);

    // Builds the forms from pixels in memory.
    void SetImage(int width, int height, std::vector<uint32_t> rgb);     // 0x00RRGGBB, opaque
    void SetPixelWords(int width, int height, std::vector<uint32_t> words);
    void SetCoverage(int width, int height, std::vector<uint8_t> coverage);
    // Pixel form into image form: each stored colour, opaque.
    void BuildFromPixels();

    // Draws the w x h part starting at (sx, sy) of the picture at logical
    // (x, y), transparent where the picture is. The part is cut to the
    // picture and the canvas's clip region. An empty picture draws nothing
    // and says "ERROR: trying to draw non initialised bmp" once.
    void DrawPart(platform::Canvas& dc, int x, int y, int w, int h, int sx, int sy) const;
    // The same for the tint-coverage form: coverage u paints
    // (u x colour + (256 - u) x destination) / 256, 255 the colour itself;
    // other forms draw as DrawPart.
    void DrawPartTinted(platform::Canvas& dc, int x, int y, int w, int h, int sx, int sy,
                        platform::COLORREF colour) const;
    // Copies the part opaque: the image, the pixel form's colours as stored,
    // the coverage as grey (panel backgrounds).
    void CopyPart(platform::Canvas& dc, int x, int y, int w, int h, int sx, int sy) const;

    const std::string& Name() const { return m_name; }
    int LoadMode() const { return m_load_mode; }
    Form GetForm() const { return m_form; }
    bool IsEmpty() const { return m_form == Form::Empty; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The pixel words (pixel form), the opaque colours (image form) or the
    // coverage bytes (tint-coverage form), rows from the top.
    const std::vector<uint32_t>& PixelWords() const { return m_pixels; }
    const std::vector<uint32_t>& ImageColours() const { return m_image; }
    const std::vector<uint8_t>& Coverage() const { return m_coverage; }

private:
    void Release();
    // Reads a picture file; true when it failed (reported when it is there
    // but unreadable).
    bool ReadPicture(const std::string& path, BmpImage& image);
    template <class Fn>
    void ForEachSpan(platform::Canvas& dc, int x, int y, int w, int h, int sx, int sy, Fn fn) const;

    std::string m_name;
    int m_load_mode = 0;
    Form m_form = Form::Empty;
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_image;     // image form: 0xFFRRGGBB
    std::vector<uint32_t> m_pixels;    // pixel form
    std::vector<uint32_t> m_draw;      // pixel form ready to blend: t, red, green, blue
    std::vector<uint8_t> m_coverage;   // tint-coverage form
    mutable std::atomic<bool> m_told_empty{false};
};

// The pixel word of a colour 0x00RRGGBB with transparency t.
constexpr uint32_t SkinPixelWord(uint32_t rgb, uint32_t t) {
    const uint32_t r = ((rgb >> 16) & 0xFF) * (256 - t) / 256;
    const uint32_t g = ((rgb >> 8) & 0xFF) * (256 - t) / 256;
    const uint32_t b = (rgb & 0xFF) * (256 - t) / 256;
    return r << 8 | g << 16 | b << 24 | t;
}

}  // namespace kv
