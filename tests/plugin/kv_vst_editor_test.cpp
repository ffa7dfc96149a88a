// The plug-in's editor in a real X server (Xvfb under ctest): the host's
// side is a window of the test's own connection, the plug-in a renamed copy
// of kv_vst.so loaded through its entry, and what shows is read back from
// the server. Also which of the host's two idle calls runs the
// application's idle: the editor's while it is open, fxIdle while it is
// closed.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/refresh_queue.h"
#include "plugin/kv_vst_editor.h"
#include "tests/platform/vst2/x11_probe.h"
#include "tests/plugin/in_process_effect.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv {
namespace {

using namespace vst2;
using test::Bytes;
using test::HostWindow;
using test::IdleUntil;
using test::PluginFolder;
using test::PluginPatch;

// Room for the largest panel of the tests.
constexpr int kHostWidth = 900;
constexpr int kHostHeight = 700;

class KvVstEditor : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-vst-editor-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // A patch with one slider feeding the host; panel size when given.
    static Bytes Patch(int width, int height) {
        PluginPatch patch("Panel");
        CUG* slider = patch.Add("Slider", "Level");
        patch.ToHost(slider, "Signal Out");
        if (width > 0) patch.Document().SetPanelSize(width, height);
        return patch.Write();
    }

    PluginFolder folder;
};

TEST_F(KvVstEditor, TheRectangleIsThePanelSizeOrTheDefault) {
    struct Case {
        int width, height;
        int16_t right, bottom;
    };
    const Case cases[] = {{400, 300, 400, 300}, {520, 240, 520, 240}, {0, 0, 400, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        VstPluginHost plugin;
        ASSERT_TRUE(plugin.Load(folder.Install("Rect" + std::to_string(c.width), Patch(c.width, c.height))))
            << plugin.Error();
        EXPECT_TRUE(plugin.Flags() & effFlagsHasEditor);
        ERect* rect = nullptr;
        ASSERT_EQ(plugin.Dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->top, 0);
        EXPECT_EQ(rect->left, 0);
        EXPECT_EQ(rect->bottom, c.bottom);
        EXPECT_EQ(rect->right, c.right);
    }
}

TEST_F(KvVstEditor, OpensAsAChildOfTheHostsWindowPaintsIdlesAndCloses) {
    HostWindow host(kHostWidth, kHostHeight);
    KV_REQUIRE_DISPLAY(host);
    VstPluginHost plugin;
    ASSERT_TRUE(plugin.Load(folder.Install("Window", Patch(520, 240)))) << plugin.Error();
    plugin.Open();

    ASSERT_EQ(plugin.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    const Window child = host.OnlyChild();
    ASSERT_NE(child, 0u) << "the editor is not the host window's only child";
    XWindowAttributes attr{};
    ASSERT_TRUE(XGetWindowAttributes(host.display(), child, &attr));
    EXPECT_EQ(attr.width, 520);
    EXPECT_EQ(attr.height, 240);
    EXPECT_EQ(attr.map_state, IsViewable);
    ERect* rect = nullptr;
    ASSERT_EQ(plugin.Dispatch(effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right, 520);
    EXPECT_EQ(rect->bottom, 240);

    EXPECT_TRUE(IdleUntil(plugin, [&] { return host.Pixel(child, 10, 10) == kv_vst_editor::kPanelColour; }));
    // Idle pumps the window's events: an expose paints again.
    host.Spoil(child);
    host.Invalidate(child);
    EXPECT_TRUE(IdleUntil(plugin, [&] { return host.Pixel(child, 519, 239) == kv_vst_editor::kPanelColour; }));

    ASSERT_EQ(plugin.Dispatch(effEditClose), 1);
    EXPECT_TRUE(host.Children().empty());
    EXPECT_EQ(plugin.Dispatch(effEditIdle), 1);

    // Open again, and close by closing the effect.
    ASSERT_EQ(plugin.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    EXPECT_EQ(host.Children().size(), 1u);
    plugin.Close();
    EXPECT_TRUE(host.Children().empty());
}

// Counts refreshes: queued before a host idle call, it is refreshed only when
// that call ran the application's idle (which drains the refresh queue).
struct IdleProbe : Refreshable {
    void Refresh() override { ++refreshed; }
    int refreshed = 0;
};

intptr_t InProcessHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// While the editor is open its idle runs the application's idle and fxIdle
// does not; while it is closed fxIdle does and the editor's idle does not.
// The effect is built in this process so the test can queue a refresh.
TEST_F(KvVstEditor, TheApplicationsIdleRunsFromExactlyOneOfTheTwoIdles) {
    HostWindow host(kHostWidth, kHostHeight);
    KV_REQUIRE_DISPLAY(host);
    test::InProcessEffect effect;
    ASSERT_NO_FATAL_FAILURE(effect.Open(&InProcessHost, folder.Install("Idle", Patch(400, 300)), 48000.0f, 64));
    IdleProbe probe;
    auto idle_runs_app = [&](int32_t idle_opcode) {
        const int before = probe.refreshed;
        effect.Effect().GetApp().GetRefreshQueue().PushOnce(&probe);
        effect.Dispatch(idle_opcode);
        const bool ran = probe.refreshed > before;
        effect.Effect().GetApp().OnIdle();  // the next look starts with an empty queue
        return ran;
    };

    EXPECT_FALSE(idle_runs_app(effEditIdle));  // closed: the editor's idle does nothing
    EXPECT_TRUE(idle_runs_app(effIdle));

    ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    EXPECT_FALSE(idle_runs_app(effIdle));  // open: fxIdle leaves it to the editor
    EXPECT_TRUE(idle_runs_app(effEditIdle));
    effect.Dispatch(effEditClose);
    EXPECT_TRUE(idle_runs_app(effIdle));
}

// A host that builds the plug-in on a worker thread and shows its editor on
// its GUI thread: the thread that opens the editor is the GUI thread from then on.
TEST_F(KvVstEditor, TheThreadThatOpensTheEditorBecomesTheGuiThread) {
    HostWindow host(kHostWidth, kHostHeight);
    KV_REQUIRE_DISPLAY(host);
    test::InProcessEffect effect;
    const std::string path = folder.Install("Thread", Patch(400, 300));
    std::thread builder([&] { effect.Open(&InProcessHost, path, 48000.0f, 64); });
    builder.join();
    EXPECT_FALSE(effect.Effect().GetApp().IsGuiThread());
    ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    EXPECT_TRUE(effect.Effect().GetApp().IsGuiThread());
    effect.Dispatch(effEditClose);
}

}  // namespace
}  // namespace kv
