#pragma once
// A dialog as plain data: caption, size and controls, positions and sizes in
// dialog units of the dialog font: a quarter of its average character width
// across, an eighth of its height down (a font whose typical character is
// 6 x 13 pixels makes 4 x 8 units of it). DialogWindow builds a window from it.
#include <string>
#include <vector>

#include "platform/x11/win_rect.h"

namespace kv::platform {

// Command ids of the standard buttons.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

struct DialogControl {
    enum class Kind {
        PushButton,
        DefPushButton,  // pressed by Enter
        Edit,           // single line, scrolls sideways
        MultiLineEdit,  // read-only, centred
        UpDown,         // takes the edit box before it as its buddy
        StaticText,
        ScrollBar,      // vertical when taller than wide
        ListBox,
        DropDownList,
    };
    Kind kind = Kind::StaticText;
    int id = -1;
    std::string text;  // stored bytes
    Rect du;           // left, top, right, bottom in dialog units
};

struct DialogTemplate {
    std::string caption;
    int width_du = 0;
    int height_du = 0;
    std::vector<DialogControl> controls;
};

// Dialog units to pixels with the font's base units (average character
// width and height in pixels): x * base.cx / 4 and y * base.cy / 8, truncated.
inline int DialogUnitsToPixelsX(int du, Size base) { return du * base.cx / 4; }
inline int DialogUnitsToPixelsY(int du, Size base) { return du * base.cy / 8; }
inline Rect DialogUnitsToPixels(const Rect& du, Size base) {
    return {DialogUnitsToPixelsX(du.left, base), DialogUnitsToPixelsY(du.top, base),
            DialogUnitsToPixelsX(du.right, base), DialogUnitsToPixelsY(du.bottom, base)};
}

}  // namespace kv::platform
