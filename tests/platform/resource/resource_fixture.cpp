// A small plug-in-like library for the patch resource tests: it reads its
// own patch resource the way the plug-in does, from an address inside itself.
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/resource/patch_resource.h"

extern "C" {

// Copies the library's unscrambled patch resource into `buffer`; answers the
// SectionStatus as an int and the resource's size in `size`.
__attribute__((visibility("default"))) int kv_fixture_read_patch(unsigned char* buffer, std::size_t capacity,
                                                                  std::size_t* size) {
    kv::platform::PatchResource resource =
        kv::platform::ReadOwnPatchResource(reinterpret_cast<const void*>(&kv_fixture_read_patch));
    *size = resource.section.bytes.size();
    if (*size <= capacity && *size != 0) {
        std::memcpy(buffer, resource.section.bytes.data(), *size);
    }
    return static_cast<int>(resource.section.status);
}

// The library's own path as it finds it; the caller frees nothing.
__attribute__((visibility("default"))) const char* kv_fixture_own_path() {
    static std::string path;
    path = kv::platform::ReadOwnPatchResource(reinterpret_cast<const void*>(&kv_fixture_own_path)).library_path;
    return path.c_str();
}

}  // extern "C"
