// The WAV players and recorders in an engine with files made by sox, the
// sound card shells, the obsolete placeholders and the OS command unit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "engine/jobs/command_launcher.h"
#include "engine/jobs/engine_jobs.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"
#include "engine/registry/module_info_list.h"
#include "modules/controls/ctl_push_button.h"
#include "modules/utilities/ug_system_command.h"
#include "modules/wave/ug_obsolete.h"
#include "modules/wave/ug_soundcard.h"
#include "modules/wave/ug_wave_in.h"
#include "modules/wave/ug_wave_out.h"
#include "modules/wave/wav_file.h"
#include "platform/sound/play_wav_file.h"
#include "tests/engine/support/container_engine.h"
#include "tests/engine/support/file_type_folder.h"
#include "tests/engine/support/signal_units.h"
#include "tests/tools/process_runner.h"

using namespace kv;
using namespace kv::test;

namespace {

// The module database for the whole run: players find their files in the
// "wav" folder.
struct WavFolder : test::FileTypeFolder<WavFolder> {
    WavFolder() : FileTypeFolder("kv-wave-units-", "wav") {}
};
const auto* const g_wav_folder = ::testing::AddGlobalTestEnvironment(new WavFolder);

// Runs sox with the arguments; the output file goes to the wav folder.
void Sox(std::vector<std::string> args) {
    args.insert(args.begin(), "sox");
    const ProcessResult r = RunProcess(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
}
std::string WavPath(const std::string& name) { return WavFolder::s_folder + name + ".wav"; }

// Appends a "smpl" chunk with one loop [start, end) in frames and fixes the
// RIFF size (sox neither writes nor keeps one).
void AddLoop(const std::string& path, uint32_t start, uint32_t end) {
    std::vector<uint8_t> b = ReadBytes(path);
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    b.insert(b.end(), {'s', 'm', 'p', 'l'});
    put(60);
    for (int i = 0; i < 7; ++i) put(0);
    put(1);  // loops
    put(0);
    put(0);  // cue id
    put(0);  // type
    put(start);
    put(end);
    put(0);
    put(0);
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    ASSERT_TRUE(WriteBytes(path, b));
}

struct PlayerRig {
    PlayerRig(const std::string& file, float gate, float pitch = 0.5f, float engine_rate = 44100.0f,
              bool audio_in = false)
        : e(64) {
        e.app.m_sample_rate = engine_rate;
        player = audio_in ? e.Add<ug_wave_in>() : e.Add<ug_wave_player>();
        gate_source = e.Add<Source>(gate);
        pitch_source = e.Add<Source>(pitch);
        left = e.Add<Recorder>();
        right = e.Add<Recorder>();
        ug_base::Connect(gate_source->GetPlug(Source::PN_OUT), player->GetPlug(ug_wave_in::PN_GATE));
        ug_base::Connect(pitch_source->GetPlug(Source::PN_OUT), player->GetPlug(ug_wave_in::PN_PITCH));
        ug_base::Connect(player->GetPlug(ug_wave_in::PN_LEFT_OUT), left->GetPlug(Recorder::PN_IN));
        ug_base::Connect(player->GetPlug(ug_wave_in::PN_RIGHT_OUT), right->GetPlug(Recorder::PN_IN));
        player->GetPlug(ug_wave_in::PN_FILE_NAME)->SetValueFromText(file);
        if (audio_in) player->GetPlug(ug_wave_in::PN_MODE)->SetValueFromText("0");
        e.Build();
        e.Start();
    }
    void RunTo(uint32_t t) {
        while (e.master.SampleClock() < t) e.Run(static_cast<int>(std::min<uint32_t>(t - e.master.SampleClock(), 64)));
    }
    std::vector<std::string> Messages() {
        e.app.Idle();
        return e.app.Shown();
    }
    ContainerEngine e;
    ug_wave_in* player;
    Source* gate_source;
    Source* pitch_source;
    Recorder* left;
    Recorder* right;
};

// Frequency from the rising zero crossings in [from, to), interpolated.
double Frequency(const std::vector<float>& s, size_t from, size_t to, double rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            const double t = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) / (last - first) * rate : 0.0;
}

float MaxAbs(const std::vector<float>& s, size_t from, size_t to) {
    float m = 0.0f;
    for (size_t i = from; i < to && i < s.size(); ++i) m = std::max(m, std::fabs(s[i]));
    return m;
}

TEST(WavePlayer, IncrementTruncatesBeforeTheFileRateAndIsKeptInRange) {
    EXPECT_EQ(ug_wave_in::CalcIncrement(0.5f, 44100.0f, 44100, 0), 380 * 44100);
    EXPECT_EQ(ug_wave_in::CalcIncrement(0.6f, 44100.0f, 44100, 0), 760 * 44100);
    EXPECT_EQ(ug_wave_in::CalcIncrement(0.4f, 44100.0f, 44100, 0), 190 * 44100);
    EXPECT_EQ(ug_wave_in::CalcIncrement(std::nanf(""), 44100.0f, 44100, 1234), 1234);
    // Ten octaves up of a 96 kHz file would overflow 32 bits.
    const int32_t high = ug_wave_in::CalcIncrement(1.0f, 44100.0f, 96000, 0);
    EXPECT_GT(high, 0);
    EXPECT_LT(int64_t(high), ug_wave_in::kMaxIncrement);
}

TEST(WavePlayer, PlaysAtTheTruncatedIncrementWhateverTheFileRate) {
    // 380/2^24 x 44100 per engine sample: about 2 cents flat by design.
    const double flat = 380.0 * 44100.0 / 16777216.0;
    const struct {
        const char* rate;
        float pitch;
        double factor;
    } cases[] = {{"44100", 0.5f, flat}, {"22050", 0.5f, flat}, {"96000", 0.5f, flat},
                 {"44100", 0.6f, 760.0 * 44100.0 / 16777216.0}, {"44100", 0.4f, 190.0 * 44100.0 / 16777216.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " " + std::to_string(c.pitch));
        Sox({"-n", "-r", c.rate, "-b", "16", "-c", "1", WavPath("sine"), "synth", "1", "sine", "441"});
        PlayerRig rig("sine", 0.1f, c.pitch);
        rig.RunTo(30000);
        const double f = Frequency(rig.left->m_samples, 1000, 20000, 44100.0);
        EXPECT_NEAR(f, 441.0 * c.factor, 0.02);
        EXPECT_EQ(rig.right->m_samples, rig.left->m_samples);  // mono on both
    }
}

// A constant file made by sox from raw samples, played: the interpolator's
// taps sum to about 1, so the output is about half the stored value.
TEST(WavePlayer, LevelsOfEachFormatAtHalfScale) {
    auto raw_of = [](const void* sample, size_t bytes) {
        std::vector<uint8_t> raw;
        for (int i = 0; i < 8000; ++i)
            raw.insert(raw.end(), static_cast<const uint8_t*>(sample), static_cast<const uint8_t*>(sample) + bytes);
        return raw;
    };
    const int16_t full16 = 32767, low16 = -32768;
    const float half_float = 0.5f;
    const uint8_t u8[] = {0, 128, 255};
    const struct {
        std::vector<uint8_t> raw;
        std::vector<std::string> sox;  // the raw format
        float played;
    } cases[] = {
        {raw_of(&full16, 2), {"-e", "signed", "-b", "16"}, 0.5f * 32767.0f / 32768.0f},
        {raw_of(&low16, 2), {"-e", "signed", "-b", "16"}, -0.5f},
        {raw_of(&half_float, 4), {"-e", "floating-point", "-b", "32"}, 0.25f},
        {raw_of(&u8[0], 1), {"-e", "unsigned", "-b", "8"}, -0.25f},
        {raw_of(&u8[1], 1), {"-e", "unsigned", "-b", "8"}, 0.0f},
        {raw_of(&u8[2], 1), {"-e", "unsigned", "-b", "8"}, 0.5f * 0.49609375f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sox[1] + " " + std::to_string(c.played));
        ASSERT_TRUE(WriteBytes(WavFolder::s_folder + "level.raw", c.raw));
        std::vector<std::string> args = {"-t", "raw", "-r", "44100", "-c", "1"};
        args.insert(args.end(), c.sox.begin(), c.sox.end());
        args.insert(args.end(), {WavFolder::s_folder + "level.raw", "-D", WavPath("level")});
        Sox(args);
        PlayerRig rig("level", 0.1f);
        rig.RunTo(6000);
        EXPECT_NEAR(rig.left->m_samples[3000], c.played, 1e-3f);
    }
}

// Between the interpolator's 32 table phases the two neighbouring phases
// are weighted by where the position lies: played slightly slower than
// recorded, a 3 kHz float sine passes through every fraction and must
// still come out a clean sine (least-squares fit at the played frequency).
// Weights the wrong way round shift each sample by up to 1/32 of a sample.
TEST(WavePlayer, InterpolationBetweenTablePhasesFollowsTheFraction) {
    Sox({"-n", "-r", "44100", "-e", "floating-point", "-b", "32", "-c", "1", WavPath("fine"), "synth", "1", "sine",
         "3000", "vol", "0.9"});
    PlayerRig rig("fine", 0.1f);
    rig.RunTo(12000);
    const int32_t increment = ug_wave_in::CalcIncrement(0.5f, 44100.0f, 44100, 0);
    const double w = 2.0 * std::numbers::pi * 3000.0 / 44100.0 * (double(increment) / 16777216.0);
    // y = a sin(wn) + b cos(wn) by least squares over [from, to).
    const size_t from = 2000, to = 11000;
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t n = from; n < to; ++n) {
        const double sn = std::sin(w * double(n)), cn = std::cos(w * double(n)), y = rig.left->m_samples[n];
        ss += sn * sn;
        cc += cn * cn;
        sc += sn * cn;
        ys += y * sn;
        yc += y * cn;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    EXPECT_NEAR(std::hypot(a, b), 0.45, 0.01);
    double worst = 0;
    for (size_t n = from; n < to; ++n)
        worst = std::max(worst, std::fabs(rig.left->m_samples[n] - (a * std::sin(w * double(n)) + b * std::cos(w * double(n)))));
    // About 1e-3 with the weights right (the table's own error), 6e-3
    // with them swapped.
    EXPECT_LT(worst, 2e-3);
}

TEST(WavePlayer, StereoChannelsGoToTheirOutputs) {
    Sox({"-n", "-r", "48000", "-b", "16", "-c", "2", WavPath("stereo"), "synth", "1", "sine", "300", "sine", "900"});
    PlayerRig rig("stereo", 0.1f);
    rig.RunTo(20000);
    const double factor = 380.0 * 44100.0 / 16777216.0;
    EXPECT_NEAR(Frequency(rig.left->m_samples, 1000, 19000, 44100.0), 300.0 * factor, 0.02);
    EXPECT_NEAR(Frequency(rig.right->m_samples, 1000, 19000, 44100.0), 900.0 * factor, 0.05);
}

TEST(WavePlayer, DefaultGatePlaysOnceThenStopsWithSilence) {
    Sox({"-n", "-r", "44100", "-b", "16", "-c", "1", WavPath("short"), "synth", "0.1", "sine", "441"});
    PlayerRig rig("short", 0.1f);
    rig.RunTo(12000);
    EXPECT_GT(MaxAbs(rig.left->m_samples, 0, 200), 0.1f);
    // 4410 frames at just under one frame per sample, plus the buffer's
    // last frames: silent and stopped well before 5000.
    EXPECT_EQ(MaxAbs(rig.left->m_samples, 5000, 12000), 0.0f);
    ASSERT_FALSE(rig.left->m_states.empty());
    EXPECT_EQ(rig.left->m_states.back().state, ST_STOP);
}

TEST(WavePlayer, SmplLoopRepeatsWhileTheGateIsHighThenPlaysToTheEnd) {
    Sox({"-n", "-r", "44100", "-b", "16", "-c", "1", WavPath("loop"), "synth", "0.2", "sine", "441"});
    AddLoop(WavPath("loop"), 1000, 3000);
    {
        WavFile wav;
        std::ifstream in(WavPath("loop"), std::ios::binary);
        ASSERT_EQ(ReadWavFile(in, wav), WavRead::kOk);
        EXPECT_EQ(wav.loop_start, 2000);
        EXPECT_EQ(wav.loop_end, 6000);
    }
    PlayerRig rig("loop", 0.1f);
    rig.RunTo(40000);
    EXPECT_EQ(rig.left->m_states.size(), 2u);  // open, then ST_RUN
    // The file is 8820 frames long: without the loop it ends near 8900.
    EXPECT_GT(MaxAbs(rig.left->m_samples, 30000, 40000), 0.1f);
    rig.gate_source->At(40000, Source::CODE_STATIC, 0);
    rig.RunTo(60000);
    EXPECT_EQ(MaxAbs(rig.left->m_samples, 52000, 60000), 0.0f);
    EXPECT_EQ(rig.left->m_states.back().state, ST_STOP);
}

TEST(WavePlayer, GateRiseRestartsFromTheStart) {
    Sox({"-n", "-r", "44100", "-b", "16", "-c", "1", WavPath("restart"), "synth", "0.05", "sine", "441"});
    PlayerRig rig("restart", 0.0f);
    rig.RunTo(3000);
    EXPECT_EQ(MaxAbs(rig.left->m_samples, 0, 3000), 0.0f);  // low gate: nothing
    rig.gate_source->At(3000, Source::CODE_STATIC, 100);
    rig.gate_source->At(3200, Source::CODE_STATIC, 0);
    rig.RunTo(8000);
    EXPECT_EQ(rig.left->m_samples[2999], 0.0f);
    EXPECT_NE(rig.left->m_samples[3010], 0.0f);
    // The same samples as a file started at 0.
    PlayerRig from_zero("restart", 0.1f);
    from_zero.RunTo(500);
    for (uint32_t i = 0; i < 400; ++i) ASSERT_EQ(rig.left->m_samples[3000 + i], from_zero.left->m_samples[i]) << i;
}

TEST(WavePlayer, NewFileNameWhileRunningIsReadOffTheAudioThread) {
    Sox({"-n", "-r", "44100", "-b", "16", "-c", "1", WavPath("first"), "synth", "1", "sine", "441"});
    Sox({"-n", "-r", "44100", "-b", "16", "-c", "2", WavPath("second"), "synth", "1", "sine", "300", "sine", "900"});
    PlayerRig rig("first", 0.1f);
    rig.RunTo(1024);
    EXPECT_GT(MaxAbs(rig.left->m_samples, 0, 1024), 0.1f);
    rig.player->GetPlug(ug_wave_in::PN_FILE_NAME)->SetValueFromText("second");
    rig.RunTo(1280);
    rig.e.master.Jobs()->WaitForPosted();
    rig.RunTo(2048);
    // Playback stopped at the change; the new file waits for a rise.
    EXPECT_EQ(MaxAbs(rig.left->m_samples, 1400, 2048), 0.0f);
    ASSERT_NE(rig.player->File(), nullptr);
    EXPECT_EQ(rig.player->File()->channels, 2);
    rig.gate_source->At(2048, Source::CODE_STATIC, 0);
    rig.gate_source->At(2200, Source::CODE_STATIC, 100);
    rig.RunTo(12000);
    const double factor = 380.0 * 44100.0 / 16777216.0;
    EXPECT_NEAR(Frequency(rig.right->m_samples, 2300, 12000, 44100.0), 900.0 * factor, 0.1);

    // A refused name: its message, no file, silence at the next rise.
    rig.player->GetPlug(ug_wave_in::PN_FILE_NAME)->SetValueFromText("missing");
    rig.RunTo(12288);
    rig.e.master.Jobs()->WaitForPosted();
    rig.gate_source->At(12500, Source::CODE_STATIC, 0);
    rig.gate_source->At(12600, Source::CODE_STATIC, 100);
    rig.RunTo(14000);
    EXPECT_EQ(rig.player->File(), nullptr);
    EXPECT_EQ(MaxAbs(rig.left->m_samples, 12400, 14000), 0.0f);
    const auto shown = rig.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("ug_wave_player : Can't open: missing. Check", 0), 0u) << shown[0];
}

