// The plug-in's editor in a real X server (Xvfb under ctest): the host's
// side is a window of the test's own connection, the plug-in a renamed copy
// of kv_vst.so loaded through its entry, and what shows is read back from
// the server. Also which of the host's two idle calls runs the
// application's idle: the editor's while it is open, fxIdle while it is
// closed.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <cairo.h>

#include "base/refresh_queue.h"
#include "document/file/command_mgr.h"
#include "gui/view/about_box.h"
#include "gui/view/korvane_view_vst.h"
#include "gui/view/my_view.h"
#include "platform/canvas/picture.h"
#include "platform/canvas/system_metrics.h"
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

// The panel's empty area: the view's class brush, system colour 9, as 0xRRGGBB.
const uint32_t kPanelRgb = [] {
    const uint32_t c = platform::GetSysColor(9);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}();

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

    // (The slider's titled frame sits at the top-left corner.)
    EXPECT_TRUE(IdleUntil(plugin, [&] { return host.Pixel(child, 100, 100) == kPanelRgb; }));
    // Idle pumps the window's events: an expose paints again.
    host.Spoil(child, 0xFFFFFF);
    host.Invalidate(child);
    EXPECT_TRUE(IdleUntil(plugin, [&] { return host.Pixel(child, 519, 239) == kPanelRgb; }));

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

// Whether a window is among the screen's top-level windows now.
bool IsTopLevel(Display* display, unsigned long window) {
    XSync(display, False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    bool found = false;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n; ++i) found = found || children[i] == window;
        if (children) XFree(children);
    }
    return found;
}

// The effect built in this process, its editor open in the host's window,
// for the tests that look inside the view.
class KvVstPanel : public KvVstEditor {
protected:
    // A patch with one slider whose frame sits at (60, 40)-(100, 80) and an
    // About text; panel 300 x 200.
    // With a product text the About caption starts with it, else with the
    // effect's name.
    static Bytes AboutPatch(const std::string& product = "") {
        PluginPatch patch("Panel");
        patch.Document().SetProduct(product);
        CUG* slider = patch.Add("Slider", "Level");
        slider->SetRect(VIEW_PANEL, Rect{60, 40, 100, 80});
        patch.ToHost(slider, "Signal Out");
        patch.Document().SetPanelSize(300, 200);
        patch.Document().SetText3("Panel test patch\r\nAbout text");
        return patch.Write();
    }
    kv_vst_editor& Editor() { return *static_cast<kv_vst_editor*>(effect.Effect().getEditor()); }
    void IdleFor(int rounds) {
        for (int i = 0; i < rounds; ++i) {
            effect.Dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Idles until the About window shows, at most about two seconds.
    bool AboutOpens() {
        for (int i = 0; i < 200; ++i) {
            effect.Dispatch(effEditIdle);
            if (Editor().View()->GetAboutBox() != nullptr) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    test::InProcessEffect effect;
};

TEST_F(KvVstPanel, TheWindowShowsWhatKvHostPanelWrites) {
    HostWindow host(kHostWidth, kHostHeight);
    KV_REQUIRE_DISPLAY(host);
    const std::string plugin = folder.Install("Shown", AboutPatch());
    const std::string png = folder.File("panel.png");
    const test::ProcessResult run = test::RunProcess({KV_HOST_PATH, "panel", plugin, "--png", png});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    platform::Picture written = platform::Picture::ReadPng(png);
    ASSERT_FALSE(written.IsNull());

    VstPluginHost loaded;
    ASSERT_TRUE(loaded.Load(plugin)) << loaded.Error();
    loaded.Open();
    ASSERT_EQ(loaded.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    const Window child = host.OnlyChild();
    ASSERT_NE(child, 0u);
    IdleUntil(loaded, [&] { return host.Pixel(child, 299, 199) == kPanelRgb; });
    int width = 0, height = 0;
    const std::vector<uint32_t> shown = test::CaptureWindow(host.display(), child, width, height);
    ASSERT_EQ(width, written.Width());
    ASSERT_EQ(height, written.Height());
    long differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differing += (written.GetPixel(x, y) & 0xFFFFFF) != shown[size_t(y) * size_t(width) + size_t(x)];
    EXPECT_EQ(differing, 0);
    loaded.Dispatch(effEditClose);
}

TEST_F(KvVstPanel, ARightClickOffersAboutWhichOpensTheDocumentsText) {
    HostWindow host(kHostWidth, kHostHeight);
    KV_REQUIRE_DISPLAY(host);
    ASSERT_NO_FATAL_FAILURE(effect.Open(&InProcessHost, folder.Install("Menu", AboutPatch()), 48000.0f, 64));
    ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    const Window child = host.OnlyChild();
    IdleFor(5);
    test::Input input(host.display());
    input.Click(child, 200, 150, 3);
    // The menu opens at the pointer (its nested loop runs inside the
    // editor's idle); its only item lies just below and right of it.
    std::thread picker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Display* d = XOpenDisplay(nullptr);
        test::Input second(d);
        second.Click(child, 200 + 20, 150 + 10);
        XCloseDisplay(d);
    });
    const bool opened = AboutOpens();
    picker.join();
    ASSERT_TRUE(opened);
    AboutBox* box = Editor().View()->GetAboutBox();
    EXPECT_TRUE(IsTopLevel(host.display(), box->Dialog().NativeId()));
    EXPECT_EQ(box->Text(), "Panel test patch\r\nAbout text");
    EXPECT_EQ(box->Caption(), "Panel V0.948");
    // Closing the editor closes the About window.
    const unsigned long about_window = box->Dialog().NativeId();
    effect.Dispatch(effEditClose);
    EXPECT_TRUE(IsTopLevel(host.display(), about_window) == false);
}

// After an undo replaced the root the effect gives the editor the new
// container: an open view builds its content again from it.
TEST_F(KvVstPanel, ANewDocumentObjectRebuildsTheOpenPanel) {
    HostWindow host(kHostWidth, kHostHeight);
    KV_REQUIRE_DISPLAY(host);
    ASSERT_NO_FATAL_FAILURE(effect.Open(&InProcessHost, folder.Install("Rebind", AboutPatch()), 48000.0f, 64));
    ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    CKorvaneViewVST* view = Editor().View();
    auto* before = dynamic_cast<CMyView*>(view->GetContent());
    ASSERT_NE(before, nullptr);
    CContainer* container = Editor().GetDocumentObject();
    std::unique_ptr<CContainer> other(static_cast<CContainer*>(CContainer::CreateForModuleType(container->GetType())));
    Editor().SetDocumentObject(other.get());
    auto* after = dynamic_cast<CMyView*>(view->GetContent());
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetContainer(), other.get());
    EXPECT_TRUE(view->IsOpen());
    Editor().SetDocumentObject(container);
    EXPECT_EQ(dynamic_cast<CMyView*>(view->GetContent())->GetContainer(), container);
    effect.Dispatch(effEditClose);
}

// An undo deletes the old root before the effect hears of the new one: the
// open panel lets go of the old objects first, then shows the new root.
TEST_F(KvVstPanel, AnUndoWhileThePanelIsOpenShowsTheRestoredRoot) {
    HostWindow host(kHostWidth, kHostHeight);
    KV_REQUIRE_DISPLAY(host);
    ASSERT_NO_FATAL_FAILURE(effect.Open(&InProcessHost, folder.Install("Undo", AboutPatch()), 48000.0f, 64));
    ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    IdleFor(3);
    CommandMgr& commands = effect.Effect().GetApp().GetCommandMgr();
    commands.DoWithCheckpoint([&] { Editor().GetDocumentObject()->SetName("Renamed"); }, "Rename");
    ASSERT_TRUE(commands.Undo());
    CContainer* restored = Editor().GetDocumentObject();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetName(), "Panel");
    auto* content = dynamic_cast<CMyView*>(Editor().View()->GetContent());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->GetContainer(), restored);
    IdleFor(3);
    EXPECT_TRUE(Editor().View()->IsOpen());
    effect.Dispatch(effEditClose);
}

