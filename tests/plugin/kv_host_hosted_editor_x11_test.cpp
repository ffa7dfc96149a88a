// A sub panel whose target is a hosted plug-in with its own editor, shown by
// kv_host edit in a real X server (Xvfb under ctest): the hosted editor
// (DPF's 3 Band EQ, drawn through OpenGL, which Mesa serves in software)
// opens inside our editor's window, and closing our editor closes it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "document/containers/panel_objects.h"
#include "document/model/imbedded_file.h"
#include "modules/hosted/ctl_vst_plugin.h"
#include "tests/plugin/kv_host_x11_fixture.h"
#include "tests/tools/dpf_plugins.h"

namespace kv {
namespace {

using test::RunProcess;

using KvHostSubPanel = test::KvHostX11Test;

// A window of the tree under kv_host's top-level window, with its depth
// below it (1: the plug-in's editor window).
struct TreeWindow {
    Window id;
    int depth;
    int width, height;
};

void WalkTree(Display* d, Window w, int depth, std::vector<TreeWindow>& out) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
            out.push_back({children[i], depth, a.width, a.height});
        WalkTree(d, children[i], depth + 1, out);
    }
    if (children != nullptr) XFree(children);
}

// kv_host's top-level window ("kv_host: ..."); 0 when none.
Window HostTopLevel(Display* d) {
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name != nullptr) {
            if (std::string(name).rfind("kv_host: ", 0) == 0) found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// How many different colours a window shows.
size_t ColoursOf(Display* d, Window w, int width, int height) {
    std::set<unsigned long> colours;
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) colours.insert(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return colours.size();
}

TEST_F(KvHostSubPanel, AHostedPluginsEditorOpensInsideTheSubPanelAndClosesWithOurs) {
    test::RequireDpfPlugins();
    // The patch: the equaliser embedded as "Eq.dll" (the plug-in's own
    // install, so it loads), and a sub panel on it.
    AttachModuleDatabase("/tmp/kv-host-sub-panel-test/");
    test::Bytes document;
    {
        const std::string dll = folder.File("Eq.dll");
        std::filesystem::copy_file(test::kThreeBandEq, dll);
        test::PluginPatch patch("EqPanel");
        patch.AddAudioThrough(1);
        auto* eq = static_cast<Ctl_VST_Plugin*>(
            patch.Place(static_cast<CUG*>(test::BuiltIn("VST Plugin")->CreateDocObject()), "Eq"));
        eq->SetPluginFile(dll);
        eq->ApplyCompatibilityFixes();
        ASSERT_TRUE(eq->IsLoaded());
        auto* portal = dynamic_cast<CPortal*>(test::BuiltIn("Sub Panel")->CreateDocObject());
        ASSERT_NE(portal, nullptr);
        patch.plugin->AddChild(portal);
        portal->SetRect(VIEW_PANEL, Rect{10, 10, 610, 410});
        portal->SetChoice(1);
        ASSERT_EQ(portal->FindTarget(), static_cast<CDocOb*>(eq));
        patch.Document().SetPanelSize(640, 440);
        imbedded_file embedded(dll);
        imbedded_file* list[] = {&embedded};
        document = patch.Document().WriteDocumentBytes(list);
        std::filesystem::remove(dll);
    }
    ReleaseModuleDatabase();
    const std::string plugin = folder.Install("EqPanel", document);
    const std::string tone = folder.File("tone.wav");
    ASSERT_TRUE(test::SoxMonoInput(tone, {"20", "sine", "440", "vol", "0.3"}));

    test::ProcessResult run;
    std::thread host([&] {
        // DPF's editor leaves about 5 KB behind at close: under the address
        // sanitizer the leak check is off for this host process alone. And
        // the slow unwinder the GUI tests ask for on each allocation
        // deadlocks inside Mesa's shader compiler (which registers its
        // frames under the unwinder's own lock): this process takes the
        // fast one.
        run = RunProcess({"env", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:fast_unwind_on_malloc=1",
                          "LSAN_OPTIONS=fast_unwind_on_malloc=1", KV_HOST_PATH, "edit", plugin, "--in", tone, "--out",
                          folder.File("out.wav"), "--seconds", "20"});
    });
    const bool shown = WaitForHostWindow();
    // The hosted editor: a window three levels below our editor's (the sub
    // panel's scrolling frame, in it the hosted editor's client window of
    // the editor's size, in that the plug-in's own), showing more than one
    // colour.
    std::vector<TreeWindow> tree;
    const TreeWindow* hosted = nullptr;
    size_t colours = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (shown && std::chrono::steady_clock::now() < until) {
        tree.clear();
        if (const Window top = HostTopLevel(m_display)) WalkTree(m_display, top, 0, tree);
        hosted = nullptr;
        for (const TreeWindow& w : tree)
            if (w.depth >= 3 && w.width > 20 && w.height > 20) hosted = &w;
        if (hosted != nullptr && (colours = ColoursOf(m_display, hosted->id, hosted->width, hosted->height)) > 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const bool found = hosted != nullptr;
    const Window hosted_id = found ? hosted->id : 0;

    // The window manager's close on kv_host's window closes our editor.
    if (const Window top = shown ? HostTopLevel(m_display) : 0) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = top;
        close.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, top, False, NoEventMask, &close);
        XFlush(m_display);
    }
    host.join();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(found) << "no window of the hosted editor below our editor's";
    EXPECT_GT(colours, 1u) << "the hosted editor's window is one colour";
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("X Error"), std::string::npos) << run.err;
    // Gone with our editor.
    std::vector<TreeWindow> after;
    WalkTree(m_display, DefaultRootWindow(m_display), 0, after);
    for (const TreeWindow& w : after) EXPECT_NE(w.id, hosted_id);
}

}  // namespace
}  // namespace kv
