#pragma once
// Keys as the panel code reads them: Windows virtual-key codes, the key
// message's flag word and the state of Shift, Ctrl and Alt, whatever
// delivered the key (an X11 key event in our window, or a key the host
// passed through effEditKeyDown/Up).
#include <cstdint>

namespace kv::platform {

// Windows virtual-key codes. Letters and digits are their upper-case ASCII
// codes ('A' = 0x41, '0' = 0x30).
enum VirtualKey : uint32_t {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_CLEAR = 0x0C,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,  // Alt
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,  // Page Up
    VK_NEXT = 0x22,   // Page Down
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SELECT = 0x29,
    VK_PRINT = 0x2A,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_HELP = 0x2F,
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F12 = 0x7B,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_OEM_1 = 0xBA,  // ;:
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,  // /?
};

// The flag word of a key message (the high half of its lParam).
enum KeyFlag : uint32_t {
    kKeyFlagExtended = 0x0100,  // cursor block and keypad Enter/Divide
    kKeyFlagAlt = 0x2000,       // Alt was down
    kKeyFlagRepeat = 0x4000,    // the key was down before: an autorepeat
    kKeyFlagRelease = 0x8000,   // key up
};

// Modifier state bits (also the mouse messages' key-state word).
enum ModifierBit : uint32_t {
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
    MK_ALT = 0x0100,  // ours: Windows keeps Alt out of this word
};

struct KeyEvent {
    uint32_t vk = 0;         // VirtualKey; 0 for a key known only by its character
    uint32_t character = 0;  // the character typed (Windows-1252 byte), 0 for none
    uint32_t flags = 0;      // KeyFlag bits
    uint32_t modifiers = 0;  // MK_SHIFT, MK_CONTROL, MK_ALT
    int repeat = 1;          // repeat count of the message
    bool down = true;

    bool Shift() const { return (modifiers & MK_SHIFT) != 0; }
    bool Ctrl() const { return (modifiers & MK_CONTROL) != 0; }
    bool Alt() const { return (modifiers & MK_ALT) != 0; }
};

// The virtual key of an X11 keysym (0 for keys the panel has no code for).
// extended: set for the keys Windows marks extended (cursor block, Insert,
// Delete, Home, End, Page Up/Down, keypad Divide and Enter).
uint32_t VirtualKeyFromKeysym(unsigned long keysym, bool* extended = nullptr);

}  // namespace kv::platform