TEST_F(KvVstPanel, ADoubleClickOnEmptyPanelOpensAbout) {
    HostWindow host(kHostWidth, kHostHeight);
    KV_REQUIRE_DISPLAY(host);
    ASSERT_NO_FATAL_FAILURE(
        effect.Open(&InProcessHost, folder.Install("Double", AboutPatch("Product X")), 48000.0f, 64));
    ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    const Window child = host.OnlyChild();
    IdleFor(30);  // the first press counts from the view's construction
    test::Input input(host.display());
    input.Click(child, 200, 150);
    input.Click(child, 200, 150);
    ASSERT_TRUE(AboutOpens());
    EXPECT_EQ(Editor().View()->GetAboutBox()->Caption(), "Product X V0.948");
    effect.Dispatch(effEditClose);
}

TEST_F(KvVstPanel, AtScaleTwoAClickAtTwiceThePointHitsTheVisualThere) {
    HostWindow host(kHostWidth, kHostHeight);
    KV_REQUIRE_DISPLAY(host);
    ASSERT_NO_FATAL_FAILURE(effect.Open(&InProcessHost, folder.Install("Scale", AboutPatch()), 48000.0f, 64));
    ASSERT_EQ(effect.Dispatch(effVendorSpecific, KvVst::kDisplayScaleRequest, 0, nullptr, 2.0f), 1);
    ERect* rect = nullptr;
    ASSERT_EQ(effect.Dispatch(effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right, 600);
    EXPECT_EQ(rect->bottom, 400);
    ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    const Window child = host.OnlyChild();
    IdleFor(30);
    test::Input input(host.display());
    // Inside the slider's frame (70, 50): no About, the frame takes the clicks.
    input.Click(child, 2 * 70, 2 * 50);
    input.Click(child, 2 * 70, 2 * 50);
    IdleFor(20);
    CKorvaneViewVST* view = Editor().View();
    EXPECT_EQ(view->GetAboutBox(), nullptr);
    ASSERT_NE(view->GetFocusVisual(), nullptr);
    // The frame (or its title) at the slider's place.
    CVisualOb* frame = view->GetFocusVisual();
    while (frame != nullptr && frame->GetDocOb() == nullptr) frame = frame->GetParent();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetRect().left, 60);
    EXPECT_EQ(frame->GetRect().top, 40);
    // Just outside it (59, 50): the container view, where a double click opens About.
    input.Click(child, 2 * 59 + 1, 2 * 50);
    input.Click(child, 2 * 59 + 1, 2 * 50);
    EXPECT_TRUE(AboutOpens());
    effect.Dispatch(effEditClose);
}

}  // namespace
}  // namespace kv
