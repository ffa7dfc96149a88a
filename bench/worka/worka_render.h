#pragma once
// Work A ("subtractive poly") as a patch of our own units in one engine with
// the real root container, rendered offline through the engine master:
//
//   MIDI feed -> Midi to CV -> Oscillator (saw) -> SV Filter (low pass) -> VCA (linear)
//                     |  Gate -> ADSR --+--> Cutoff Map -> filter "Pitch"   ^ "Volume"
//                     |                 +---------------------------------->+
//                     +  Pitch -> Key Pan <- VCA; Key Pan -> two Voice Combiners -> capture
//
// N voices, all notes on at t = 0 and off 0.3 s before the end (59.7 s of
// 60 s). Voice i plays key
// 36 + (i mod 64) on MIDI channel i div 64; each channel's pitch bend (bend
// range 1 semitone) adds 0.25 x channel semitones, so voice i sounds at
// 36 + (i mod 64) + 0.25 (i div 64). Cutoff 1 kHz x (1 + 2 env), Q = 1/0.6,
// linear ADSR A 10 ms, D 200 ms, S 0.6, R 300 ms (Work A-moving: D lasts
// until 0.51 s before the end, 59.49 s of 60, so every envelope, cutoff and
// gain moves for the whole render), equal-power key pan with
// the voice gain 1 / sqrt(N) (the peers' 0.5 / sqrt(N) for a saw of +-1; our
// saw peaks at +-0.5).
#include <cstdint>
#include <memory>
#include <string>

#include "bench/worka/worka_units.h"

namespace kv {
class KvAudioMaster;
class ug_container;
}  // namespace kv

namespace kv::bench {

struct WorkASettings {
    int voices = 64;
    int host_block = 512;
    float sample_rate = 48000.0f;
    CutoffMap::Scale cutoff_scale = CutoffMap::Scale::kKhz;
    // Render length; the notes end 0.3 s before it (59.7 s of 60).
    double seconds = 60.0;
    // Work A-moving: the decay lasts seconds - 0.51 (59.49 s of 60).
    bool moving = false;
};

// The rate voltages of the envelope and what the rate law makes of them.
struct EnvelopeTimes {
    double attack_volts, decay_volts, release_volts;
    // Segment lengths in samples as the envelope computes them.
    int32_t attack_samples, decay_samples, release_samples;
};

class WorkARender {
public:
    explicit WorkARender(const WorkASettings& settings);
    ~WorkARender();
    WorkARender(const WorkARender&) = delete;
    WorkARender& operator=(const WorkARender&) = delete;

    // Runs one host block; the stereo samples land in left and right.
    void Process(float* left, float* right, int frames);

    int SubBlockSize() const;
    const EnvelopeTimes& Times() const { return m_times; }
    // Units listed on the master's active list right now.
    int ActiveUnits() const;
    // Voices whose signal was not silent since the last ClearSounding().
    int SoundingVoices() const { return m_meter.Count(); }
    void ClearSounding() { m_meter.Clear(); }

    static constexpr double kReleaseLeadSeconds = 0.3;
    // Work A-moving: attack (10 ms) and decay end this long before the end.
    static constexpr double kMovingDecayLeadSeconds = 0.51;

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
    StereoCapture* m_capture = nullptr;
    VoiceMeter m_meter;
    EnvelopeTimes m_times{};
};

}  // namespace kv::bench
