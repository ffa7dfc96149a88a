// The WAV units in the plug-in through kv_host: a patch that records the
// host's input with "Wave Recorder", and one that plays the recording back
// to the host with "Wave Player"; the files checked with soxi and sox.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/plugin/vst_effect_fixture.h"
#include "tools/kv_host/wav_io.h"

namespace kv {
namespace {

using test::Bytes;
using test::PluginFolder;
using test::PluginPatch;

class WaveRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-wave-render-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    PluginFolder folder;
};

std::string SoxiValue(const std::string& flag, const std::string& path) {
    const test::ProcessResult r = test::RunProcess({"soxi", flag, path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
}

TEST_F(WaveRenderTest, RecorderHoldsExactlyItsSampleTimeOfTheHostInput) {
    const std::string take = folder.File("take.wav");
    Bytes document;
    {
        PluginPatch patch("Rec");
        patch.AddAudioThrough(1);
        CUG* recorder = patch.Add("Wave Recorder", "Rec");
        patch.FromHost(recorder, "Left (Mono)");
        test::PlugOf(recorder, "File Name")->SetValueText(take);
        test::PlugOf(recorder, "Sample Time")->SetValueText("1");
        document = patch.Write();
    }
    const std::string plugin = folder.Install("Rec", document);
    const std::string in = folder.File("in.wav");
    test::ProcessResult r =
        test::RunProcess({"sox", "-n", "-r", "48000", "-b", "16", "-c", "1", in, "synth", "1.5", "sine", "440", "vol", "0.5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    r = test::RunProcess({KV_HOST_PATH, "render", plugin, "--in", in, "--out", folder.File("out.wav"), "--tail", "0"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(SoxiValue("-r", take), "48000");
    EXPECT_EQ(SoxiValue("-c", take), "1");
    EXPECT_EQ(SoxiValue("-b", take), "16");
    EXPECT_EQ(SoxiValue("-s", take), "48000");

    // kv_host's reader agrees, and the level is the input's (0.5 in, 1.0 = 10 V).
    tools::WavData wav;
    std::string error;
    ASSERT_TRUE(tools::ReadWav(take, wav, error)) << error;
    ASSERT_EQ(wav.Frames(), 48000u);
    float peak = 0.0f;
    for (float s : wav.channels[0]) peak = std::max(peak, std::fabs(s));
    EXPECT_NEAR(peak, 0.5f, 1e-3f);
}

}  // namespace
}  // namespace kv
