#pragma once
// The stored classes of the document model: the registry that the archives
// reading documents, undo snapshots and paste data create objects from.
#include <string>
#include <string_view>

#include "document/runtime_class.h"

namespace kv {

// Built once, on first use (thread-safe), by the registration function of
// each document library; unchanged afterwards. A library that adds stored
// classes provides a RegisterXxxClasses(ClassRegistry&) and is called from
// here.
const ClassRegistry& DocumentClasses();

// What a refusal names for a stored class that the reading registry lacks:
// for a class of the document format whose objects are modules of one
// built-in type, that type's stored name (what the user sees, e.g. "Patch
// Select" for "Ctl_PatchSel"); for any other class of the format, the class
// name. Empty for a name that is no class of the format: no version of the
// program writes it, so the document is damaged rather than too new.
std::string UnsupportedClassSubject(std::string_view class_name);

}  // namespace kv
