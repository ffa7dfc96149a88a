/*
 * Joins the path lookup, the section reader and the unscrambling into one call, passing the
 * reader's status and error on to the caller.
 */
#include "platform/resource/patch_resource.h"

#include "platform/resource/own_library.h"
#include "platform/resource/resource_scramble.h"

namespace kv::platform {

PatchResource ReadPatchResource(const std::string& library_path, std::size_t max_bytes) {
    PatchResource resource;
    resource.library_path = library_path;
    resource.section = ReadElfSection(library_path, kPatchSectionName, max_bytes);
    // With any other status there are no contents to unscramble.
    if (resource.section.status == SectionStatus::Found) {
        UnscrambleResource(resource.section.bytes);
    }
    return resource;
}

PatchResource ReadOwnPatchResource(const void* address) {
    std::optional<std::string> path = LibraryPathOf(address);
    if (!path) {
        PatchResource resource;
        // library_path stays empty here, which tells this case from a known file that could not be
        // opened.
        resource.section.status = SectionStatus::CannotOpen;
        resource.section.error = "the library's own file is unknown";
        return resource;
    }
    return ReadPatchResource(*path);
}

}  // namespace kv::platform
