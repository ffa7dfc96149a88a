#pragma once
// A key the host passed to the editor (VstKeyCode) as the panel reads keys:
// a Windows virtual key, the character typed, the modifier state and the
// key message's flags.
#include "platform/vst2/vst2.h"
#include "platform/x11/virtual_key.h"

namespace kv::vst2 {

// down: effEditKeyDown (true) or effEditKeyUp. A letter arrives as its
// character: 'a' and 'A' both give VK 'A' with the character as typed;
// keys with a VstVirtualKey give the matching virtual key and, where the
// key types one (Space, Return, Backspace, Tab, Escape, '='), its
// character. Both control bits of the host (MODIFIER_CONTROL and
// MODIFIER_COMMAND) read as Ctrl. A character beyond one byte is dropped.
platform::KeyEvent KeyFromVst(const VstKeyCode& key, bool down);

}  // namespace kv::vst2
