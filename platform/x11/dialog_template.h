#pragma once
// A dialog as plain data: caption, size and controls, positions and sizes in
// dialog units of the dialog font (a typical character of 6 x 13 pixels is
// 4 x 8 units). DialogWindow builds a window from it.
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

// Dialog units to pixels: x * 6 / 4 and y * 13 / 8, truncated.
inline int DialogUnitsToPixelsX(int du) { return du * 6 / 4; }
inline int DialogUnitsToPixelsY(int du) { return du * 13 / 8; }
inline Rect DialogUnitsToPixels(const Rect& du) {
    return {DialogUnitsToPixelsX(du.left), DialogUnitsToPixelsY(du.top), DialogUnitsToPixelsX(du.right),
            DialogUnitsToPixelsY(du.bottom)};
}

}  // namespace kv::platform
