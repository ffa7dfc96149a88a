#include "platform/x11/dialog_font.h"

namespace kv::platform {

const Font& DialogFont() {
    static const Font font("MS Sans Serif", 11);
    return font;
}

}  // namespace kv::platform
