// The plug-in's editor in a real X server (Xvfb under ctest): the host's
// side is a window of the test's own connection, the plug-in a renamed copy
// of kv_vst.so loaded through its entry, and what shows is read back from
// the server. Also which of the host's two idle calls runs the
// application's idle: the editor's while it is open, fxIdle while it is
// closed.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/kv_vst_editor.h"
#include "tests/engine/vst_effect/vst_effect_fixture.h"

namespace kv {
namespace {

using namespace vst2;
using test::Bytes;
using test::PluginFolder;
using test::PluginPatch;

constexpr uint32_t kParentColour = 0xFFFFFF;

// An X server resets when its last client disconnects; a real host keeps
// one open, and so does the test program from its start to its end.
struct KeepServer {
    KeepServer() : display(XOpenDisplay(nullptr)) {}
    ~KeepServer() {
        if (display) XCloseDisplay(display);
    }
    Display* display;
};
KeepServer g_keep_server;

class HostWindow {
public:
    HostWindow() {
        m_display = XOpenDisplay(nullptr);
        if (!m_display) return;
        const int screen = DefaultScreen(m_display);
        m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, 900, 700, 0, 0, kParentColour);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~HostWindow() {
        if (!m_display) return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    Display* display() const { return m_display; }
    void* Ptr() const { return reinterpret_cast<void*>(uintptr_t(m_window)); }

    std::vector<Window> Children() const {
        std::vector<Window> out;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        XSync(m_display, False);
        if (XQueryTree(m_display, m_window, &root, &parent, &children, &n)) {
            out.assign(children, children + n);
            if (children) XFree(children);
        }
        return out;
    }
    // 0xRRGGBB of one pixel (24-bit TrueColor visual of Xvfb).
    uint32_t Pixel(Window w, int x, int y) const {
        XSync(m_display, False);
        XImage* image = XGetImage(m_display, w, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xFFFFFFFFu;
        const uint32_t rgb = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return rgb;
    }
    void Spoil(Window w) {
        GC gc = XCreateGC(m_display, w, 0, nullptr);
        XSetForeground(m_display, gc, 0);
        XFillRectangle(m_display, w, gc, 0, 0, 4000, 4000);
        XFreeGC(m_display, gc);
        XClearArea(m_display, w, 0, 0, 0, 0, True);
        XSync(m_display, False);
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

template <class Pred>
bool IdleUntil(VstPluginHost& plugin, Pred pred) {
    for (int i = 0; i < 200; ++i) {
        plugin.Dispatch(effEditIdle);
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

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
    HostWindow host;
    if (!host.display()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    VstPluginHost plugin;
    ASSERT_TRUE(plugin.Load(folder.Install("Window", Patch(520, 240)))) << plugin.Error();
    plugin.Open();

    ASSERT_EQ(plugin.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    std::vector<Window> children = host.Children();
    ASSERT_EQ(children.size(), 1u);
    const Window child = children[0];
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

// A host value set on another thread while no engine runs waits for the
// application's idle on the GUI thread; the document (and so the chunk)
// shows it only once that idle ran. While the editor is open its idle runs
// it and fxIdle does not; while closed fxIdle does and the editor's idle
// does not.
TEST_F(KvVstEditor, TheApplicationsIdleRunsFromExactlyOneOfTheTwoIdles) {
    HostWindow host;
    if (!host.display()) GTEST_SKIP() << "no X display (run under xvfb-run)";
    VstPluginHost plugin;
    ASSERT_TRUE(plugin.Load(folder.Install("Idle", Patch(400, 300)))) << plugin.Error();
    plugin.Open();
    float next = 0.1f;
    // Sets the parameter from another thread; true when the chunk changed
    // after the idle call.
    auto idle_applies = [&](int32_t idle_opcode) {
        const Bytes before = plugin.GetChunk(false);
        std::thread([&] { plugin.SetParameter(0, next); }).join();
        next += 0.1f;
        EXPECT_EQ(plugin.GetChunk(false), before);  // not yet in the document
        plugin.Dispatch(idle_opcode);
        return plugin.GetChunk(false) != before;
    };

    EXPECT_FALSE(idle_applies(effEditIdle));  // closed: the editor's idle does nothing
    EXPECT_TRUE(idle_applies(effIdle));

    ASSERT_EQ(plugin.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    EXPECT_FALSE(idle_applies(effIdle));  // open: fxIdle leaves it to the editor
    EXPECT_TRUE(idle_applies(effEditIdle));
    plugin.Dispatch(effEditClose);
    EXPECT_TRUE(idle_applies(effIdle));
}

}  // namespace
}  // namespace kv
