// kv_host driven as a user runs it: real plug-ins, MIDI files made by
// csvmidi, input WAVs made by sox, outputs checked with sox and our reader.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/tools/dpf_plugins.h"
#include "tests/tools/process_runner.h"
#include "tools/kv_host/wav_io.h"

using kv::test::ProcessResult;
using kv::test::RunProcess;
using kv::test::TempDir;
using kv::test::WriteText;
using kv::tools::ReadWav;
using kv::tools::WavData;

namespace {

// Puts the path of the kv_host binary in front as the program to run. The list is taken by value,
// so the argument lists held in the const case tables stay as they are.
ProcessResult KvHost(std::vector<std::string> args) {
    args.insert(args.begin(), KV_HOST_PATH);
    return RunProcess(args);
}

// ASSERT_ macros need a function returning void, and a failed one leaves just this helper. Callers
// therefore wrap the call in ASSERT_NO_FATAL_FAILURE, without which the test would run on with no
// MIDI file.
void MakeMidi(const std::string& csv, const std::string& path) {
    const std::string csv_path = path + ".csv";
    ASSERT_TRUE(WriteText(csv_path, csv));
    // With -z csvmidi stops at a bad record instead of warning and going on, so a slip in the CSV
    // text shows up here and not as a puzzling render later.
    auto r = RunProcess({"csvmidi", "-z", csv_path, path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

// EXPECT_ is used because an ASSERT_ cannot return from a function with a result. After a failed
// read the caller gets w as ReadWav left it, so check the channel count before indexing.
WavData Read(const std::string& path) {
    WavData w;
    std::string error;
    EXPECT_TRUE(ReadWav(path, w, error)) << error;
    return w;
}

// Frame count as sox reports it.
long SoxSamples(const std::string& path) {
    // sox counts samples per channel, so the number compares directly with WavData::Frames(): a
    // stereo file of 66150 frames gives 66150, not 132300.
    auto r = RunProcess({"sox", "--i", "-s", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // stol stops at the newline after the number. Output with no number makes it throw, which
    // gtest reports as a failure of the test.
    return std::stol(r.out);
}

// Compares with exact zero, without a threshold, so the slightest noise before a note counts as
// its start. A silent signal gives v.size(), which an expected position inside the file cannot
// match.
size_t FirstNonZero(const std::vector<float>& v) {
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f) return i;
    return v.size();
}

// Covers the half-open range from..to. It needs from < to, since an empty range divides zero by
// zero and gives NaN, and to must not exceed v.size() because nothing checks the index.
double Rms(const std::vector<float>& v, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(v[i]) * v[i];
    return std::sqrt(sum / double(to - from));
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A note-on after a tempo change: 480 ticks at 120 bpm (0.5 s) then 240 at
// 90 bpm (1/3 s): 0.8333.. s = sample 40000 at 48 kHz (inside block 78 of 512).
const char* const kOneNote =
    "0, 0, Header, 1, 2, 480\n"
    "1, 0, Start_track\n"
    "1, 0, Tempo, 500000\n"
    "1, 480, Tempo, 666667\n"
    "1, 480, End_track\n"
    "2, 0, Start_track\n"
    "2, 720, Note_on_c, 0, 69, 110\n"
    "2, 1200, Note_off_c, 0, 69, 0\n"
    "2, 1440, End_track\n"
    "0, 0, End_of_file\n";

}  // namespace

TEST(KvHost, InfoPrintsWhatAHostSees) {
    ASSERT_NO_FATAL_FAILURE(kv::test::RequireDpfPlugins());
    auto r = KvHost({"info", kv::test::kThreeBandEq});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The id is four characters packed with the first in the top byte: 'D3EQ' is 0x44334551, which
    // is 1144210769. Strings ending in \n also pin the end of their line, so an extra digit or
    // word there fails.
    for (const char* line : {"name: 3 Band EQ\n", "vendor: DISTRHO\n", "product: 3BandEQ\n",
                             "unique id: 1144210769 'D3EQ'\n", "category: effect (1)\n", "inputs: 2\n", "outputs: 2\n",
                             "flags: synth=no chunks=no editor=yes replacing=yes double=no\n",
                             "programs: 1 (current 0)\n  program 0: \"Default\"\n", "parameters: 6\n",
                             "  param 0: \"Low\" value=0.500000 display=\"0.000000\" label=\"dB\"\n"}) {
        EXPECT_TRUE(Contains(r.out, line)) << "missing: " << line << "\nin:\n" << r.out;
    }

    // The opposite kind of plug-in: a synth with no audio inputs that takes MIDI.
    r = KvHost({"info", kv::test::kKars});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The flags and the "can do" entries have no \n, so what follows them on their lines is left
    // open.
    for (const char* line : {"name: Kars\n", "unique id: 1145795187 'DKrs'\n", "inputs: 0\n", "outputs: 1\n",
                             "flags: synth=yes chunks=no", "can do: receiveVstMidiEvent=1", "parameters: 3\n"}) {
        EXPECT_TRUE(Contains(r.out, line)) << "missing: " << line << "\nin:\n" << r.out;
    }
}

// A plug-in named without a folder is the file in the current folder, as
// for any command-line tool (the dynamic loader alone would search its
// library folders instead).
TEST(KvHost, ABareFileNameIsInTheCurrentFolder) {
    TempDir dir;
    std::filesystem::copy_file(KV_TEST_PLUGIN_VALID, dir.File("plug.so"));
    // The cd comes first, so KV_HOST_PATH has to be absolute or it would be looked up from the
    // temporary folder. The && keeps kv_host from running in the wrong folder if cd fails, and the
    // single quotes hold as long as no path contains one.
    auto r = RunProcess({"sh", "-c", "cd '" + dir.Path() + "' && exec '" + KV_HOST_PATH + "' info plug.so"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "name: KV Test Plugin\n")) << r.out;
}

TEST(KvHost, RenderedSynthStartsAtTheNoteOnsSampleAndLastsMidiPlusTail) {
    ASSERT_NO_FATAL_FAILURE(kv::test::RequireDpfPlugins());
    TempDir dir;
    const std::string mid = dir.File("note.mid");
    ASSERT_NO_FATAL_FAILURE(MakeMidi(kOneNote, mid));
    // End of the MIDI file: tick 1440 = 0.5 s + 960 ticks at 90 bpm = 1.8333.. s;
    // at 48 kHz 88000 samples (rounded from 88000.032); plus a 0.25 s tail.
    const long expected_frames = 88000 + 12000;
    struct Case {
        std::vector<std::string> extra;
        const char* encoding;
    };
    // The note-on at sample 40000 lands at a different place in each block size: offset 0 of block
    // 400 with 100, offset 2 of block 5714 with 7. With 7 the 100000 frames also leave a last
    // block of 5. The last case passes the value in the --option=value form, and the first and
    // last show that 32-bit float is the default.
    const Case cases[] = {
        {{}, "32-bit float"},
        {{"--bits", "16", "--block", "100"}, "16-bit PCM"},
        {{"--block=7"}, "32-bit float"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const std::string out = dir.File("kars.wav");
        std::vector<std::string> args{"render", kv::test::kKars, "--midi", mid, "--out", out, "--tail", "0.25"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto r = KvHost(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // 100000 frames / 48000 Hz = 2.0833 s. No --rate is given, so this also pins the default
        // rate of 48000.
        EXPECT_TRUE(Contains(r.out, "kv_host: rendered 2.083 s (100000 frames, 1 channels, " + std::string(c.encoding)))
            << r.out;
        // The note-on and the note-off; the two tempo events and the track ends in the file are
        // not counted.
        EXPECT_TRUE(Contains(r.out, "kv_host: 2 MIDI events sent")) << r.out;
        EXPECT_TRUE(Contains(r.out, "real time")) << r.out;
        EXPECT_TRUE(r.err.empty()) << "no progress line without a terminal: " << r.err;

        EXPECT_EQ(SoxSamples(out), expected_frames);
        WavData w = Read(out);
        ASSERT_EQ(w.channels.size(), 1u);
        ASSERT_EQ(w.Frames(), size_t(expected_frames));
        EXPECT_EQ(FirstNonZero(w.channels[0]), 40000u) << "silence before the note-on, sound from its sample";
        // The window lies inside the held note: 480 ticks at 90 bpm are 2/3 s, so the key is down
        // from sample 40000 to 72000.
        EXPECT_GT(Rms(w.channels[0], 40000, 64000), 0.05);
    }
}

TEST(KvHost, ProgressLineOnlyOnATerminalAndForLongRenders) {
    // script(1) runs kv_host on a pseudo-terminal (its output there comes
    // back on script's stdout, newlines as CR LF). A render over 10 s of
    // audio shows a progress line updated in place and ending at 100 %
    // with a newline; a shorter one shows none; without a terminal nothing
    // reaches stderr at all.
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/script")) << "script (package bsdutils) is missing";
    TempDir dir;
    const std::string mid = dir.File("note.mid");
    ASSERT_NO_FATAL_FAILURE(MakeMidi(kOneNote, mid));
    // script takes the command as one string and hands it to a shell, so the paths in it must hold
    // no blanks or other characters the shell would act on.
    const std::string render = std::string(KV_HOST_PATH) + " render " + KV_TEST_PLUGIN_VALID + " --midi " + mid +
                               " --out " + dir.File("out.wav");
    // 1.833 s of MIDI and a 9 s tail: 10.833 s.
    auto r = RunProcess({"script", "-qec", render + " --tail 9", "/dev/null"});
    // The -e option makes script exit with the code of the command it ran, so this checks kv_host
    // and not just script. The typescript goes to /dev/null.
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "\rkv_host: rendering 10.8 / 10.8 s (100%)\r\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "kv_host: peak ")) << r.out;

    // 1.833 s and an 8 s tail: 9.833 s.
    r = RunProcess({"script", "-qec", render + " --tail 8", "/dev/null"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // Same file and plug-in, one second less tail: 88000 + 384000 frames = 9.833 s, just under the
    // 10 s at which the line starts to appear.
    EXPECT_FALSE(Contains(r.out, "rendering")) << r.out;
    EXPECT_TRUE(Contains(r.out, "kv_host: rendered 9.833 s")) << r.out;

    // The long render again, now with its output captured directly, so the missing terminal is the
    // one thing that can keep the line away.
    r = KvHost({"render", KV_TEST_PLUGIN_VALID, "--midi", mid, "--out", dir.File("out.wav"), "--tail", "9"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// --param sets host parameters before the first block, by index or by
// name, in the order given; the test plug-in's gain scales its input by
// 2 x the parameter, so the output level shows the value that took effect.
TEST(KvHost, ParamSetsHostParametersBeforeRendering) {
    TempDir dir;
    const std::string in = dir.File("sine.wav");
    // At a peak of 0.25 the largest gain in the table, 2, reaches 0.5, well below full scale, so
    // clipping cannot disturb the measured level.
    ASSERT_EQ(RunProcess({"sox", "-n", "-r", "48000", "-b", "16", "-c", "1", in, "synth", "0.5", "sine", "1000",
                          "vol", "0.25"})
                  .exit_code,
              0);
    const WavData x = Read(in);
    ASSERT_EQ(x.channels.size(), 1u);
    const double in_rms = Rms(x.channels[0], 0, x.Frames());
    struct Case {
        std::vector<std::string> params;
        double gain;
        const char* reported;
    };
    // The expected gain is twice the last value given for parameter 0. In the fourth case Gain=1
    // and 0=0.125 name the same parameter, so the later one wins and the gain is 0.25. With no
    // option the plug-in's own 0.5 gives 1. In the last case the option ends at the first '=' and
    // the rest, Gain=0, is the value.
    const Case cases[] = {
        {{}, 1.0, nullptr},
        {{"0=0.25"}, 0.5, "kv_host: parameter 0 \"Gain\" set to 0.250000 (display \"0.50\" label \"x\")\n"},
        {{"Gain=1"}, 2.0, "kv_host: parameter 0 \"Gain\" set to 1.000000 (display \"2.00\" label \"x\")\n"},
        {{"Gain=1", "Mode=0.5", "0=0.125"}, 0.25, "kv_host: parameter 1 \"Mode\" set to 0.500000 (display \"0.50\" label \"\")\n"},
        {{"--param=Gain=0"}, 0.0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        const std::string out = dir.File("out.wav");
        std::vector<std::string> args{"render", KV_TEST_PLUGIN_VALID, "--in", in, "--out", out, "--tail", "0"};
        for (const std::string& p : c.params) {
            // rfind with position 0 can match just at the start, so this asks whether p begins
            // with "--". Such an entry is already a whole option and goes through unchanged; the
            // others get --param as a separate argument before them.
            if (p.rfind("--", 0) == 0) {
                args.push_back(p);
                continue;
            }
            args.push_back("--param");
            args.push_back(p);
        }
        auto r = KvHost(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        if (c.reported) EXPECT_TRUE(Contains(r.out, c.reported)) << r.out;
        const WavData y = Read(out);
        ASSERT_EQ(y.channels.size(), 2u);
        // With --tail 0 the render is exactly as long as the input, which lets both levels be
        // measured over the same span.
        ASSERT_EQ(y.Frames(), x.Frames());
        // The tolerance is 0.1 % of the input level; the added 1e-6 is a small absolute allowance
        // that does not depend on that level.
        EXPECT_NEAR(Rms(y.channels[1], 0, y.Frames()), c.gain * in_rms, 1e-3 * in_rms + 1e-6);
    }
}

TEST(KvHost, NoteOffsetsAreSampleExactAcrossBlocksAndMidiComesBack) {
    // The test plug-in marks each note-on with an impulse at its offset and
    // sends every event back to the host.
    TempDir dir;
    const std::string mid = dir.File("notes.mid");
    // One track at 96 ticks per quarter and one second per quarter makes a tick exactly 500
    // samples, so no position depends on rounding. Ticks 0 and 96 put notes on the very first
    // sample and on the end of the track.
    ASSERT_NO_FATAL_FAILURE(MakeMidi("0, 0, Header, 0, 1, 96\n"
                                     "1, 0, Start_track\n"
                                     "1, 0, Tempo, 1000000\n"
                                     "1, 0, Note_on_c, 0, 60, 1\n"
                                     "1, 1, Note_on_c, 0, 61, 1\n"
                                     "1, 25, Note_on_c, 0, 62, 1\n"
                                     "1, 25, Note_off_c, 0, 62, 0\n"
                                     "1, 96, Note_on_c, 0, 63, 1\n"
                                     "1, 96, End_track\n"
                                     "0, 0, End_of_file\n",
                                     mid));
    // 96 ticks per second at 48 kHz: ticks 0, 1, 25, 96 -> samples 0, 500, 12500, 48000.
    const std::string out = dir.File("out.wav");
    // 333 divides none of the later positions, so each falls inside a block: 500 is offset 167 of
    // block 1, 12500 is offset 179 of block 37, 48000 is offset 48 of block 144. An offset counted
    // from the wrong block would shift the impulse.
    auto r = KvHost({"render", KV_TEST_PLUGIN_VALID, "--midi", mid, "--out", out, "--block", "333", "--tail", "0.01"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Four note-ons and the note-off that shares tick 25 with one of them.
    EXPECT_TRUE(Contains(r.out, "kv_host: 5 MIDI events sent, 5 received")) << r.out;
    WavData w = Read(out);
    ASSERT_EQ(w.channels.size(), 2u);
    // The MIDI lasts 48000 samples, numbered 0 to 47999, so the note-on at its end sounds on the
    // first sample of the tail. With no tail there would be no frame to hold that impulse.
    ASSERT_EQ(w.Frames(), 48000u + 480u);
    std::vector<size_t> impulses;
    for (size_t i = 0; i < w.Frames(); ++i)
        if (w.channels[0][i] != 0.0f) impulses.push_back(i);
    // The note-off at tick 25 must add no impulse of its own.
    EXPECT_EQ(impulses, (std::vector<size_t>{0, 500, 12500, 48000}));
}

TEST(KvHost, EffectAtNeutralSettingsKeepsTheInputLevel) {
    ASSERT_NO_FATAL_FAILURE(kv::test::RequireDpfPlugins());
    TempDir dir;
    const std::string in = dir.File("sine.wav");
    auto s = RunProcess({"sox", "-n", "-r", "44100", "-b", "16", "-c", "1", in, "synth", "1", "sine", "1000", "vol", "0.5"});
    ASSERT_EQ(s.exit_code, 0) << s.err;
    const std::string out = dir.File("eq.wav");
    // No --midi: an effect fed from the input; the input's rate is used.
    auto r = KvHost({"render", kv::test::kThreeBandEq, "--in", in, "--out", out, "--tail", "0.5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // One second of input and half a second of tail at 44100 Hz: 44100 + 22050 = 66150 frames.
    EXPECT_TRUE(Contains(r.out, "kv_host: rendered 1.500 s (66150 frames, 2 channels, 32-bit float)")) << r.out;
    // The sine peaks at 0.5, and 20 log10(0.5) = -6.02 dB.
    EXPECT_TRUE(Contains(r.out, "kv_host: peak -6.0")) << r.out;
    EXPECT_EQ(SoxSamples(out), 66150);

    // sox's stat effect prints its figures on stderr, which is why the check below reads stat.err.
    // The -n discards the audio.
    auto stat = RunProcess({"sox", out, "-n", "stat"});
    ASSERT_EQ(stat.exit_code, 0);
    EXPECT_TRUE(Contains(stat.err, "Maximum amplitude:     0.50")) << stat.err;

    WavData x = Read(in);
    WavData y = Read(out);
    ASSERT_EQ(y.channels.size(), 2u);
    // Leaves out the first 4410 samples (0.1 s), where the start of the sine may still be settling
    // in the filters.
    const double in_rms = Rms(x.channels[0], 4410, 44100);
    for (int c = 0; c < 2; ++c) {
        // The mono input feeds both inputs; the level stays within 0.1 dB.
        const double out_rms = Rms(y.channels[c], 4410, 44100);
        EXPECT_NEAR(20 * std::log10(out_rms / in_rms), 0.0, 0.1) << "channel " << c;
        // The input ends at 44100; another 0.1 s is skipped so that what the filters still ring
        // out does not count as tail.
        EXPECT_LT(Rms(y.channels[c], 44100 + 4410, 66150), 1e-4) << "the tail is silent";
    }
}

TEST(KvHost, ChunkGetAndSetRoundTrip) {
    TempDir dir;
    const std::string file = dir.File("state.chunk");
    auto r = KvHost({"chunk", "get", KV_TEST_PLUGIN_VALID, file});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Each of the two fields is 13 characters, and the ';' makes 27. The message must give the
    // size of the file whose contents are compared below.
    EXPECT_TRUE(Contains(r.out, "wrote 27 bytes of chunk to " + file)) << r.out;
    std::ifstream f(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()),
              "gain=0.500000;mode=0.000000");

    // Both values differ from those just read out, so finding them in the printed parameters shows
    // that they came from the file and not from the plug-in's start state.
    ASSERT_TRUE(WriteText(file, "gain=0.250000;mode=1.000000"));
    r = KvHost({"chunk", "set", KV_TEST_PLUGIN_VALID, file});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "set 27 bytes of chunk from " + file + " (answer 1)")) << r.out;
    // The display is the gain, twice the value, so 0.50 comes from the plug-in's own state after
    // the chunk was set.
    EXPECT_TRUE(Contains(r.out, "  param 0: \"Gain\" value=0.250000 display=\"0.50\" label=\"x\"\n")) << r.out;
    EXPECT_TRUE(Contains(r.out, "  param 1: \"Mode\" value=1.000000")) << r.out;
}

TEST(KvHost, BadArgumentsExitWithUsage) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // x.so, a.mid and the rest are just names. A file that cannot be opened gives exit code 1, as
    // the next test checks, so the 2 expected here also requires arguments to be judged before
    // files are opened. 999 and 768001 sit one step outside the allowed rates. "nan" parses as a
    // number but fails every range comparison, and 99999999999 does not fit in 32 bits.
    const Case cases[] = {
        {{}, "usage:"},
        {{"play", "x.so"}, "unknown command 'play'"},
        {{"info"}, "info takes one plug-in path"},
        {{"render", "x.so", "--midi", "a.mid"}, "render needs --out OUT.wav"},
        {{"render", "x.so", "--out", "a.wav"}, "render needs --midi IN.mid or --in IN.wav"},
        {{"render", "--out", "a.wav", "--midi", "a.mid"}, "render needs a plug-in path"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--rate", "48k"}, "--rate must be a whole number"},
        // Beyond the rates the plug-in runs at: it would keep its old rate
        // under a WAV labelled with this one.
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--rate", "1000000"},
         "--rate must be a whole number of Hz from 1000 to 768000, not '1000000'"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--rate", "768001"}, "from 1000 to 768000"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--rate", "999"}, "from 1000 to 768000"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--block", "0"}, "--block must be a whole number"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--tail", "-1"}, "--tail must be a number"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--tail", "nan"}, "--tail must be a number"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--bits", "24"}, "--bits must be 16 or 32"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--gain", "2"}, "unknown option --gain"},
        {{"render", "x.so", "--midi"}, "option --midi needs a value"},
        {{"render", "x.so", "y.so", "--midi", "a.mid", "--out", "a.wav"}, "unexpected argument 'y.so'"},
        {{"chunk", "load", "x.so", "f"}, "chunk takes get|set"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--param", "0"}, "--param takes INDEX=VALUE"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--param", "=0.5"}, "--param takes INDEX=VALUE"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--param", "0=1.5"},
         "--param 0=1.5: the value must be a number from 0 to 1, not '1.5'"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--param", "Gain=-0.1"}, "must be a number from 0 to 1"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--param", "Gain=nan"}, "must be a number from 0 to 1"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--param", "Gain=half"}, "must be a number from 0 to 1"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--param", "0="}, "must be a number from 0 to 1"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--param", "99999999999=0.5"},
         "no parameter index 99999999999"},
        {{"render", "x.so", "--midi", "a.mid", "--out", "a.wav", "--param"}, "option --param needs a value"},
    };
    for (const Case& c : cases) {
        auto r = KvHost(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.message;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    }
}

TEST(KvHost, FailuresAreReportedWithNonZeroExit) {
    ASSERT_NO_FATAL_FAILURE(kv::test::RequireDpfPlugins());
    TempDir dir;
    const std::string mid = dir.File("note.mid");
    ASSERT_NO_FATAL_FAILURE(MakeMidi(kOneNote, mid));
    const std::string bad_mid = dir.File("bad.mid");
    // A header for one track at 96 ticks per quarter, then a track chunk that claims 0x10 = 16
    // bytes and ends there. Take care when editing the escapes: an octal digit after \0 or a hex
    // digit after \x60 would be read as part of the escape.
    const char truncated[] = "MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\x10";
    // The explicit length is needed because the data holds zero bytes, at the first of which a
    // plain conversion to std::string would stop. The - 1 drops the terminator the compiler adds,
    // which would otherwise be one byte of track data.
    ASSERT_TRUE(WriteText(bad_mid, std::string(truncated, sizeof truncated - 1)));
    const std::string sine = dir.File("sine.wav");
    ASSERT_EQ(RunProcess({"sox", "-n", "-r", "44100", "-b", "16", sine, "synth", "0.1", "sine", "440"}).exit_code, 0);
    const std::string fast = dir.File("fast.wav");
    // Above the 768000 Hz limit. Here the rate comes from the input file and not from --rate, so
    // it is found on reading the file and ends in exit code 1 instead of 2.
    ASSERT_EQ(RunProcess({"sox", "-n", "-r", "1000000", "-b", "16", fast, "synth", "0.01", "sine", "440"}).exit_code, 0);
    const std::string out = dir.File("out.wav");

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // These command lines are well formed and fail on what the files or the plug-in turn out to
    // be. So "2=0.5" belongs here, because the number of parameters is known once the plug-in is
    // loaded, and a valid Gain=0.5 before it does not save the render. "gain" against "Gain" shows
    // that names are matched by case.
    const Case cases[] = {
        {{"info", dir.File("missing.so")}, dir.File("missing.so") + ": cannot load: "},
        {{"info", KV_TEST_PLUGIN_BAD_MAGIC}, std::string(KV_TEST_PLUGIN_BAD_MAGIC) + ": not a VST 2 plug-in"},
        {{"render", kv::test::kKars, "--midi", dir.File("missing.mid"), "--out", out},
         dir.File("missing.mid") + ": cannot open"},
        {{"render", kv::test::kKars, "--midi", bad_mid, "--out", out},
         bad_mid + ": track 0: chunk length 16 exceeds the 0 bytes left in the file"},
        {{"render", kv::test::kKars, "--in", sine, "--out", out}, "the plug-in has no audio inputs to take"},
        {{"render", kv::test::kThreeBandEq, "--in", sine, "--rate", "48000", "--out", out},
         "is at 44100 Hz but --rate is 48000"},
        {{"render", kv::test::kThreeBandEq, "--in", fast, "--out", out},
         fast + " is at 1000000 Hz; kv_host renders at 1000 to 768000 Hz"},
        {{"render", kv::test::kKars, "--midi", mid, "--out", dir.File("no/folder/out.wav")},
         dir.File("no/folder/out.wav") + ": cannot create"},
        {{"chunk", "get", kv::test::kKars, dir.File("c.bin")}, "keeps no state chunk"},
        {{"chunk", "set", KV_TEST_PLUGIN_VALID, dir.File("missing.chunk")}, dir.File("missing.chunk") + ": cannot open"},
        {{"render", KV_TEST_PLUGIN_VALID, "--midi", mid, "--out", out, "--param", "Gain=0.5", "--param", "2=0.5"},
         "--param 2=0.5: " + std::string(KV_TEST_PLUGIN_VALID) +
             " has 2 parameters (0 to 1), so there is no parameter 2"},
        {{"render", KV_TEST_PLUGIN_VALID, "--midi", mid, "--out", out, "--param", "gain=0.5"},
         "--param gain=0.5: " + std::string(KV_TEST_PLUGIN_VALID) +
             " has no parameter named \"gain\" (its parameters: \"Gain\", \"Mode\")"},
        {{"render", kv::test::kThreeBandEq, "--in", sine, "--out", out, "--param", "Volume=1"},
         "has no parameter named \"Volume\""},
    };
    for (const Case& c : cases) {
        auto r = KvHost(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.message;
        // Position 0 again makes this a test of the start: the message must be the first thing on
        // stderr, with no other output ahead of it.
        EXPECT_EQ(r.err.rfind("kv_host: ", 0), 0u) << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    }
    // Checked after the loop because the cases share this path: one render that created the file
    // before finding its error would leave it behind. It also means no successful render to this
    // path may be added to the table.
    EXPECT_FALSE(std::filesystem::exists(out)) << "no output from a failed render";
    // The refused "chunk get" must not leave an empty file either.
    EXPECT_FALSE(std::filesystem::exists(dir.File("c.bin")));
}
