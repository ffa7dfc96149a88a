#pragma once
// The build step that puts a patch document into a built plug-in library:
// the document is scrambled and added as the section ".kv1_165" with
// objcopy, replacing such a section when the library already has one.
#include <string>

namespace kv::platform {

// Adds the document file at `document_path` to the library at
// `library_path`, writing the result to `output_path` (empty: the library
// is changed in place). `objcopy` names the objcopy program (searched in
// PATH when it holds no '/'). The result is read back and checked. On
// failure answers false with the reason in `error`.
bool EmbedPatchResource(const std::string& document_path, const std::string& library_path,
                        const std::string& output_path, std::string* error,
                        const std::string& objcopy = "objcopy");

}  // namespace kv::platform
