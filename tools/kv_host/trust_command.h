#pragma once
// kv_host trust: the user's trust file (base/trust_file.h).
//   kv_host trust PATH          trusts the patch at PATH: a plug-in's patch
//                               (its patch section, else the ".dat" file
//                               beside it) or a document file (a prefab),
//                               and prints what it holds: every command
//                               line and every embedded file with its size
//                               and SHA-256
//   kv_host trust --list        the trusted patches
//   kv_host trust --remove KEY  forgets the patches of that digest or path
// The patch is read as data: nothing it carries is loaded or run.
#include <cstdio>
#include <string>
#include <vector>

namespace kv::tools {

// The exit code (0, 1 failure, 2 bad arguments); messages go to `err`.
int RunTrust(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace kv::tools
