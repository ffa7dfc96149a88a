// The files of skin folders, chosen by the first byte (mod 3):
//   0  a .bmp picture: decoded by our reader, then drawn as a picture with
//      transparency (its own blue channel) in parts whose places come from
//      its own pixels, into a small canvas;
//   1  a film-strip description: read onto a small picture, whose last
//      frame and handle rectangle are then drawn (frame sizes of 0 or less,
//      rectangles beyond the picture);
//   2  a global.txt: its font categories read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gui/skins/anim_bitmap.h"
#include "gui/skins/bmp_reader.h"
#include "gui/skins/skin_bitmap.h"
#include "gui/skins/skin_font_info.h"
#include "platform/canvas/canvas.h"

namespace {

int Clamp(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void Bmp(std::span<const uint8_t> bytes) {
    kv::BmpImage image;
    std::string error;
    if (!kv::DecodeBmp(bytes, image, error)) return;
    if (image.pixels.size() != static_cast<size_t>(image.width) * image.height) __builtin_trap();
    std::vector<uint32_t> words(image.pixels.size());
    for (size_t i = 0; i < words.size(); ++i) words[i] = kv::SkinPixelWord(image.pixels[i], image.pixels[i] & 0xFF);
    kv::CSkinBitmap picture("fuzz", 0);
    picture.SetPixelWords(image.width, image.height, std::move(words));
    kv::platform::Canvas dc(48, 40);
    const uint32_t a = image.pixels.front();
    const uint32_t b = image.pixels.back();
    const int x = static_cast<int8_t>(a), y = static_cast<int8_t>(a >> 8), sx = static_cast<int8_t>(b);
    const int sy = static_cast<int8_t>(b >> 8), w = static_cast<int>(a >> 16 & 0xFF), h = static_cast<int>(b >> 16 & 0xFF);
    picture.DrawPart(dc, x, y, w, h, sx, sy);
    picture.CopyPart(dc, -x, -y, w, h, -sx, sy);
    picture.BuildFromPixels();
    picture.DrawPart(dc, 0, 0, image.width, image.height, sx, -sy);
}

void Description(std::string_view text) {
    kv::AnimDescription d;
    kv::ParseAnimDescription(text, d);
    // A picture of 7 x 13 made as a loaded one would be, then described.
    std::vector<uint32_t> rgb(7 * 13);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint32_t>(i * 0x010203);
    auto picture = kv::CAnimBitmap::FromPixels("fuzz", 7, 13, rgb.data(), true);
    static_cast<kv::AnimDescription&>(*picture) = d;
    picture->FitFrames();
    kv::platform::Canvas dc(32, 32);
    const int64_t fh = picture->m_frame_height;
    const int64_t frame = std::max<int64_t>(picture->m_last_frame, 0);
    picture->DrawPart(dc, 0, 0, picture->m_frame_width, picture->m_frame_height, 0, Clamp(frame * fh));
    const int32_t* r = picture->m_handle_rect;
    picture->DrawPart(dc, r[0], r[1], Clamp(int64_t{r[2]} - r[0]), Clamp(int64_t{r[3]} - r[1]), r[0],
                      Clamp(int64_t{r[1]} + picture->m_handle_start));
    picture->DrawPartTinted(dc, picture->m_handle_start, picture->m_handle_end, picture->m_segment_count,
                            picture->m_segment_count, picture->m_response, picture->m_kind, 0x123456);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    switch (data[0] % 3) {
        case 0: Bmp(rest); break;
        case 1: Description(text); break;
        default: {
            static const std::vector<std::string> families = {"DejaVu Sans", "DejaVu Serif", "Arial"};
            volatile size_t keep = kv::ReadGlobalTxt(text, families).size();
            (void)keep;
            break;
        }
    }
    return 0;
}
