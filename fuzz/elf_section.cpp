// The ELF section reader on a whole file image: the patch section (and its
// unscrambling, as the plug-in reads it) and the section-name table.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/resource/elf_section.h"
#include "platform/resource/patch_resource.h"
#include "platform/resource/resource_scramble.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> image(data, size);
    kv::platform::SectionRead patch = kv::platform::FindElfSection(image, kv::platform::kPatchSectionName);
    if (patch.status == kv::platform::SectionStatus::Found) kv::platform::UnscrambleResource(patch.bytes);
    kv::platform::FindElfSection(image, ".shstrtab");
    return 0;
}
