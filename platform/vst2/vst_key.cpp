/*
 * Translates one host key into the panel's key event in two steps: modifier and release flags
 * first, then the key itself. A key with a VstVirtualKey is looked up by position in a constant
 * table; otherwise the plain character is mapped to the key that types it. Nothing is kept between
 * calls.
 */
#include "platform/vst2/vst_key.h"

namespace kv::vst2 {
namespace {

using namespace kv::platform;

// One table entry; character is 0 for a key that types nothing, and extended marks keys whose
// message carries the extended flag.
struct VirtualKeyRow {
    uint32_t vk;
    uint32_t character;
    bool extended;
};

// By VstVirtualKey, from VKEY_BACK (1) to VKEY_EQUALS (57).
constexpr VirtualKeyRow kVirtualKeys[] = {
    {VK_BACK, 0x08, false},    {VK_TAB, 0x09, false},     {VK_CLEAR, 0, false},       {VK_RETURN, 0x0D, false},
    {VK_PAUSE, 0, false},      {VK_ESCAPE, 0x1B, false},  {VK_SPACE, ' ', false},     {VK_NEXT, 0, true},
    {VK_END, 0, true},         {VK_HOME, 0, true},        {VK_LEFT, 0, true},         {VK_UP, 0, true},
    {VK_RIGHT, 0, true},       {VK_DOWN, 0, true},        {VK_PRIOR, 0, true},        {VK_NEXT, 0, true},
    {VK_SELECT, 0, false},     {VK_PRINT, 0, false},      {VK_RETURN, 0x0D, true},    {VK_SNAPSHOT, 0, true},
    {VK_INSERT, 0, true},      {VK_DELETE, 0, true},      {VK_HELP, 0, false},        {VK_NUMPAD0 + 0, '0', false},
    {VK_NUMPAD0 + 1, '1', false}, {VK_NUMPAD0 + 2, '2', false}, {VK_NUMPAD0 + 3, '3', false},
    {VK_NUMPAD0 + 4, '4', false}, {VK_NUMPAD0 + 5, '5', false}, {VK_NUMPAD0 + 6, '6', false},
    {VK_NUMPAD0 + 7, '7', false}, {VK_NUMPAD0 + 8, '8', false}, {VK_NUMPAD0 + 9, '9', false},
    {VK_MULTIPLY, '*', false}, {VK_ADD, '+', false},      {VK_SEPARATOR, 0, false},   {VK_SUBTRACT, '-', false},
    {VK_DECIMAL, '.', false},  {VK_DIVIDE, '/', true},    {VK_F1 + 0, 0, false},      {VK_F1 + 1, 0, false},
    {VK_F1 + 2, 0, false},     {VK_F1 + 3, 0, false},     {VK_F1 + 4, 0, false},      {VK_F1 + 5, 0, false},
    {VK_F1 + 6, 0, false},     {VK_F1 + 7, 0, false},     {VK_F1 + 8, 0, false},      {VK_F1 + 9, 0, false},
    {VK_F1 + 10, 0, false},    {VK_F1 + 11, 0, false},    {VK_NUMLOCK, 0, true},      {VK_SCROLL, 0, false},
    {VK_SHIFT, 0, false},      {VK_CONTROL, 0, false},    {VK_MENU, 0, false},        {VK_OEM_PLUS, '=', false},
};
// The row is found by position, so a missing or extra row would shift the keys after it. The count
// catches that, but not two rows swapped.
static_assert(sizeof kVirtualKeys / sizeof kVirtualKeys[0] == VKEY_EQUALS);

// Both characters of a key give the same virtual key, paired as on a US keyboard: ';' and ':' give
// VK_OEM_1. A character without an entry, such as '%', gives 0, and the caller still passes the
// character on.
uint32_t VirtualKeyOfCharacter(int32_t c) {
    if (c >= 'a' && c <= 'z') return uint32_t(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return uint32_t(c);
    switch (c) {
        case ' ': return VK_SPACE;
        case '\r':
        case '\n': return VK_RETURN;
        case '\t': return VK_TAB;
        case 0x08: return VK_BACK;
        case 0x1B: return VK_ESCAPE;
        case ';': case ':': return VK_OEM_1;
        case '=': case '+': return VK_OEM_PLUS;
        case ',': case '<': return VK_OEM_COMMA;
        case '-': case '_': return VK_OEM_MINUS;
        case '.': case '>': return VK_OEM_PERIOD;
        case '/': case '?': return VK_OEM_2;
        default: return 0;
    }
}

}  // namespace

platform::KeyEvent KeyFromVst(const VstKeyCode& key, bool down) {
    KeyEvent out;
    out.down = down;
    if (key.modifier & MODIFIER_SHIFT) out.modifiers |= MK_SHIFT;
    if (key.modifier & (MODIFIER_CONTROL | MODIFIER_COMMAND)) out.modifiers |= MK_CONTROL;
    if (key.modifier & MODIFIER_ALTERNATE) {
        out.modifiers |= MK_ALT;
        out.flags |= kKeyFlagAlt;
    }
    if (!down) out.flags |= kKeyFlagRelease;
    // The virtual key wins over the character field. For example, virt 19 reads row 18, the
    // extended Return, while virt 4 reads row 3, the main Return with the same vk.
    if (key.virt >= VKEY_BACK && key.virt <= VKEY_EQUALS) {
        const VirtualKeyRow& row = kVirtualKeys[key.virt - VKEY_BACK];
        out.vk = row.vk;
        out.character = row.character;
        if (row.extended) out.flags |= kKeyFlagExtended;
        return out;
    }
    // With neither a known virtual key nor a one-byte character, vk and character keep their
    // KeyEvent defaults, but the modifiers and flags set above are still returned.
    if (key.character > 0 && key.character < 256) {
        out.vk = VirtualKeyOfCharacter(key.character);
        out.character = uint32_t(key.character);
    }
    return out;
}

}  // namespace kv::vst2