// The voices of one player hold one copy of the file, at open and after a
// new name while running; the copy goes when the last voice lets it go.
TEST(WavePlayer, VoicesShareOneLoadedFile) {
    Sox({"-n", "-r", "44100", "-b", "16", "-c", "1", WavPath("shared"), "synth", "0.5", "sine", "441"});
    Sox({"-n", "-r", "44100", "-b", "16", "-c", "2", WavPath("shared2"), "synth", "0.5", "sine", "300"});
    constexpr int kVoices = 8;
    ContainerEngine e(64);
    auto* primary = e.Add<ug_wave_player>();
    primary->GetPlug(ug_wave_in::PN_FILE_NAME)->SetValueFromText("shared");
    std::vector<ug_wave_in*> voices{primary};
    for (int i = 1; i < kVoices; ++i) {
        auto* clone = static_cast<ug_wave_in*>(primary->Clone());
        clone->GetPlug(ug_wave_in::PN_FILE_NAME)->SetValueFromText("shared");
        e.root->AddUnit(clone);
        clone->m_container = e.root.get();
        voices.push_back(clone);
    }
    e.Build();
    e.Start();
    e.Run(64);
    for (ug_wave_in* v : voices) {
        ASSERT_NE(v->File(), nullptr);
        EXPECT_EQ(v->File(), primary->File());
        EXPECT_EQ(v->FileUseCount(), kVoices);
    }
    // A new name: each voice asks the job thread, which reads it once.
    for (ug_wave_in* v : voices) v->GetPlug(ug_wave_in::PN_FILE_NAME)->SetValueFromText("shared2");
    e.Run(64);
    e.master.Jobs()->WaitForPosted();
    e.Run(64);
    e.master.Jobs()->WaitForPosted();  // the old copies freed on the job thread
    for (ug_wave_in* v : voices) {
        ASSERT_NE(v->File(), nullptr);
        EXPECT_EQ(v->File()->channels, 2);
        EXPECT_EQ(v->File(), primary->File());
        EXPECT_EQ(v->FileUseCount(), kVoices);
    }
}

