// The plug-in closes the way a DAW needs it to: loaded through its entry,
// played, suspended and closed, it leaves no thread of its own running after
// effClose, and after dlclose its library is gone from the process. Several
// rounds, so what one copy leaves behind shows in the next one.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/vst2/vst_plugin_host.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv {
namespace {

using test::Bytes;
using test::PluginFolder;
using test::PluginPatch;

size_t ThreadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Waits up to a second for the process to be back to `want` threads: a
// joined thread may take a moment to leave the kernel's list.
size_t SettledThreadCount(size_t want) {
    size_t now = ThreadCount();
    for (int i = 0; i < 100 && now != want; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = ThreadCount();
    }
    return now;
}

class KvVstCloseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-close-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    PluginFolder folder;
};

TEST_F(KvVstCloseTest, NoThreadOutlivesEffCloseAndTheLibraryUnloads) {
    Bytes document;
    {
        // A recorder: its file is written by the plug-in's file thread.
        PluginPatch patch("Closer");
        patch.AddAudioThrough(1);
        CUG* recorder = patch.Add("Wave Recorder", "Rec");
        patch.FromHost(recorder, "Left (Mono)");
        test::PlugOf(recorder, "File Name")->SetValueText(folder.File("take.wav"));
        document = patch.Write();
    }
    const std::string plugin = folder.Install("Closer", document);
    const size_t before = ThreadCount();
    for (int round = 0; round < 3; ++round) {
        vst2::VstPluginHost host;
        ASSERT_TRUE(host.Load(plugin)) << host.Error();
        host.Open();
        host.SetSampleRate(48000.0f);
        host.SetBlockSize(256);
        host.Resume();
        host.StartProcess();
        std::vector<float> in(256, 0.25f), left(256), right(256);
        float* ins[] = {in.data(), in.data()};
        float* outs[] = {left.data(), right.data()};
        for (int block = 0; block < 40; ++block) host.Effect()->processReplacing(host.Effect(), ins, outs, 256);
        EXPECT_GT(ThreadCount(), before) << "the recorder runs no thread of the plug-in's";
        host.StopProcess();
        host.Suspend();
        host.Close();
        EXPECT_EQ(SettledThreadCount(before), before) << "round " << round;
        EXPECT_EQ(::dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is still mapped";
    }
}

}  // namespace
}  // namespace kv
