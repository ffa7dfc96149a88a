#pragma once
// The stored classes of the document model: the registry that the archives
// reading documents, undo snapshots and paste data create objects from.
#include <string>
#include <string_view>

#include "document/archive/runtime_class.h"

namespace kv {

// Filled once at start-up by the registration functions of the document's
// libraries and of the module families (RegisterXxxClasses(ClassRegistry&),
// called from the one list in builtin/, under a once-flag); read-only
// afterwards, from any thread.
const ClassRegistry& DocumentClasses();
// The same registry, for those registration functions only.
ClassRegistry& DocumentClassRegistry();

// What a refusal names for a stored class that the reading registry lacks:
// for a class of the document format whose objects are modules of one
// built-in type, that type's stored name (what the user sees, e.g. "Patch
// Select" for "Ctl_PatchSel"); for any other class of the format, the class
// name. Empty for a name that is no class of the format: no version of the
// program writes it, so the document is damaged rather than too new.
std::string UnsupportedClassSubject(std::string_view class_name);

}  // namespace kv
