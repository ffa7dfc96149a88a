// bench_worka: renders Work A ("subtractive poly", 60 s at 48 kHz) through
// the engine and writes a stereo 32-bit float WAV.
//
//   bench_worka --voices N [--block B] [--out FILE] [--cutoff khz|octave] [--seconds S] [--moving]
//
// N is at most a container's polyphony (200): more notes than voices would
// not all sound, and a cost per voice taken from them would be wrong.
// --moving renders Work A-moving: the decay lasts until 0.51 s before the
// end (59.49 s of 60), so the envelopes, cutoffs and gains never rest.
// --seconds shortens the render for profilers (the notes end 0.3 s before
// the end, as in the full 60 s).
//
// Prints the settings, the envelope times the rate voltages give, how many
// voices sounded (a voice counts when its signal is not silent in the
// second after 30 s, or after the middle of a shorter render), and the CPU
// time of set-up and of the render loop with its file writing (the side-by-side script times
// the whole process, as it does the peers). Exit 4 when fewer voices
// sounded than were asked for.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bench/worka/worka_render.h"
#include "engine/voices/voice_list.h"
#include "tools/kv_host/wav_io.h"

namespace {

constexpr int kMaxVoices = kv::VoiceList::kMaxPolyphony;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

[[noreturn]] void Usage(const char* why) {
    std::fprintf(stderr,
                 "bench_worka: %s\n"
                 "usage: bench_worka --voices N [--block B] [--out FILE] [--cutoff khz|octave] [--seconds S] "
                 "[--moving]\n"
                 "  N voices (0..%d, a container's polyphony), host block B samples (1..8192, default 512),\n"
                 "  FILE the stereo float WAV (default: none written), S seconds (1..60, default 60)\n",
                 why, kMaxVoices);
    std::exit(2);
}

int ParseInt(const char* text, int low, int high, const char* what) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || end == text || v < low || v > high) Usage(what);
    return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
    kv::bench::WorkASettings settings;
    std::string out_path;
    bool have_voices = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--moving") {
            settings.moving = true;
            continue;
        }
        if (i + 1 >= argc) Usage(("missing value after " + arg).c_str());
        const char* value = argv[++i];
        if (arg == "--voices") {
            settings.voices = ParseInt(value, 0, 1 << 20, "--voices takes a count of voices");
            if (settings.voices > kMaxVoices) {
                std::fprintf(stderr,
                             "bench_worka: --voices %d asks for more voices than a container plays (%d); "
                             "the notes above %d would not sound\n",
                             settings.voices, kMaxVoices, kMaxVoices);
                return 2;
            }
            have_voices = true;
        } else if (arg == "--block") {
            settings.host_block = ParseInt(value, 1, 8192, "--block takes 1..8192");
        } else if (arg == "--seconds") {
            settings.seconds = ParseInt(value, 1, 60, "--seconds takes 1..60");
        } else if (arg == "--out") {
            out_path = value;
        } else if (arg == "--cutoff") {
            if (std::strcmp(value, "khz") == 0)
                settings.cutoff_scale = kv::bench::CutoffMap::Scale::kKhz;
            else if (std::strcmp(value, "octave") == 0)
                settings.cutoff_scale = kv::bench::CutoffMap::Scale::kOctave;
            else
                Usage("--cutoff takes khz or octave");
        } else {
            Usage(("unknown option " + arg).c_str());
        }
    }
    if (!have_voices) Usage("--voices is required");

    try {
        const double t0 = CpuSeconds();
        kv::bench::WorkARender render(settings);
        const double t1 = CpuSeconds();

        kv::tools::WavWriter writer;
        std::string error;
        const auto rate = static_cast<uint32_t>(settings.sample_rate);
        if (!out_path.empty() && !writer.Open(out_path, rate, 2, kv::tools::WavEncoding::Float32, error)) {
            std::fprintf(stderr, "bench_worka: %s\n", error.c_str());
            return 1;
        }
        const auto total = static_cast<long>(settings.seconds * settings.sample_rate);
        int peak_active = 0;
        // The second in which the sounding voices are counted.
        const long look_from = std::min(static_cast<long>(30.0f * settings.sample_rate), total / 2);
        const long look_to = look_from + static_cast<long>(settings.sample_rate);
        bool looking = false;
        int sounding = -1;
        std::vector<float> left(static_cast<size_t>(settings.host_block));
        std::vector<float> right(static_cast<size_t>(settings.host_block));
        const float* channels[] = {left.data(), right.data()};
        long nonfinite = 0;
        float peak = 0.0f;
        for (long done = 0; done < total;) {
            const int n = static_cast<int>(std::min<long>(settings.host_block, total - done));
            if (!looking && sounding < 0 && done >= look_from) {
                render.ClearSounding();
                looking = true;
            }
            render.Process(left.data(), right.data(), n);
            for (int i = 0; i < n; ++i) {
                for (const float x : {left[static_cast<size_t>(i)], right[static_cast<size_t>(i)]}) {
                    if (!std::isfinite(x)) ++nonfinite;
                    else peak = std::max(peak, std::fabs(x));
                }
            }
            if (done == 48000 * 10 / settings.host_block * settings.host_block) peak_active = render.ActiveUnits();
            if (!out_path.empty() && !writer.Write(channels, static_cast<size_t>(n), error)) {
                std::fprintf(stderr, "bench_worka: %s\n", error.c_str());
                writer.Abandon();
                return 1;
            }
            done += n;
            if (looking && done >= look_to) {
                sounding = render.SoundingVoices();
                looking = false;
            }
        }
        if (looking) sounding = render.SoundingVoices();
        const double t2 = CpuSeconds();
        if (!out_path.empty() && !writer.Close(error)) {
            std::fprintf(stderr, "bench_worka: %s\n", error.c_str());
            return 1;
        }
        const double t3 = CpuSeconds();

        const auto& times = render.Times();
        const double sr = settings.sample_rate;
        std::printf("voices %d  host block %d  sub-block %d  cutoff %s  %s  active units at 10 s %d\n",
                    settings.voices, settings.host_block, render.SubBlockSize(),
                    settings.cutoff_scale == kv::bench::CutoffMap::Scale::kKhz ? "1V/kHz" : "1V/oct",
                    settings.moving ? "moving" : "static", peak_active);
        std::printf("envelope  A %.4f V = %d samples (%.3f ms)  D %.4f V = %d samples (%.3f ms)  "
                    "R %.4f V = %d samples (%.3f ms)\n",
                    times.attack_volts, times.attack_samples, times.attack_samples * 1000.0 / sr, times.decay_volts,
                    times.decay_samples, times.decay_samples * 1000.0 / sr, times.release_volts,
                    times.release_samples, times.release_samples * 1000.0 / sr);
        std::printf("voices sounding %d of %d (at %.0f s)\n", std::max(sounding, 0), settings.voices,
                    static_cast<double>(look_from) / settings.sample_rate);
        std::printf("output peak %.4f  non-finite samples %ld\n", peak, nonfinite);
        // Rendering, checking and writing share one loop, timed as a whole:
        // a clock read per host block would cost more than a small block.
        std::printf("cpu_s setup %.3f  render and write %.3f  close %.3f  total %.3f\n", t1 - t0, t2 - t1, t3 - t2,
                    t3 - t0);
        if (!out_path.empty()) std::printf("wrote %s\n", out_path.c_str());
        if (nonfinite > 0) return 3;
        if (sounding < settings.voices) {
            std::fprintf(stderr, "bench_worka: only %d of %d voices sounded\n", std::max(sounding, 0),
                         settings.voices);
            return 4;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_worka: %s\n", e.what());
        return 1;
    }
    return 0;
}
