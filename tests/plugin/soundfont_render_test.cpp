// "Soundfont Player" in the plug-in, side by side with FluidSynth: the same
// MIDI file (made by csvmidi, notes on multiples of 64 samples at 48 kHz)
// played from TimGM6mb by a renamed kv_vst.so that kv_host renders, and by
// fluidsynth.
//
// Compared: each note's onset (within 1 ms: FluidSynth starts events on its
// 64-frame blocks), its pitch (within 5 cents: TimGM6mb has no preset-level
// tuning) and its level (not silent, within a wide 12 dB). The player
// leaves out velocity level, attenuation, the filter, pan, preset-level
// generators and modulators, and FluidSynth scales its output by 0.2, so
// levels agree only roughly.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "document/containers/control.h"
#include "tests/modules/support/audio_test_support.h"
#include "tests/plugin/vst_effect_fixture.h"
#include "tools/kv_host/wav_io.h"

namespace kv {
namespace {

using test::Bytes;
using test::PluginFolder;
using test::PluginPatch;

const char* const kBank = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr double kSfRate = 48000.0;
constexpr int kTick = 64;  // samples per MIDI tick at the file's tempo

struct NoteSpec {
    int program;
    int key;
    int on_tick;
    int off_tick;
    bool check_onset;  // a fast attack whose waveform shows where it starts
};

// Magnitude spectrum of a Blackman-Harris windowed block (power of two).
std::vector<double> BlockSpectrum(const std::vector<float>& x, size_t from, size_t n) {
    std::vector<float> block(n, 0.0f);
    for (size_t i = 0; i < n && from + i < x.size(); ++i) block[i] = x[from + i];
    return test::Spectrum(block);
}

// The strongest partial within 6% of the expected fundamental, refined on
// log magnitudes.
double Fundamental(const std::vector<float>& x, size_t from, double expected) {
    constexpr size_t n = 16384;
    const std::vector<double> m = BlockSpectrum(x, from, n);
    const double bin = kSfRate / n;
    size_t best = static_cast<size_t>(expected * 0.94 / bin);
    for (size_t k = best; k < expected * 1.06 / bin; ++k)
        if (m[k] > m[best]) best = k;
    const double a = std::log(m[best - 1] + 1e-30), b = std::log(m[best] + 1e-30), c = std::log(m[best + 1] + 1e-30);
    return (static_cast<double>(best) + 0.5 * (a - c) / (a - 2 * b + c)) * bin;
}

// Where the note starts: the first sample from `from` at which the level
// over the next 32 samples reaches a tenth of the note's highest such
// level (so that the tail of an earlier note does not count); -1 when the
// note is silent.
long Onset(const std::vector<float>& x, size_t from, size_t to) {
    constexpr size_t kWindow = 32;
    std::vector<double> level;
    for (size_t i = from; i + kWindow < to && i + kWindow < x.size(); ++i) {
        double s = 0.0;
        for (size_t k = 0; k < kWindow; ++k) s = std::max(s, std::fabs(static_cast<double>(x[i + k])));
        level.push_back(s);
    }
    double peak = 0.0;
    for (double v : level) peak = std::max(peak, v);
    if (peak < 1e-5) return -1;
    for (size_t i = 0; i < level.size(); ++i)
        if (level[i] >= peak * 0.1) return static_cast<long>(from + i + kWindow);
    return -1;
}

// The lag (b later than a, in samples) at which the two renders' first
// `n` samples after `from` match best (normalised cross-correlation).
long BestLag(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t n, long max_lag) {
    long best = 0;
    double best_score = -2.0;
    for (long lag = -max_lag; lag <= max_lag; ++lag) {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (size_t i = from; i < from + n; ++i) {
            const double x = a[i], y = b[static_cast<size_t>(static_cast<long>(i) + lag)];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        const double score = ab / std::sqrt(aa * bb + 1e-30);
        if (score > best_score) {
            best_score = score;
            best = lag;
        }
    }
    return best;
}

double Rms(const std::vector<float>& x, size_t from, size_t n) {
    double s = 0.0;
    for (size_t i = from; i < from + n && i < x.size(); ++i) s += static_cast<double>(x[i]) * x[i];
    return std::sqrt(s / static_cast<double>(n));
}

// How alike two magnitude spectra are up to 8 kHz (a block from `from`):
// the normalised dot product, 1 for the same shape.
double SpectralLikeness(const std::vector<float>& a, const std::vector<float>& b, size_t from) {
    constexpr size_t n = 8192;
    const std::vector<double> ma = BlockSpectrum(a, from, n);
    const std::vector<double> mb = BlockSpectrum(b, from, n);
    const size_t top = static_cast<size_t>(8000.0 / (kSfRate / n));
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t k = 1; k < top && k < ma.size() && k < mb.size(); ++k) {
        ab += ma[k] * mb[k];
        aa += ma[k] * ma[k];
        bb += mb[k] * mb[k];
    }
    return ab / std::sqrt(aa * bb + 1e-30);
}

// Renders the notes (all on MIDI channel 1, 480 ticks a quarter at 640000
// us, so a tick is 64 samples) from `bank` through a renamed kv_vst.so
// with a "Soundfont Player" and through fluidsynth.
class SoundfontRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-sf-render-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    void RenderBoth(const char* bank, const std::vector<NoteSpec>& notes, tools::WavData& ours, tools::WavData& ref) {
        Bytes document;
        {
            PluginPatch patch("Sf");
            CUG* player = patch.Add("Soundfont Player", "Soundfont Player");
            patch.FromHost(player, "MIDI In");
            patch.ToHost(player, "Left Out");
            patch.ToHost(player, "Right Out");
            static_cast<CControl*>(player)->SetValueText(bank);
            document = patch.Write();
        }
        const std::string plugin = folder.Install("Sf", document);
        std::string csv = "0, 0, Header, 1, 2, 480\n1, 0, Start_track\n1, 0, Tempo, 640000\n1, 0, End_track\n"
                          "2, 0, Start_track\n";
        int program = -1;
        int last_tick = 0;
        for (const NoteSpec& n : notes) {
            if (n.program != program) {
                csv += "2, " + std::to_string(n.on_tick - 30) + ", Program_c, 0, " + std::to_string(n.program) + "\n";
                program = n.program;
            }
            csv += "2, " + std::to_string(n.on_tick) + ", Note_on_c, 0, " + std::to_string(n.key) + ", 100\n";
            csv += "2, " + std::to_string(n.off_tick) + ", Note_off_c, 0, " + std::to_string(n.key) + ", 0\n";
            last_tick = n.off_tick;
        }
        csv += "2, " + std::to_string(last_tick + 240) + ", End_track\n0, 0, End_of_file\n";
        const std::string mid = folder.File("notes.mid");
        ASSERT_TRUE(test::WriteText(mid + ".csv", csv));
        test::ProcessResult r = test::RunProcess({"csvmidi", mid + ".csv", mid});
        ASSERT_EQ(r.exit_code, 0) << r.err;