TEST(WavePlayer, RefusedFilesGiveTheirTextAndStaySilent) {
    const std::string cant_open =
        ". Check: filename is correct, check it's a WAVE file, check your directory settings (Audio/Preferences)";
    const std::string to16 = "This WAVE file format is not supported.  Convert it to 16 bit uncompressed mono or stereo.";
    const std::string to_pcm = "This WAVE file format is not supported.  Convert it to PCM or Float.";
    const struct {
        std::vector<std::string> sox;  // empty: a text file
        std::string text;
    } cases[] = {
        {{"-t", "wavpcm", "-b", "24"}, to16},
        {{"-b", "24"}, to16},  // WAVE_FORMAT_EXTENSIBLE: PCM, but 24 bits
        {{"-e", "a-law"}, to_pcm},
        {{"-b", "16", "-c", "4"}, "Multichannel WAVE file format is not supported"},
        {{"-e", "floating-point", "-b", "64"}, to16},
        {{}, "Can't open: bad" + cant_open},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.sox.empty()) {
            ASSERT_TRUE(WriteText(WavPath("bad"), "just some text, no RIFF here\n"));
        } else {
            std::vector<std::string> args = {"-n", "-r", "44100"};
            args.insert(args.end(), c.sox.begin(), c.sox.end());
            args.insert(args.end(), {WavPath("bad"), "synth", "0.05", "sine", "441"});
            Sox(args);
        }
        PlayerRig rig("bad", 0.1f);
        rig.RunTo(3000);
        rig.e.master.Jobs()->WaitForPosted();  // one message, not one more from a retry
        EXPECT_EQ(rig.Messages(), std::vector<std::string>{"ug_wave_player : " + c.text});
        EXPECT_EQ(MaxAbs(rig.left->m_samples, 0, 3000), 0.0f);
        EXPECT_EQ(rig.player->File(), nullptr);
    }
}

