#pragma once
// The stored classes of the document model: the registry that the archives
// reading documents, undo snapshots and paste data create objects from.
#include "document/runtime_class.h"

namespace kv {

// Built once, on first use (thread-safe), by the registration function of
// each document library; unchanged afterwards. A library that adds stored
// classes provides a RegisterXxxClasses(ClassRegistry&) and is called from
// here.
const ClassRegistry& DocumentClasses();

}  // namespace kv
