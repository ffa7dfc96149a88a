/*
 * Translates an X11 keysym to a Windows virtual-key code and the extended flag. Contiguous runs
 * (letters, digits, keypad digits, function keys) are computed by offset, and the rest goes
 * through a switch. The result names a key and not a character, so shifted and unshifted keysyms
 * of one key share a code, and Shift has to be taken from the modifier state.
 */
#include "platform/x11/virtual_key.h"

#include <X11/keysym.h>

namespace kv::platform {

uint32_t VirtualKeyFromKeysym(unsigned long keysym, bool* extended) {
    bool ext = false;
    uint32_t vk = 0;
    // Lower case folds to the upper-case code: XK_b gives 'A' + 1 = 0x42.
    if (keysym >= XK_a && keysym <= XK_z) {
        vk = uint32_t('A' + (keysym - XK_a));
    } else if (keysym >= XK_A && keysym <= XK_Z) {
        // Upper-case letter and digit keysyms equal their ASCII codes, so they pass unchanged.
        vk = uint32_t(keysym);
    } else if (keysym >= XK_0 && keysym <= XK_9) {
        vk = uint32_t(keysym);
    } else if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
        // Keypad digits keep codes of their own, apart from the main row: XK_KP_5 gives 0x65.
        vk = VK_NUMPAD0 + uint32_t(keysym - XK_KP_0);
    } else if (keysym >= XK_F1 && keysym <= XK_F12) {
        // XK_F5 gives 0x70 + 4 = 0x74. Function keys above F12 fall to the switch and yield 0.
        vk = VK_F1 + uint32_t(keysym - XK_F1);
    } else {
        switch (keysym) {
            case XK_BackSpace: vk = VK_BACK; break;
            case XK_Tab:
            // X11 commonly sends this keysym for Shift+Tab.
            case XK_ISO_Left_Tab: vk = VK_TAB; break;
            case XK_Clear: vk = VK_CLEAR; break;
            case XK_Return: vk = VK_RETURN; break;
            // Only the extended flag tells keypad Enter from the main one.
            case XK_KP_Enter: vk = VK_RETURN; ext = true; break;
            case XK_Shift_L:
            // Right Shift is not marked extended, unlike right Ctrl and right Alt below.
            case XK_Shift_R: vk = VK_SHIFT; break;
            case XK_Control_L: vk = VK_CONTROL; break;
            case XK_Control_R: vk = VK_CONTROL; ext = true; break;
            case XK_Alt_L:
            case XK_Meta_L: vk = VK_MENU; break;
            case XK_Alt_R:
            case XK_Meta_R:
            // The AltGr key of many layouts, treated as right Alt.
            case XK_ISO_Level3_Shift: vk = VK_MENU; ext = true; break;
            case XK_Pause: vk = VK_PAUSE; break;
            case XK_Caps_Lock: vk = VK_CAPITAL; break;
            case XK_Escape: vk = VK_ESCAPE; break;
            case XK_space: vk = VK_SPACE; break;
            // The separate cursor block is marked extended; the keypad keys with the same
            // functions, further down, share the codes but leave the flag clear. Code that tells
            // the two apart depends on this.
            case XK_Prior: vk = VK_PRIOR; ext = true; break;
            case XK_Next: vk = VK_NEXT; ext = true; break;
            case XK_End: vk = VK_END; ext = true; break;
            case XK_Home: vk = VK_HOME; ext = true; break;
            case XK_Left: vk = VK_LEFT; ext = true; break;
            case XK_Up: vk = VK_UP; ext = true; break;
            case XK_Right: vk = VK_RIGHT; ext = true; break;
            case XK_Down: vk = VK_DOWN; ext = true; break;
            // Keypad keysyms as sent when Num Lock is off.
            case XK_KP_Prior: vk = VK_PRIOR; break;
            case XK_KP_Next: vk = VK_NEXT; break;
            case XK_KP_End: vk = VK_END; break;
            case XK_KP_Home: vk = VK_HOME; break;
            case XK_KP_Left: vk = VK_LEFT; break;
            case XK_KP_Up: vk = VK_UP; break;
            case XK_KP_Right: vk = VK_RIGHT; break;
            case XK_KP_Down: vk = VK_DOWN; break;
            case XK_KP_Insert: vk = VK_INSERT; break;
            case XK_KP_Delete: vk = VK_DELETE; break;
            case XK_Select: vk = VK_SELECT; break;
            case XK_Print: vk = VK_SNAPSHOT; ext = true; break;
            case XK_Insert: vk = VK_INSERT; ext = true; break;
            case XK_Delete: vk = VK_DELETE; ext = true; break;
            case XK_Help: vk = VK_HELP; break;
            case XK_KP_Multiply: vk = VK_MULTIPLY; break;
            case XK_KP_Add: vk = VK_ADD; break;
            case XK_KP_Separator: vk = VK_SEPARATOR; break;
            case XK_KP_Subtract: vk = VK_SUBTRACT; break;
            case XK_KP_Decimal: vk = VK_DECIMAL; break;
            case XK_KP_Divide: vk = VK_DIVIDE; ext = true; break;
            case XK_Num_Lock: vk = VK_NUMLOCK; ext = true; break;
            case XK_Scroll_Lock: vk = VK_SCROLL; break;
            // From here on, each pair is the plain and shifted character of one key on a US
            // layout. On a layout that places them on different keys, both still give the same
            // code.
            case XK_semicolon:
            case XK_colon: vk = VK_OEM_1; break;
            case XK_equal:
            case XK_plus: vk = VK_OEM_PLUS; break;
            case XK_comma:
            case XK_less: vk = VK_OEM_COMMA; break;
            case XK_minus:
            case XK_underscore: vk = VK_OEM_MINUS; break;
            case XK_period:
            case XK_greater: vk = VK_OEM_PERIOD; break;
            case XK_slash:
            case XK_question: vk = VK_OEM_2; break;
            default: break;
        }
    }
    // Written for unknown keys as well, as false, so the caller's variable is set after each call.
    if (extended) *extended = ext;
    return vk;
}

}  // namespace kv::platform