// `plain` (a sox file with a 16-byte PCM or 18-byte float "fmt ") rewritten
// with the extensible header sox writes for 24-bit stereo: its cbSize,
// channel mask and sub-format GUID, the GUID's tag set to the plain file's
// format. `guid_byte` replaces byte 5 of the GUID's fixed tail when set.
void MakeExtensible(const std::string& plain, const std::string& out, int guid_byte = -1) {
    Sox({"-n", "-r", "8000", "-b", "24", "-c", "2", WavPath("template"), "synth", "0.01", "sine", "100"});
    const std::vector<uint8_t> t = ReadBytes(WavPath("template"));
    const std::vector<uint8_t> p = ReadBytes(plain);
    ASSERT_EQ(t[20] | t[21] << 8, 0xFFFE);
    const uint32_t plain_fmt = p[16] | p[17] << 8;
    std::vector<uint8_t> b(t.begin(), t.begin() + 20 + 40);  // RIFF, "fmt ", the 40-byte body
    // Tag, channels, rate, byte rate, block align and bits of the plain file.
    for (int i = 0; i < 16; ++i) b[20 + i] = p[20 + i];
    b[20] = 0xFE;
    b[21] = 0xFF;
    b[20 + 18] = p[20 + 14];  // valid bits = the sample width
    b[20 + 19] = p[20 + 15];
    b[20 + 24] = p[20];  // the sub-format's tag
    b[20 + 25] = p[21];
    if (guid_byte >= 0) b[20 + 26 + 5] = static_cast<uint8_t>(guid_byte);
    // The plain file's chunks after its "fmt " (data, and sox's fact for float).
    b.insert(b.end(), p.begin() + 20 + plain_fmt, p.end());
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    ASSERT_TRUE(WriteBytes(out, b));
}