        const std::string ours_path = folder.File("ours.wav");
        const std::string ref_path = folder.File("ref.wav");
        r = test::RunProcess({KV_HOST_PATH, "render", plugin, "--midi", mid, "--out", ours_path, "--rate", "48000",
                              "--tail", "0.5"});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        r = test::RunProcess({"fluidsynth", "-ni", "-F", ref_path, "-r", "48000", "-R", "0", "-C", "0", "-T", "wav",
                              "-O", "float", bank, mid});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        std::string error;
        ASSERT_TRUE(tools::ReadWav(ours_path, ours, error)) << error;
        ASSERT_TRUE(tools::ReadWav(ref_path, ref, error)) << error;
        ASSERT_EQ(ours.sample_rate, 48000u);
        ASSERT_EQ(ref.sample_rate, 48000u);
        ASSERT_GE(ours.channels.size(), 2u);
        ASSERT_GE(ref.channels.size(), 2u);
    }

    // Each note on one channel of the two renders: present in both, at the
    // same pitch (within 5 cents), at a level within a wide 12 dB, and
    // (with check_onset) starting together.
    static void CompareNotes(const std::vector<float>& a, const std::vector<float>& b, const std::vector<NoteSpec>& notes) {
        for (const NoteSpec& n : notes) {
            SCOPED_TRACE(testing::Message() << "program " << n.program << " key " << n.key);
            const size_t on = static_cast<size_t>(n.on_tick) * kTick;
            const size_t off = static_cast<size_t>(n.off_tick) * kTick;
            ASSERT_LT(off, std::min(a.size(), b.size()));
            ASSERT_GE(Onset(a, on - 960, off), 0) << "ours is silent";
            ASSERT_GE(Onset(b, on - 960, off), 0) << "fluidsynth is silent";
            // FluidSynth plays an event from the start of its next 64-frame
            // block, so its render lags ours by that block; beyond it the
            // notes start together within 1 ms.
            if (n.check_onset) {
                EXPECT_NEAR(static_cast<double>(BestLag(a, b, on, 4800, 400)), 64.0, 48.0);
            }
            const double expected = 440.0 * std::exp2((n.key - 69) / 12.0);
            const double fa = Fundamental(a, on + 1000, expected);
            const double fb = Fundamental(b, on + 1000, expected);
            EXPECT_NEAR(1200.0 * std::log2(fa / fb), 0.0, 5.0) << fa << " Hz against " << fb << " Hz";
            // The samples themselves may be recorded a few cents off.
            EXPECT_NEAR(1200.0 * std::log2(fa / expected), 0.0, 20.0) << fa << " Hz";
            // FluidSynth's output gain of 0.2 taken out.
            const double level_db = 20.0 * std::log10(Rms(a, on, off - on) / (Rms(b, on, off - on) / 0.2));
            EXPECT_NEAR(level_db, 0.0, 12.0);
            // The same instrument: the two spectra (up to 8 kHz) alike.
            EXPECT_GT(SpectralLikeness(a, b, on + 1000), 0.8);
        }
    }

