// A hosted plug-in module's own view: its editor panel in a scrolling frame
// of mode 3 sized by the editor's rectangle, its properties view, and the
// refusal of a second editor panel while one is open.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"
#include "gui/dialogs/control_client_vst2.h"
#include "gui/view/korvane_view_base.h"
#include "gui/view/scroll_decorator.h"
#include "modules/hosted/ctl_vst_plugin.h"
#include "platform/messages/message_sink.h"
#include "platform/x11/window_system.h"
#include "tests/gui/skins/skin_files.h"

namespace kv {
namespace {

class VstPluginView : public ::testing::Test {
protected:
    void SetUp() override {
        AttachModuleDatabase(folder.Path() + "db/");
        Module_Info* type = FindBuiltInType("VST Plugin");
        ASSERT_NE(type, nullptr);
        module.reset(static_cast<Ctl_VST_Plugin*>(type->CreateDocObject()));
        module->SetPluginFile(KV_TEST_PLUGIN_QUIRKS);  // an editor of 200 x 100
        ASSERT_TRUE(module->IsLoaded());
        system = platform::WindowSystem::OpenHeadless();
    }
    void TearDown() override {
        views.clear();
        module.reset();
        system.reset();
        ReleaseModuleDatabase();
    }
    CKorvaneViewBase& View(int kind) {
        auto view = std::make_unique<CKorvaneViewBase>();
        view->SetViewKind(kind);
        view->SetRect(platform::Rect{0, 0, 400, 300});
        view->SetDocObject(module.get());
        EXPECT_TRUE(view->Create(*system));
        views.push_back(std::move(view));
        return *views.back();
    }

    test::TempFolder folder;
    platform::MessageRecorder messages;
    std::unique_ptr<Ctl_VST_Plugin> module;
    std::unique_ptr<platform::WindowSystem> system;
    std::vector<std::unique_ptr<CKorvaneViewBase>> views;
};

TEST_F(VstPluginView, ThePanelIsTheEditorInAScrollingFrameOfItsSize) {
    CKorvaneViewBase& view = View(VIEW_PANEL);
    auto* frame = dynamic_cast<ScrollDecorator*>(view.GetContent());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetMode(), 3);
    auto* client = dynamic_cast<CControlClient_vst2*>(frame->GetChild());
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->GetMinSize(), (platform::Size{200, 100}));
    EXPECT_TRUE(client->IsOpen());
    EXPECT_NE(client->ClientWindow(), nullptr);
    // Headless there is no X11 window for the plug-in to draw in.
    EXPECT_FALSE(client->EditorOpened());
    EXPECT_FALSE(module->Wrapper().IsEditorOpen());
}

TEST_F(VstPluginView, APropertiesViewHoldsNoEditor) {
    CKorvaneViewBase& view = View(VIEW_PROPERTIES);
    auto* frame = dynamic_cast<ScrollDecorator*>(view.GetContent());
    EXPECT_TRUE(frame == nullptr || dynamic_cast<CControlClient_vst2*>(frame->GetChild()) == nullptr);
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(VstPluginView, ASecondPanelWhileTheEditorIsOpenIsRefused) {
    module->Wrapper().OpenEditor(nullptr);  // as another panel holds it; this plug-in draws nothing
    CKorvaneViewBase& view = View(VIEW_PANEL);
    EXPECT_EQ(view.GetContent(), nullptr);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kVstPanelTwiceText});
    module->Wrapper().CloseEditor();
}

}  // namespace
}  // namespace kv