// Files in the extensible header play as the plain file they hold: the
// same samples, left and right. A GUID that is not a standard format's is
// refused as not PCM or float.
TEST(WavePlayer, ExtensibleHeadersPlayLikeTheirPlainFormat) {
    const struct {
        const char* what;
        std::vector<std::string> sox;
    } cases[] = {
        {"16-bit PCM", {"-b", "16"}},
        {"32-bit float", {"-e", "floating-point", "-b", "32"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"-n", "-r", "44100", "-c", "2"};
        args.insert(args.end(), c.sox.begin(), c.sox.end());
        args.insert(args.end(), {WavPath("plain"), "synth", "0.2", "sine", "300", "sine", "700", "vol", "0.8"});
        Sox(args);
        ASSERT_NO_FATAL_FAILURE(MakeExtensible(WavPath("plain"), WavPath("ext")));
        PlayerRig plain("plain", 0.1f);
        PlayerRig ext("ext", 0.1f);
        plain.RunTo(6000);
        ext.RunTo(6000);
        EXPECT_TRUE(ext.Messages().empty());
        ASSERT_NE(ext.player->File(), nullptr);
        EXPECT_GT(MaxAbs(ext.left->m_samples, 0, 6000), 0.1f);
        EXPECT_EQ(ext.left->m_samples, plain.left->m_samples);
        EXPECT_EQ(ext.right->m_samples, plain.right->m_samples);
    }
    Sox({"-n", "-r", "44100", "-c", "2", "-b", "16", WavPath("plain"), "synth", "0.2", "sine", "300"});
    ASSERT_NO_FATAL_FAILURE(MakeExtensible(WavPath("plain"), WavPath("ext"), 0x11));
    PlayerRig rig("ext", 0.1f);
    rig.RunTo(3000);
    EXPECT_EQ(rig.Messages(), std::vector<std::string>{
                                  "ug_wave_player : This WAVE file format is not supported.  Convert it to PCM or Float."});
    EXPECT_EQ(rig.player->File(), nullptr);
}

TEST(WavePlayer, ZeroChannelsOrRateAndDataLongerThanTheFile) {
    Sox({"-n", "-r", "8000", "-b", "16", "-c", "1", WavPath("hdr"), "synth", "0.01", "sine", "441"});
    const std::vector<uint8_t> good = ReadBytes(WavPath("hdr"));
    struct Case {
        size_t at;
        std::vector<uint8_t> bytes;
        WavRead expected;
    };
    const Case cases[] = {{22, {0, 0}, WavRead::kNotWave},
                          {24, {0, 0, 0, 0}, WavRead::kNotWave},
                          {40, {0xFF, 0xFF, 0xFF, 0x7F}, WavRead::kOk}};
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + long(c.at));
        std::istringstream in(std::string(b.begin(), b.end()));
        WavFile wav;
        EXPECT_EQ(ReadWavFile(in, wav), c.expected) << c.at;
        if (c.expected == WavRead::kOk) {
            EXPECT_EQ(wav.data.size(), good.size() - 44);  // what the file holds
        }
    }
}

TEST(WavePlayer, AudioInSoundcardModeIsSilentAndModeChangeAsksForRestart) {
    Sox({"-n", "-r", "44100", "-b", "16", "-c", "1", WavPath("ain"), "synth", "0.1", "sine", "441"});
    PlayerRig file_mode("ain", 0.1f, 0.5f, 44100.0f, true);
    file_mode.RunTo(1000);
    EXPECT_GT(MaxAbs(file_mode.left->m_samples, 0, 1000), 0.1f);

    ContainerEngine e(64);
    auto* in = e.Add<ug_wave_in>();
    auto* rec = e.Add<Recorder>();
    ug_base::Connect(in->GetPlug(ug_wave_in::PN_LEFT_OUT), rec->GetPlug(Recorder::PN_IN));
    in->GetPlug(ug_wave_in::PN_FILE_NAME)->SetValueFromText("ain");
    e.Build();
    e.Start();
    e.Run(512);
    EXPECT_EQ(MaxAbs(rec->m_samples, 0, 512), 0.0f);
    file_mode.player->GetPlug(ug_wave_in::PN_MODE)->SetValueFromText("1");
    file_mode.RunTo(2000);
    EXPECT_EQ(file_mode.Messages(), std::vector<std::string>{"ug_wave_in : For change to take effect, Restart sound"});
}

// ---- recorders ----

struct RecorderRig {
    RecorderRig(bool audio_out, float left_value, const float* right_value, const char* seconds,
                const char* format = "0", const char* mode = "0")
        : e(64) {
        e.app.m_sample_rate = 44100.0f;
        e.app.m_file_folder = dir.Path() + "/";
        unit = audio_out ? e.Add<ug_wave_out>() : e.Add<ug_wave_recorder>();
        left = e.Add<Source>(left_value);
        ug_base::Connect(left->GetPlug(Source::PN_OUT), unit->GetPlug(ug_wave_out::PN_LEFT));
        if (right_value) {
            right = e.Add<Source>(*right_value);
            ug_base::Connect(right->GetPlug(Source::PN_OUT), unit->GetPlug(ug_wave_out::PN_RIGHT));
        }
        unit->GetPlug(ug_wave_out::PN_FILE_NAME)->SetValueFromText("take");
        const int base = audio_out ? 4 : 4;
        unit->GetPlug(base)->SetValueFromText(seconds);
        unit->GetPlug(audio_out ? 7 : 3)->SetValueFromText(format);
        unit->GetPlug(5)->SetValueFromText("0");  // no playback unless a test asks
        if (audio_out) unit->GetPlug(3)->SetValueFromText(mode);
    }
    void Start() {
        e.Build();
        e.Start();
    }
    void RunTo(uint32_t t) {
        while (e.master.SampleClock() < t) e.Run(static_cast<int>(std::min<uint32_t>(t - e.master.SampleClock(), 64)));
    }
    void Stop() { e.root->Close(); }
    std::string File() const { return dir.File("take.wav"); }
    std::vector<std::string> Messages() {
        e.app.Idle();
        return e.app.Shown();
    }

    TempDir dir{"kv_wave_rec_"};
    ContainerEngine e;
    ug_wave_out* unit;
    Source* left;
    Source* right = nullptr;
};

