#pragma once
// The small icons of module titles, drawn here rather than loaded: 133
// marks a container module, 139 a disabled one. Each is a 16 x 16
// picture with alpha, made once per library copy.
//
// GUI thread.
#include "platform/canvas/picture.h"

namespace kv {

inline constexpr int kContainerIcon = 133;
inline constexpr int kDisabledIcon = 139;

// The icon of that id; null for any other id.
const platform::Picture* GetModuleIcon(int id);

}  // namespace kv
