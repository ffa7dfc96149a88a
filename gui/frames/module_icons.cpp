/*
 * Draws the two title icons pixel by pixel and hands out pointers to them by id. Both are
 * function-local statics built on the first call, whatever id it asks for, so a caller may keep
 * the pointer but must not delete it.
 */
#include "gui/frames/module_icons.h"

#include <cstdint>

namespace kv {

namespace {

constexpr int kIconSize = 16;

// Premultiplied ARGB words of opaque colours.
constexpr uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

// Three stacked boxes on a panel: a container of modules.
platform::Picture MakeContainerIcon() {
    platform::Picture p(kIconSize, kIconSize);
    for (int y = 1; y < 15; ++y)
        for (int x = 1; x < 15; ++x) {
            const bool edge = x == 1 || x == 14 || y == 1 || y == 14;
            p.SetPixel(x, y, edge ? Opaque(0x303050) : Opaque(0xD8D8E8));
        }
    const int boxes[3][2] = {{3, 3}, {8, 3}, {3, 9}};
    for (const auto& b : boxes)
        for (int y = b[1]; y < b[1] + 4; ++y)
            for (int x = b[0]; x < b[0] + 5; ++x) p.SetPixel(x, y, Opaque(0x4060C0));
    p.Changed();
    return p;
}

// A red ring with a bar: switched off.
platform::Picture MakeDisabledIcon() {
    platform::Picture p(kIconSize, kIconSize);
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) {
            // Doubled coordinates put the centre between pixels 7 and 8: x = 7 gives -1 and x = 8
            // gives 1, so the ring comes out symmetric.
            const int dx = 2 * x - 15;
            const int dy = 2 * y - 15;
            const int d2 = dx * dx + dy * dy;
            const bool ring = d2 <= 15 * 15 && d2 >= 10 * 10;
            // dx - dy equals 2 * (x - y), so the limit of 3 admits x - y of -1, 0 and 1: a
            // diagonal from top left to bottom right.
            const bool bar = dx - dy >= -3 && dx - dy <= 3 && d2 <= 11 * 11;
            if (ring || bar) p.SetPixel(x, y, Opaque(0xD02020));
        }
    p.Changed();
    return p;
}

}  // namespace

const platform::Picture* GetModuleIcon(int id) {
    static const platform::Picture container = MakeContainerIcon();
    static const platform::Picture disabled = MakeDisabledIcon();
    if (id == kContainerIcon) return &container;
    if (id == kDisabledIcon) return &disabled;
    return nullptr;
}

}  // namespace kv