std::string Soxi(const std::string& flag, const std::string& path) {
    const ProcessResult r = RunProcess({"soxi", flag, path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::string StatLine(const std::string& path, const std::string& channel, const std::string& key) {
    const ProcessResult r = RunProcess({"sox", path, "-n", "remix", channel, "stat"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const size_t at = r.err.find(key);
    if (at == std::string::npos) return "";
    const size_t colon = r.err.find(':', at);
    size_t end = r.err.find('\n', colon);
    std::string v = r.err.substr(colon + 1, end - colon - 1);
    v.erase(0, v.find_first_not_of(' '));
    return v;
}

TEST(WaveRecorder, SixteenBitStereoHoldsExactlyTheSampleTimeAndAsksToStop) {
    const float minus_ten = -1.0f;
    RecorderRig rig(false, 1.0f, &minus_ten, "0.1");
    rig.Start();
    rig.RunTo(4409);
    EXPECT_FALSE(rig.e.master.IsStopping());
    rig.RunTo(4410);
    EXPECT_TRUE(rig.e.master.IsStopping());
    rig.RunTo(9000);  // the host goes on: nothing more is appended
    rig.Stop();
    EXPECT_EQ(Soxi("-r", rig.File()), "44100");
    EXPECT_EQ(Soxi("-c", rig.File()), "2");
    EXPECT_EQ(Soxi("-b", rig.File()), "16");
    EXPECT_EQ(Soxi("-s", rig.File()), "4410");
    EXPECT_EQ(StatLine(rig.File(), "1", "Maximum amplitude"), "0.998993");
    EXPECT_EQ(StatLine(rig.File(), "2", "Minimum amplitude"), "-0.998993");
    const std::vector<uint8_t> b = ReadBytes(rig.File());
    ASSERT_EQ(b.size(), 44u + 4410u * 4u);
    int16_t s[2];
    std::memcpy(s, b.data() + 44, 4);
    EXPECT_EQ(s[0], 32735);
    EXPECT_EQ(s[1], -32735);
}

TEST(WaveRecorder, FloatMonoWhenRightHasNoSource) {
    RecorderRig rig(false, 0.25f, nullptr, "0.01", "1");
    rig.Start();
    rig.RunTo(2000);
    rig.Stop();
    const std::vector<uint8_t> b = ReadBytes(rig.File());
    ASSERT_EQ(b.size(), 44u + 441u * 4u);
    EXPECT_EQ(b[20], 3);   // IEEE float
    EXPECT_EQ(b[22], 1);   // mono
    EXPECT_EQ(b[34], 32);
    float v;
    std::memcpy(&v, b.data() + 44 + 4 * 100, 4);
    EXPECT_EQ(v, 0.25f);
    EXPECT_EQ(Soxi("-s", rig.File()), "441");
}

TEST(WaveRecorder, FiveVoltsRecordedPlayBackAtTwoAndAHalf) {
    {
        RecorderRig rig(false, 0.5f, nullptr, "0.2");
        rig.Start();
        rig.RunTo(9000);
        rig.Stop();
        std::filesystem::copy_file(rig.File(), WavPath("five"), std::filesystem::copy_options::overwrite_existing);
    }
    PlayerRig play("five", 0.1f);
    play.RunTo(6000);
    EXPECT_NEAR(play.left->m_samples[3000], 0.25f, 1e-3f);
}

TEST(WaveRecorder, FinishedFileGoesToThePlayerAfterItsHeader) {
    static std::string played;
    static std::vector<uint8_t> at_play;
    const platform::WavFilePlayer before = platform::SetWavFilePlayer([](const std::string& path) {
        played = path;
        at_play = ReadBytes(path);
    });
    RecorderRig rig(false, 0.1f, nullptr, "0.01");
    rig.unit->GetPlug(5)->SetValueFromText("1");
    rig.Start();
    rig.RunTo(1000);
    EXPECT_TRUE(played.empty());
    rig.Stop();
    platform::SetWavFilePlayer(before);
    EXPECT_EQ(played, rig.File());
    ASSERT_EQ(at_play.size(), 44u + 882u);
    uint32_t data_size;
    std::memcpy(&data_size, at_play.data() + 40, 4);
    EXPECT_EQ(data_size, 882u);
}

TEST(WaveRecorder, AudioOutModes) {
    {  // Speaker (the default): nothing written, no stop.
        RecorderRig rig(true, 0.1f, nullptr, "0.01", "0", "1");
        rig.Start();
        rig.RunTo(2000);
        rig.Stop();
        EXPECT_FALSE(std::filesystem::exists(rig.File()));
        EXPECT_FALSE(rig.e.master.IsStopping());
    }
    {  // No Audio with stats: no file, the stop, the report.
        RecorderRig rig(true, 0.1f, nullptr, "0.01", "0", "2");
        rig.unit->GetPlug(6)->SetValueFromText("1");
        rig.Start();
        rig.RunTo(2000);
        EXPECT_TRUE(rig.e.master.IsStopping());
        rig.Stop();
        EXPECT_FALSE(std::filesystem::exists(rig.File()));
        const auto shown = rig.Messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].rfind("ug_wave_out : 0.0 seconds of sound rendered in ", 0), 0u) << shown[0];
    }
    EXPECT_EQ(ug_wave_out::StatsText(4.0, 0.5), "4.0 seconds of sound rendered in 0.50 s.  Efficiency = 800.00%\n");
    EXPECT_EQ(ug_wave_out::StatsText(4.0, 0.0), "4.0 seconds of sound rendered in 0.00 s.  Efficiency = 0.00%\n");
}

TEST(WaveRecorder, FormatChangeAsksForRestartOnTheRecorderOnly) {
    for (bool audio_out : {false, true}) {
        RecorderRig rig(audio_out, 0.1f, nullptr, "1", "0", "0");
        rig.Start();
        rig.RunTo(256);
        rig.unit->GetPlug(audio_out ? 7 : 3)->SetValueFromText("1");
        rig.RunTo(512);
        rig.Stop();
        const auto shown = rig.Messages();
        EXPECT_EQ(shown.size(), audio_out ? 0u : 1u);
    }
}

TEST(WaveRecorder, NameClimbingOutIsRefusedAndSaysWhy) {
    RecorderRig rig(false, 0.1f, nullptr, "0.01");
    rig.unit->GetPlug(ug_wave_out::PN_FILE_NAME)->SetValueFromText("../escape");
    rig.Start();
    rig.RunTo(1000);
    rig.Stop();
    EXPECT_TRUE(rig.e.master.IsStopping());
    const auto shown = rig.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("../escape.wav: not recorded: a file name may not go up a folder"), std::string::npos)
        << shown[0];
}

// Names that lead to a file the recorder may not replace: the file stays
// as it was, byte for byte, and the one message says why.
TEST(WaveRecorder, NamesThatAreNotOursToReplaceAreRefusedAndSayWhy) {
    TempDir outside("kv_outside_");
    const std::string notes = outside.File("notes.txt");
    const std::string text = "my notes\nkept\n";
    const struct {
        const char* what;
        std::string name;
        const char* reason;
    } cases[] = {
        {"absolute name of a text file", notes, "the file there is not a recording of this kind"},
        {"symbolic link to it", "link", "the name is a symbolic link"},
        {"folder that is a link elsewhere", "out/take", "/out is a symbolic link that leads outside the plug-in's folders"},
        {"climbing out", "../notes", "a file name may not go up a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(test::WriteText(notes, text));
        RecorderRig rig(false, 0.1f, nullptr, "0.01");
        std::filesystem::create_symlink(notes, rig.dir.File("link.wav"));
        std::filesystem::create_directory_symlink(outside.Path(), rig.dir.File("out"));
        rig.unit->GetPlug(ug_wave_out::PN_FILE_NAME)->SetValueFromText(c.name);
        rig.Start();
        rig.RunTo(1000);
        rig.Stop();
        EXPECT_TRUE(rig.e.master.IsStopping());
        EXPECT_EQ(test::ReadBytes(notes), std::vector<uint8_t>(text.begin(), text.end()));
        EXPECT_FALSE(std::filesystem::exists(outside.File("take.wav")));
        const auto shown = rig.Messages();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(": not recorded: "), std::string::npos) << shown[0];
        EXPECT_NE(shown[0].find(c.reason), std::string::npos) << shown[0];
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside.Path()), {}), 1);
    }
}

