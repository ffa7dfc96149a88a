#pragma once
// Where a shared library lives: its own file path, found from an address
// inside it, and the names derived from that path. Paths are used whole, at
// any length.
#include <optional>
#include <string>
#include <string_view>

namespace kv::platform {

// The path of the loaded file (library or executable) that contains
// `address`, as it was loaded (a symlink keeps its own name), made absolute
// against the current folder when it was loaded by a relative path.
// Empty when the address lies in no loaded file. Any thread.
std::optional<std::string> LibraryPathOf(const void* address);

// The library path with its extension replaced by ".dat" (added when it has
// none): "/x/MySynth.so" gives "/x/MySynth.dat".
std::string DataFilePathFor(std::string_view library_path);

// The library's file name without folder and extension: "/x/MySynth.so"
// gives "MySynth".
std::string LibraryTitle(std::string_view library_path);

}  // namespace kv::platform
