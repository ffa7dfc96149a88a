#pragma once
// Colours of the drawing layer. A COLORREF holds red in bits 0..7, green in
// 8..15 and blue in 16..23 (the top byte is 0), the order in which documents
// and skins store colours. Pictures and canvases hold cairo's pixel word
// instead: alpha in bits 24..31, then red, green, blue, premultiplied.
#include <cstdint>

namespace kv::platform {

using COLORREF = uint32_t;

constexpr COLORREF Rgb(int r, int g, int b) {
    return (static_cast<uint32_t>(r) & 0xFF) | ((static_cast<uint32_t>(g) & 0xFF) << 8) |
           ((static_cast<uint32_t>(b) & 0xFF) << 16);
}
constexpr int RedOf(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

// The opaque pixel word of a colour.
constexpr uint32_t PixelFromColour(COLORREF c) {
    return 0xFF000000u | (static_cast<uint32_t>(RedOf(c)) << 16) | (static_cast<uint32_t>(GreenOf(c)) << 8) |
           static_cast<uint32_t>(BlueOf(c));
}
// The colour channels of a pixel word, as stored (still premultiplied).
constexpr COLORREF ColourFromPixel(uint32_t p) {
    return Rgb(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF));
}

}  // namespace kv::platform
