// The example patch's panel: its five sliders show framed and titled at
// their stored rectangles in the plug-in's panel view.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/app/korvane_app_base.h"
#include "document/containers/container.h"
#include "document/containers/control.h"
#include "document/file/korvane_doc_base.h"
#include "gui/frames/ctl_wnd.h"
#include "gui/frames/ug_wnd_title.h"
#include "gui/view/korvane_view_vst.h"
#include "gui/view/my_view.h"
#include "gui/visuals/group.h"
#include "platform/x11/headless_backend.h"
#include "platform/x11/window_system.h"

namespace kv::test {
namespace {

// Loads the example patch through the application object, opens its root container in the
// plug-in's panel view and walks the view's children. Each module frame found there must belong to
// a control, sit at that control's stored corner and carry its name as title. The titles gathered
// on the way are then looked up among the texts the content draws. The application and the window
// system are declared before the view, so both outlive it.
TEST(ExamplePanel, FiveSlidersShowFramedAndTitledAtTheirStoredPlaces) {
    CKorvaneAppVST app;
    ASSERT_TRUE(app.InitInstance(KV_EXAMPLES_DIR "/subtractive_synth.so"));
    CContainer* root = app.GetDocument()->GetRootContainer();
    ASSERT_NE(root, nullptr);
    std::unique_ptr<platform::WindowSystem> system = platform::WindowSystem::OpenHeadless();
    CKorvaneViewVST view;
    view.SetRect(platform::Rect{0, 0, app.GetDocument()->GetPanelWidth(), app.GetDocument()->GetPanelHeight()});
    view.SetDocObject(root);
    ASSERT_TRUE(view.Open(*system));
    system->Pump();
    auto* content = dynamic_cast<CMyView*>(view.GetContent());
    ASSERT_NE(content, nullptr);
    std::vector<std::string> titles;
    std::unique_ptr<it_visual_ob> it(content->CreateChildIterator());
    for (it->First(); !it->IsDone(); it->Next()) {
        auto* frame = dynamic_cast<Ctl_Wnd*>(it->CurrentItem());
        // Children that are not module frames are passed over and do not count towards the five.
        if (frame == nullptr) continue;
        auto* control = dynamic_cast<CControl*>(&frame->GetModule());
        ASSERT_NE(control, nullptr) << frame->GetModule().GetName();
        const kv::Rect stored = control->GetRect(VIEW_PANEL);
        EXPECT_EQ(frame->GetRect().left, stored.left);
        EXPECT_EQ(frame->GetRect().top, stored.top);
        std::unique_ptr<it_visual_ob> rows(frame->GetContent()->CreateChildIterator());
        rows->First();
        auto* title = dynamic_cast<CUGWndTitle*>(rows->CurrentItem());
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->GetText(), control->GetName());
        titles.push_back(title->GetText());
    }
    EXPECT_EQ(titles.size(), 5u);
    // And the screen shows them: the titles' texts are drawn.
    const platform::Picture shown = system->Headless()->Composite(view.GetViewWindow()->Handle());
    // The composited picture shows that the window has an image and gives the canvas its size.
    // Text cannot be read back from pixels, so the content is drawn again on a canvas that records
    // each text.
    ASSERT_FALSE(shown.IsNull());
    platform::Canvas canvas(shown.Width(), shown.Height());
    content->Draw(canvas);
    std::vector<std::string> drawn;
    for (const platform::DrawnText& t : canvas.DrawnTexts()) drawn.push_back(t.text);
    // Drawn texts other than the titles are allowed; only a missing title fails.
    for (const std::string& title : titles)
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), title), drawn.end()) << title;
    view.Close();
}

}  // namespace
}  // namespace kv::test
