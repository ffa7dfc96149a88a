#pragma once
// Plays a finished WAV file asynchronously with the system's player. A
// plug-in has no sound device of its own, so by default this does nothing;
// a host application (or a test) installs its own player.
#include <string>

namespace kv::platform {

using WavFilePlayer = void (*)(const std::string& path);

// Set-up thread: hands the path to the installed player and returns at once.
void PlayWavFileAsync(const std::string& path);
// Installs a player (null: do nothing again); returns the previous one.
WavFilePlayer SetWavFilePlayer(WavFilePlayer player);

}  // namespace kv::platform
