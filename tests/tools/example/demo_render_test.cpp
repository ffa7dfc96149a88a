// What the README's demo does, in a temporary folder: kv_vst.so copied under
// the example patch's name with the patch beside it, and kv_host rendering
// the demo's MIDI file through it. The WAV is measured: its length, silence
// before the first note and after the last release, the first note's pitch,
// a level within full scale, and both channels alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>

#include "tests/tools/example/spectrum.h"
#include "tests/tools/process_runner.h"
#include "tools/kv_host/wav_io.h"
#include "tools/kv_make_example/demo_song.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

TEST(DemoRender, KvHostPlaysTheExamplePatchThroughThePlugin) {
    test::TempDir dir;
    const std::string plugin = dir.File("subtractive_synth.so");
    const std::string wav = dir.File("subtractive_synth.wav");
    fs::copy_file(KV_VST_PATH, plugin);
    fs::copy_file(std::string(KV_SOURCE_DIR) + "/examples/subtractive_synth.dat", dir.File("subtractive_synth.dat"));

    const test::ProcessResult run = test::RunProcess({KV_HOST_PATH, "render", plugin, "--midi",
                                                      std::string(KV_SOURCE_DIR) + "/examples/demo.mid", "--out",
                                                      wav, "--tail", "1"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("rendered 6.000 s (288000 frames, 2 channels"), std::string::npos) << run.out;

    tools::WavData data;
    std::string error;
    ASSERT_TRUE(tools::ReadWav(wav, data, error)) << error;
    EXPECT_EQ(data.sample_rate, 48000u);
    ASSERT_EQ(data.channels.size(), 2u);
    // The MIDI file's five seconds and the one-second tail.
    ASSERT_EQ(data.Frames(), 288000u);
    EXPECT_EQ(data.channels[0], data.channels[1]);

    const std::span<const float> left(data.channels[0]);
    const tools::DemoNote& first = tools::DemoNotes()[0];
    const size_t first_on = 24000;  // tick 480 at 120 bpm: 0.5 s
    ASSERT_EQ(first.tick, 480u);
    EXPECT_EQ(test::Peak(left.first(first_on)), 0.0f);
    const std::vector<double> strongest = test::StrongestPeaks(left.subspan(first_on + 2400, 14400), 48000.0,
                                                               60.0, 2000.0, 1);
    ASSERT_EQ(strongest.size(), 1u);
    EXPECT_NEAR(strongest[0], test::KeyHz(first.key), 1.5);

    const float peak = test::Peak(left);
    EXPECT_GT(peak, 0.1f);
    EXPECT_LE(peak, 1.0f);
    // The last note ends at 4.875 s; its release is over well before 5.5 s.
    EXPECT_EQ(test::Peak(left.subspan(264000)), 0.0f);
}

}  // namespace
}  // namespace kv
