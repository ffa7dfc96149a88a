#pragma once
// The plug-in's patch resource (type KV1, id 165): the ELF section
// ".kv1_165" of the plug-in's own library file, holding the patch document
// scrambled (resource_scramble.h). It is read from the file as data; the
// library is never loaded for it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/resource/elf_section.h"

namespace kv::platform {

inline constexpr std::string_view kPatchSectionName = ".kv1_165";

struct PatchResource {
    // Found: `bytes` hold the unscrambled document. NotFound: the library has
    // no patch resource (the document then comes from the ".dat" file).
    SectionRead section;
    std::string library_path;  // empty when the library's own path is unknown
};

// The patch resource of the library file at `library_path`, unscrambled;
// one of more than `max_bytes` is refused (TooLarge) without being read.
PatchResource ReadPatchResource(const std::string& library_path, std::size_t max_bytes = SIZE_MAX);

// The patch resource of the library that contains `address` (pass the
// address of a function of that library). Any thread.
PatchResource ReadOwnPatchResource(const void* address);

}  // namespace kv::platform
