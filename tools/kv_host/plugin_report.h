#pragma once
// What kv_host prints about a plug-in, and the set-up every command shares.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/vst2/vst_plugin_host.h"

namespace kv::tools {

// Loads and opens the plug-in and tells it the sample rate and block size,
// the way hosts do before anything else; a path without a folder is a file
// in the current folder. False with the reason in error.
bool OpenPlugin(vst2::VstPluginHost& host, const std::string& path, uint32_t sample_rate, int32_t block_size,
                std::string& error);

// A plug-in's text made safe for a terminal: control bytes become '?'.
std::string Printable(const std::string& text);

// A unique id as its four characters, non-printable bytes as '?'.
std::string FourChars(int32_t id);

// Name, vendor, ids, channels, flags, programs and parameters.
void PrintInfo(vst2::VstPluginHost& host, std::FILE* out);
// One line per parameter: name, value, display text and label.
void PrintParameters(vst2::VstPluginHost& host, std::FILE* out);

}  // namespace kv::tools
