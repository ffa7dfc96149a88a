// A free "Bitmap" on the plug-in's panel, drawn by kv_host: its "Filename"
// follows a "Control Plugs" text plug naming a film strip of the skins
// folder beside the plug-in, its "Animation Position" a "Control Plugs"
// audio plug that a Slider feeds.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "document/containers/control_ob.h"
#include "modules/controls/control_plugs.h"
#include "modules/controls/ctl_slider.h"
#include "parameters/control_mapper_base.h"
#include "tests/gui/support/test_skin.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Makes the patch: a Slider "Level" (Lo 0 V, Hi 10 V) at one half to the
// host; a "Control Plugs" with a text input "knob_sm" (feature 0) and an
// audio input (feature 1) that the Slider feeds; and a free "Bitmap" at
// (20, 20) linked to the "Control Plugs": "Filename" from the text plug,
// "Animation Position" from the audio plug.
test::Bytes FreeBitmapPatch(const std::string& database) {
    AttachModuleDatabase(database);
    test::Bytes bytes;
    {
        test::PluginPatch patch("Bitmap");
        CUG* slider = patch.Add("Slider", "Level");
        patch.ToHost(slider, "Signal Out");
        if (auto* s = dynamic_cast<Ctl_Slider*>(slider)) s->SetNormalised(0.5f);
        auto* plugs = dynamic_cast<CControlPlugs*>(patch.Add("Control Plugs", "Plugs"));
        EXPECT_NE(plugs, nullptr);
        if (plugs) {
            plugs->AddControledPlug(DR_IN, DT_TEXT, "knob_sm");
            CPlug2* level = plugs->AddControledPlug(DR_IN, DT_AUDIO, "0");
            EXPECT_NE(slider->FindPlugByName("Signal Out")->ConnectTo(level), nullptr);
        }
        auto* free_control = new control_ob(test::BuiltIn("Free Control"));
        patch.plugin->AddChild(free_control);
        free_control->SetStoredRect(Rect{20, 20, 40, 40});
        free_control->SetObjectType(0);
        free_control->AddBinding(1, plugs, 0, MAPPER_DIRECT_LINK);  // "Filename" <- the text plug
        free_control->AddBinding(0, plugs, 1, MAPPER_DIRECT_LINK);  // "Animation Position" <- the level
        bytes = patch.Write();
    }
    ReleaseModuleDatabase();
    return bytes;
}

// The picture a session left on the panel.
struct Png {
    explicit Png(const std::string& path) : surface(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Png() { cairo_surface_destroy(surface); }
    uint32_t Pixel(int x, int y) const {
        const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
    }
    bool Ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    cairo_surface_t* surface;
};

TEST(FreeBitmapInKvHost, ItsPictureComesFromTheSkinsFolderAndFollowsTheSlidersLevel) {
    test::PluginFolder folder;
    const std::string plugin = folder.Install("Bitmap", FreeBitmapPatch("/tmp/kv-free-bitmap-test/"));
    // The skins folder beside the plug-in: the test skin, whose "global"
    // pictures lie in the folder itself.
    fs::copy(KV_TEST_SKIN_DIR, folder.File("skins"), fs::copy_options::recursive);
    const std::string png = folder.File("panel.png");
    const test::ProcessResult run =
        test::RunProcess({KV_HOST_PATH, "panel", plugin, "--png", png, "--seconds", "0.5", "--rate", "48000"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const Png shown(png);
    ASSERT_TRUE(shown.Ok());
    // The 20 x 20 knob strip at (20, 20), in the colour of frame 50.
    const uint32_t want = test::TestSkinFrameColour(50);
    const uint32_t want_argb = ((want & 0xFF) << 16) | (want & 0xFF00) | ((want >> 16) & 0xFF);
    EXPECT_EQ(shown.Pixel(30, 30), want_argb);
    EXPECT_EQ(shown.Pixel(21, 38), want_argb);
}

}  // namespace
}  // namespace kv
