// A unit's message starts with the name the user gave its module, not with
// the unit's class: the plug-in rendered by kv_host, the messages read from
// its error output.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/vst_effect_fixture.h"

namespace kv {
namespace {

using test::Bytes;
using test::PluginFolder;
using test::PluginPatch;

class UnitMessages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-unit-messages-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    PluginFolder folder;
};

TEST_F(UnitMessages, AModulesMessagesCarryItsName) {
    // A path under a regular file cannot be created, whoever runs the test.
    const std::string blocker = folder.File("blocker");
    ASSERT_TRUE(test::WriteBytes(blocker, Bytes{'x'}));
    Bytes document;
    {
        PluginPatch patch("Named");
        patch.AddAudioThrough(1);
        CUG* recorder = patch.Add("Wave Recorder", "Rec");
        patch.FromHost(recorder, "Left (Mono)");
        test::PlugOf(recorder, "File Name")->SetValueText(blocker + "/take.wav");
        CUG* player = patch.Add("MIDI Player", "Song Player");
        test::PlugOf(player, "File Name")->SetValueText("no such song");
        patch.ToHost(player, "MIDI Out");
        document = patch.Write();
    }
    const std::string plugin = folder.Install("Named", document);
    const std::string in = folder.File("in.wav");
    ASSERT_EQ(test::RunProcess({"sox", "-n", "-r", "48000", "-b", "16", "-c", "1", in, "synth", "0.2", "sine", "440"})
                  .exit_code,
              0);
    const test::ProcessResult r =
        test::RunProcess({KV_HOST_PATH, "render", plugin, "--in", in, "--out", folder.File("out.wav"), "--tail", "0"});
    EXPECT_NE(r.err.find("Rec : File open error"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Song Player : Cannot Find/Load this file."), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ug_"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kv
