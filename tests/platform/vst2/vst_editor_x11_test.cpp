// The editor in a real X server (Xvfb under ctest): the host's side is a
// window of the test's own connection, the plug-in is the test effect
// loaded through its entry, and what shows is read back from the server.
#include <gtest/gtest.h>

#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/vst2/vst_plugin_host.h"
#include "platform/x11/editor_window.h"
#include "tests/platform/vst2/x11_probe.h"

namespace kv::vst2 {
namespace {

constexpr uint32_t kEditorColour = 0x3366CC;  // the test effect's
constexpr uint32_t kParentColour = test::kHostWindowColour;
constexpr int kEditorWidth = 320;
constexpr int kEditorHeight = 200;

using test::HostWindow;
using test::IdleUntil;

class VstEditorX11 : public ::testing::Test {
protected:
    void SetUp() override {
        KV_REQUIRE_DISPLAY(host);
        ASSERT_TRUE(plugin.Load(KV_TEST_EFFECT_GAIN)) << plugin.Error();
        plugin.Open();
    }
    HostWindow host;
    VstPluginHost plugin;
};

TEST_F(VstEditorX11, OpensSizedPaintsAndCloses) {
    ERect* rect = nullptr;
    ASSERT_EQ(plugin.Dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, kEditorHeight);
    EXPECT_EQ(rect->right, kEditorWidth);

    ASSERT_EQ(plugin.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    const Window child = host.OnlyChild();
    ASSERT_NE(child, 0u) << "the editor is not the host window's only child";
    XWindowAttributes attr{};
    ASSERT_TRUE(XGetWindowAttributes(host.display(), child, &attr));
    EXPECT_EQ(attr.width, kEditorWidth);
    EXPECT_EQ(attr.height, kEditorHeight);
    EXPECT_EQ(attr.x, 0);
    EXPECT_EQ(attr.y, 0);
    EXPECT_EQ(attr.map_state, IsViewable);

    EXPECT_TRUE(IdleUntil(plugin, [&] { return host.Pixel(child, 10, 10) == kEditorColour; }));
    EXPECT_EQ(host.Pixel(child, kEditorWidth - 1, kEditorHeight - 1), kEditorColour);
    // Outside the editor the host's window shows.
    EXPECT_EQ(host.Pixel(host.window(), kEditorWidth + 5, 5), kParentColour);

    // Something draws over the editor; an expose makes it paint again.
    host.Spoil(child);
    ASSERT_EQ(host.Pixel(child, 10, 10), 0u);
    host.Invalidate(child);
    EXPECT_TRUE(IdleUntil(plugin, [&] { return host.Pixel(child, 10, 10) == kEditorColour; }));

    ASSERT_EQ(plugin.Dispatch(effEditClose), 1);
    EXPECT_TRUE(host.Children().empty());
    // Closing twice does no harm; idle while closed does nothing.
    EXPECT_EQ(plugin.Dispatch(effEditClose), 1);
    EXPECT_EQ(plugin.Dispatch(effEditIdle), 1);

    // And the host may open it again.
    ASSERT_EQ(plugin.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    EXPECT_EQ(host.Children().size(), 1u);
    plugin.Dispatch(effEditClose);
    EXPECT_TRUE(host.Children().empty());
}

TEST_F(VstEditorX11, FollowsAResizeOfItsWindow) {
    ASSERT_EQ(plugin.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    const Window child = host.OnlyChild();
    ASSERT_NE(child, 0u) << "the editor is not the host window's only child";
    XResizeWindow(host.display(), child, 500, 350);
    XSync(host.display(), False);
    // The grown area shows the editor's colour once idle has handled the change.
    EXPECT_TRUE(IdleUntil(plugin, [&] { return host.Pixel(child, 480, 330) == kEditorColour; }));
    XWindowAttributes attr{};
    ASSERT_TRUE(XGetWindowAttributes(host.display(), child, &attr));
    EXPECT_EQ(attr.width, 500);
    EXPECT_EQ(attr.height, 350);
    plugin.Dispatch(effEditClose);
}

TEST_F(VstEditorX11, ParentDestroyedBeforeCloseOrIdle) {
    ASSERT_EQ(plugin.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    host.Destroy();
    // Idle learns that the window is gone; close then has nothing to do.
    plugin.Dispatch(effEditIdle);
    EXPECT_EQ(plugin.Dispatch(effEditClose), 1);

    // The same without idle in between: close destroys a window the server
    // no longer has, and the process lives on.
    HostWindow second;
    ASSERT_EQ(plugin.Dispatch(effEditOpen, 0, 0, second.Ptr()), 1);
    second.Destroy();
    EXPECT_EQ(plugin.Dispatch(effEditClose), 1);
}

TEST_F(VstEditorX11, BadParentsAreRefused) {
    EXPECT_EQ(plugin.Dispatch(effEditOpen, 0, 0, nullptr), 0);
    // The id of a window that no longer exists.
    HostWindow gone;
    const Window stale = gone.window();
    gone.Destroy();
    EXPECT_EQ(plugin.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(stale))), 0);
    // The editor still works afterwards.
    ASSERT_EQ(plugin.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    EXPECT_EQ(host.Children().size(), 1u);
    plugin.Dispatch(effEditClose);
}

TEST_F(VstEditorX11, EffectClosedWithItsEditorOpen) {
    ASSERT_EQ(plugin.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
    EXPECT_EQ(host.Children().size(), 1u);
    plugin.Close();
    EXPECT_TRUE(host.Children().empty());
}

// ---- The window class without a plug-in ----

TEST(EditorWindow, NoDisplayIsAnErrorNotAnExit) {
    const char* saved = std::getenv("DISPLAY");
    std::string keep = saved ? saved : "";
    ::unsetenv("DISPLAY");
    platform::EditorWindow window(0x112233);
    EXPECT_FALSE(window.Open(1, 100, 100));
    EXPECT_FALSE(window.IsOpen());
    EXPECT_NE(window.Error().find("display"), std::string::npos) << window.Error();
    window.Idle();
    window.Close();
    if (saved) ::setenv("DISPLAY", keep.c_str(), 1);
}

TEST(EditorWindow, RendersToPngWithoutADisplay) {
    platform::EditorWindow window(0x3366CC);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kv_editor_" + std::to_string(::getpid()) + ".png")).string();
    ASSERT_TRUE(window.RenderToPng(path, 40, 30));
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    std::filesystem::remove(path);
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 40);
    EXPECT_EQ(cairo_image_surface_get_height(png), 30);
    cairo_surface_flush(png);
    const unsigned char* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    for (int y : {0, 29})
        for (int x : {0, 39}) {
            uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
            EXPECT_EQ(px & 0xFFFFFF, 0x3366CCu) << x << "," << y;
        }
    cairo_surface_destroy(png);

    // A painter replaces the fill.
    window.SetPainter([](cairo_t* cr, int, int) {
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_paint(cr);
    });
    ASSERT_TRUE(window.RenderToPng(path, 2, 2));
    png = cairo_image_surface_create_from_png(path.c_str());
    std::filesystem::remove(path);
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(png)) & 0xFFFFFF, 0xFF0000u);
    cairo_surface_destroy(png);
    EXPECT_FALSE(window.RenderToPng("/nonexistent-folder/x.png", 2, 2));
}

TEST(EditorWindow, OpensIntoARootChildAndReportsItsSize) {
    HostWindow host;
    KV_REQUIRE_DISPLAY(host);
    platform::EditorWindow window(0x00FF00);
    EXPECT_FALSE(window.Open(host.window(), 0, 10));
    ASSERT_TRUE(window.Open(host.window(), 64, 48)) << window.Error();
    EXPECT_EQ(window.Width(), 64);
    EXPECT_EQ(window.Height(), 48);
    EXPECT_NE(window.WindowId(), 0u);
    EXPECT_GE(window.PaintCount(), 1u);
    EXPECT_EQ(host.Pixel(window.WindowId(), 5, 5), 0x00FF00u);
    window.SetColour(0x0000FF);
    EXPECT_EQ(host.Pixel(window.WindowId(), 5, 5), 0x0000FFu);
    ASSERT_TRUE(window.Resize(80, 60));
    for (int i = 0; i < 200 && window.Width() != 80; ++i) {
        window.Idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(window.Width(), 80);
    EXPECT_EQ(window.Height(), 60);
    window.Close();
    EXPECT_EQ(window.WindowId(), 0u);
    EXPECT_TRUE(host.Children().empty());
}

}  // namespace
}  // namespace kv::vst2