    PluginFolder folder;
};

bool HaveFluidSynth() { return test::RunProcess({"fluidsynth", "--version"}).exit_code == 0; }

TEST_F(SoundfontRenderTest, PlaysLikeFluidSynth) {
    if (!std::filesystem::exists(kBank)) GTEST_SKIP() << kBank << " missing (package timgm6mb-soundfont)";
    if (!HaveFluidSynth()) GTEST_SKIP() << "fluidsynth missing";
    const std::vector<NoteSpec> notes = {
        {0, 48, 60, 360, true},     {0, 69, 660, 960, true},     {73, 72, 1260, 1560, false},
        {73, 60, 1860, 2160, false}, {19, 57, 2460, 2760, true}};
    tools::WavData ours, ref;
    RenderBoth(kBank, notes, ours, ref);
    if (HasFatalFailure()) return;
    CompareNotes(ours.channels[0], ref.channels[0], notes);
}

// FluidR3's left and right samples link to sample 0 rather than to each
// other: each channel must still play the note's own samples, as
// FluidSynth's does.
TEST_F(SoundfontRenderTest, FluidR3StereoPresetsPlayTheirOwnSamplesOnBothChannels) {
    const char* bank = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    if (!std::filesystem::exists(bank)) GTEST_SKIP() << bank << " missing (package fluid-soundfont-gm)";
    if (!HaveFluidSynth()) GTEST_SKIP() << "fluidsynth missing";
    // Clarinet.
    const std::vector<NoteSpec> notes = {{71, 62, 60, 360, false}, {71, 69, 660, 960, false}};
    tools::WavData ours, ref;
    RenderBoth(bank, notes, ours, ref);
    if (HasFatalFailure()) return;
    for (size_t channel : {0u, 1u}) {
        SCOPED_TRACE(channel == 0 ? "left" : "right");
        CompareNotes(ours.channels[channel], ref.channels[channel], notes);
    }
}

// The 128-voice SoundFont patch (the benchmark's) after a bank select and
// a program change: when the host suspends, the refresh that brings the
// MIDI choices into the document module must not stall on the engine's
// request ring, which nothing drains once the host stopped calling
// process (it took about 8 s when each voice's request waited there in
// turn). The bound is only a guard against that hang; the render itself
// takes well under a second.
TEST_F(SoundfontRenderTest, SuspendAfterAProgramChangeDoesNotWaitOnTheVoices) {
    if (!std::filesystem::exists(kBank)) GTEST_SKIP() << kBank << " missing (package timgm6mb-soundfont)";
    Bytes document;
    {
        PluginPatch patch("Sf");
        test::PlugOf(patch.plugin, "Polyphony")->SetValueText("128");
        CUG* player = patch.Add("Soundfont Player", "Soundfont Player");
        patch.FromHost(player, "MIDI In");
        patch.ToHost(player, "Left Out");
        patch.ToHost(player, "Right Out");
        static_cast<CControl*>(player)->SetValueText(kBank);
        document = patch.Write();
    }
    const std::string plugin = folder.Install("Sf", document);
    const std::string mid = folder.File("change.mid");
    ASSERT_TRUE(test::WriteText(mid + ".csv",
                                "0, 0, Header, 1, 1, 480\n1, 0, Start_track\n1, 0, Tempo, 500000\n"
                                "1, 0, Control_c, 0, 0, 0\n1, 10, Program_c, 0, 19\n1, 100, Note_on_c, 0, 60, 100\n"
                                "1, 600, Note_off_c, 0, 60, 0\n1, 700, End_track\n0, 0, End_of_file\n"));
    test::ProcessResult r = test::RunProcess({"csvmidi", mid + ".csv", mid});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string out = folder.File("change.wav");
    const auto started = std::chrono::steady_clock::now();
    r = test::RunProcess({KV_HOST_PATH, "render", plugin, "--midi", mid, "--out", out, "--rate", "48000"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_LT(seconds, 4.0) << "the render's suspend waited on the engine";
    tools::WavData wav;
    std::string error;
    ASSERT_TRUE(tools::ReadWav(out, wav, error)) << error;
    EXPECT_GT(Rms(wav.channels[0], 0, wav.Frames()), 1e-4) << "the changed preset did not play";
}

}  // namespace
}  // namespace kv