std::vector<uint8_t> OldWav() {
    std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E'};
    bytes.resize(48, 7);
    return bytes;
}

// Files in the folder other than the target (temporary files left behind).
std::vector<std::string> Others(const std::string& folder, const std::string& target) {
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().string() != target) others.push_back(entry.path().string());
    return others;
}

TEST(WaveRecorder, AnExistingRecordingIsReplacedOnlyWhenTheRecordingCloses) {
    RecorderRig rig(false, 0.25f, nullptr, "1");
    ASSERT_TRUE(test::WriteBytes(rig.File(), OldWav()));
    rig.Start();
    rig.RunTo(8192);
    EXPECT_EQ(test::ReadBytes(rig.File()), OldWav());  // still the old file while recording
    rig.RunTo(50000);
    rig.Stop();
    EXPECT_EQ(test::ReadBytes(rig.File()).size(), 44u + 2u * 44100u);
    EXPECT_TRUE(rig.Messages().empty());
    EXPECT_TRUE(Others(rig.dir.Path(), rig.File()).empty());
}

TEST(WaveRecorder, ARecordingThatFailsMidwayLeavesTheOldFileWhole) {
    RecorderRig rig(false, 0.25f, nullptr, "2");
    ASSERT_TRUE(test::WriteBytes(rig.File(), OldWav()));
    // A file size limit stands in for a full disk.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 30000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    rig.Start();
    rig.RunTo(44100);
    rig.Stop();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(test::ReadBytes(rig.File()), OldWav());
    // One message, whether the audio side or the closing header met the
    // failure first.
    const auto shown = rig.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("ug_wave_recorder : Error writing file", 0), 0u) << shown[0];
    EXPECT_TRUE(Others(rig.dir.Path(), rig.File()).empty());
}

TEST(WaveRecorder, ARelativeNameMakesItsFileTypesFolder) {
    RecorderRig rig(false, 0.25f, nullptr, "0.01");
    rig.e.app.m_file_folder = rig.dir.Path() + "/recordings/wav/";
    rig.Start();
    rig.RunTo(1000);
    rig.Stop();
    EXPECT_TRUE(rig.Messages().empty());
    EXPECT_EQ(test::ReadBytes(rig.dir.Path() + "/recordings/wav/take.wav").size(), 44u + 2u * 441u);
}

TEST(WaveRecorder, SixteenBitConversion) {
    const struct {
        float in;
        int16_t out;
    } cases[] = {{1.0f, 32735}, {-1.0f, -32735}, {0.5f, 16384}, {std::nanf(""), -32735}, {0.0f, 0},
                 {1.0f / 65536.0f, 0}, {3.0f / 65536.0f, 2}};
    for (const auto& c : cases) EXPECT_EQ(ug_wave_out::To16Bit(c.in), c.out) << c.in;
}

// ---- shells and placeholders ----

TEST(SoundCardShells, SoundInIsSilentAndSoundOutStopsTheWalks) {
    ContainerEngine e(64);
    auto* in = e.Add<ug_soundcard_in>();
    auto* out = e.Add<ug_soundcard_out>();
    auto* osc = e.Add<Source>(0.3f);
    auto* rec = e.Add<Recorder>();
    ug_base::Connect(in->GetPlug(0), rec->GetPlug(Recorder::PN_IN));
    ug_base::Connect(osc->GetPlug(Source::PN_OUT), out->GetPlug(2));
    e.Build();
    e.Start();
    e.Run(256);
    EXPECT_EQ(MaxAbs(rec->m_samples, 0, 256), 0.0f);
    EXPECT_NE(out->m_flags & UGF_NO_PROPAGATE, 0);
    std::vector<InterfaceObject> pins;
    out->ListInterface(pins);
    ASSERT_EQ(pins.size(), 12u);
    EXPECT_EQ(pins[11].GetName(), "12");
}

