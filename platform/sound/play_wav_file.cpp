/*
 * Forwards a path to the installed player function; the atomic pointer lets threads swap it during
 * calls.
 */
#include "platform/sound/play_wav_file.h"

#include <atomic>

namespace kv::platform {
namespace {
std::atomic<WavFilePlayer> g_wav_file_player{nullptr};
}  // namespace

void PlayWavFileAsync(const std::string& path) {
    // Without a player the request is silently dropped.
    if (WavFilePlayer player = g_wav_file_player.load()) player(path);
}

WavFilePlayer SetWavFilePlayer(WavFilePlayer player) { return g_wav_file_player.exchange(player); }

}  // namespace kv::platform