TEST(ObsoletePlaceholders, LoadSilentAndSayTheyAreObsoleteAtEachStart) {
    ContainerEngine e(64);
    auto* sw = e.Add<ug_obs_USwitch_v1>();
    auto* sw2 = e.Add<ug_obs_USwitch2_v1>();
    auto* button = e.Add<ug_obs_UPushButton>();
    auto* osc = e.Add<Source>(0.3f);
    auto* rec = e.Add<Recorder>();
    ug_base::Connect(osc->GetPlug(Source::PN_OUT), sw->GetPlug(1));
    ug_base::Connect(sw->GetPlug(4), rec->GetPlug(Recorder::PN_IN));  // "Output 3"
    e.Build();
    e.Start();
    e.Run(256);
    EXPECT_EQ(MaxAbs(rec->m_samples, 0, 256), 0.0f);
    e.app.Idle();
    const std::string text = " : " + std::string(" This patch contains an obsolete module, it will be disabled");
    std::vector<std::string> shown = e.app.Shown();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"ug_obs_UPushButton" + text, "ug_obs_USwitch2_v1" + text,
                                                "ug_obs_USwitch_v1" + text}));
    std::vector<InterfaceObject> pins;
    button->ListInterface(pins);
    ASSERT_EQ(pins.size(), 11u);
    EXPECT_EQ(pins[10].GetName(), "Toggle");
    (void)sw2;
}

TEST(ObsoletePlaceholders, PushButtonDocumentIsADoubleControl) {
    std::unique_ptr<CDocOb> doc(Ctl_PushButton::CreateForModuleType(nullptr));
    auto* button = dynamic_cast<Ctl_PushButton*>(doc.get());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetDatatype(), DT_DOUBLE);
    EXPECT_EQ(Ctl_PushButton::s_class.m_name, "Ctl_PushButton");
    EXPECT_EQ(Ctl_PushButton::s_class.m_schema, 1);
}

// ---- OS command ----

TEST(OsCommand, SplitsWordsWithoutAShell) {
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"ls -l", {"ls", "-l"}},
        {"sh -c \"echo x >> marker\"", {"sh", "-c", "echo x >> marker"}},
        {"say \\\"hi\\\" $HOME `x`", {"say", "\"hi\"", "$HOME", "`x`"}},
        {"C:\\path\\prog.exe \"\"", {"C:\\path\\prog.exe", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLauncher::SplitWords(c.line), c.words) << c.line;
}

struct CommandRig {
    explicit CommandRig(float trigger, bool trusted = true) : e(64) {
        e.app.m_install_dir = dir.Path() + "/";
        e.app.m_may_run_commands = trusted;
        unit = e.Add<ug_system_command>();
        source = e.Add<Source>(trigger);
        ug_base::Connect(source->GetPlug(Source::PN_OUT), unit->GetPlug(ug_system_command::PN_TRIGGER));
        unit->GetPlug(ug_system_command::PN_COMMAND)->SetValueFromText("sh -c \"echo x >> marker\"");
        e.Build();
        e.Start();
    }
    void RunTo(uint32_t t) {
        while (e.master.SampleClock() < t) e.Run(static_cast<int>(std::min<uint32_t>(t - e.master.SampleClock(), 64)));
    }
    // Lines in the marker once the started commands had time to finish.
    size_t Lines(size_t expected) {
        e.master.Launcher()->WaitForPosted();
        size_t n = 0;
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(dir.File("marker"));
            std::string line;
            n = 0;
            while (std::getline(in, line)) ++n;
            if (n >= expected && i > 20) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return n;
    }
    TempDir dir{"kv_oscmd_"};
    ContainerEngine e;
    ug_system_command* unit;
    Source* source;
};

TEST(OsCommand, EachRiseStartsTheCommandInTheInstallFolder) {
    CommandRig rig(0.0f);
    rig.source->At(100, Source::CODE_STATIC, 500);
    rig.source->At(300, Source::CODE_STATIC, 0);
    rig.source->At(1000, Source::CODE_STATIC, 500);
    rig.source->At(1010, Source::CODE_STATIC, 200);   // 2 V: still high
    rig.source->At(1020, Source::CODE_STATIC, 400);
    rig.RunTo(3000);
    EXPECT_EQ(rig.Lines(2), 2u);
    EXPECT_EQ(rig.e.master.Launcher()->StartedCount(), 2u);
}

TEST(OsCommand, LineTheApplicationRefusesRunsNothingAndSaysWhy) {
    CommandRig rig(0.5f, false);
    rig.RunTo(2000);
    rig.e.master.Launcher()->WaitForPosted();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(rig.dir.File("marker")));
    EXPECT_EQ(rig.e.master.Launcher()->StartedCount(), 0u);
    rig.e.app.Idle();
    EXPECT_EQ(rig.e.app.Shown(), std::vector<std::string>{"refused: sh -c \"echo x >> marker\""});
}

TEST(OsCommand, StartLevelDecides) {
    const struct {
        float trigger;
        size_t lines;
    } cases[] = {{0.5f, 1}, {0.25f, 0}, {std::nanf(""), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trigger);
        CommandRig rig(c.trigger);
        rig.RunTo(2000);
        EXPECT_EQ(rig.Lines(c.lines), c.lines);
    }
}

TEST(OsCommand, StreamingTriggerRunsAtTheRisingSampleAndIgnoresCommandEdits) {
    CommandRig rig(0.0f);
    rig.source->At(64, Source::CODE_STREAM);  // ramps 0 .. 255/256 every 256 samples
    rig.RunTo(300);
    rig.unit->GetPlug(ug_system_command::PN_COMMAND)->SetValueFromText("sh -c \"echo y >> marker\"");
    rig.RunTo(1024);
    // Rises at clock 86 (86/256 > 1/3), 342, 598, 854 (falls at each wrap).
    EXPECT_EQ(rig.Lines(4), 4u);
    // The edit reaches only the rises after it (processes end in any order).
    std::ifstream in(rig.dir.File("marker"));
    std::string line;
    int x = 0;
    while (std::getline(in, line)) x += line == "x";
    EXPECT_EQ(x, 1);
}

}  // namespace
