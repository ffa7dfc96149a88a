// The genetic programmer's box in its module frame: the frame holds the
// owner-drawn window at the box's size, the window shows exactly what the
// box draws, and clicks through the view reach the box.
#include <gtest/gtest.h>

#include <memory>

#include "gui/view/korvane_view_base.h"
#include "gui/window_widgets/my_owner_drawn.h"
#include "modules/genprog/ctl_genprog.h"
#include "platform/canvas/system_metrics.h"
#include "tests/gui/frames/frames_fixture.h"

namespace kv::test {
namespace {

using platform::BackendEvent;
using platform::Point;
using platform::Rect;

class GenProgBox : public FramesFixture {
protected:
    void SetUp() override {
        FramesFixture::SetUp();
        box = static_cast<Ctl_GenProg*>(FindBuiltInType("GenProg")->CreateDocObject());
        ASSERT_NE(box, nullptr);
        root->AddChild(box);
        box->SetName("GenProg");
        box->SetRect(VIEW_STRUCTURE, kv::Rect{20, 10, 30, 20});
    }
    // "GenProg" shows in structure views only (the plug-in opens none).
    void OpenStructure() { OpenStructureOf(root.get()); }
    CMyOwnerDrawn* Window() {
        CVisualOb* content = structure->GetContent();
        while (content != nullptr && dynamic_cast<CMyView*>(content) == nullptr) {
            std::unique_ptr<it_visual_ob> it(content->CreateChildIterator());
            it->First();
            content = it->IsDone() ? nullptr : it->CurrentItem();
        }
        auto* frame = dynamic_cast<Ctl_Wnd*>(static_cast<CMyView*>(content)->FindChildOf(box));
        if (frame == nullptr) return nullptr;
        for (CVisualOb* row : Rows(frame))
            if (auto* w = dynamic_cast<CMyOwnerDrawn*>(row)) return w;
        return nullptr;
    }
    void ClickBox(CMyOwnerDrawn* window, Point p) {
        window->PointToLocal(structure.get(), p);
        const platform::WindowHandle handle = structure->GetViewWindow()->Handle();
        Inject(BackendEvent::kButtonDown, p, 1, 0, handle);
        Inject(BackendEvent::kButtonUp, p, 1, 0, handle);
        system->Pump();
    }

    Ctl_GenProg* box = nullptr;
};

TEST_F(GenProgBox, TheFrameShowsTheBoxThroughItsOwnerDrawnWindow) {
    OpenStructure();
    CMyOwnerDrawn* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetOwner(), static_cast<hasOwnerDrawn*>(box));
    EXPECT_EQ(window->GetClientSize(), (platform::Size{Ctl_GenProg::kWidth, Ctl_GenProg::kHeight}));
    // What the screen shows there is the box's own picture.
    // (over the window's own background, the dark-shadow colour)
    platform::Canvas expected(Ctl_GenProg::kWidth, Ctl_GenProg::kHeight);
    expected.FillSolidRect(Rect{0, 0, Ctl_GenProg::kWidth, Ctl_GenProg::kHeight},
                           platform::GetSysColor(platform::COLOR_3DDKSHADOW));
    box->Draw(expected);
    Point origin{0, 0};
    window->PointToLocal(structure.get(), origin);
    // The view's window with the scrolling frame's window over it.
    const platform::Picture shown = Server().Composite(structure->GetViewWindow()->Handle());
    ASSERT_FALSE(shown.IsNull());
    long differing = 0;
    for (int y = 0; y < Ctl_GenProg::kHeight; ++y)
        for (int x = 0; x < Ctl_GenProg::kWidth; ++x) {
            const platform::COLORREF c = expected.GetPixel(x, y);
            const uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
            differing += (shown.GetPixel(origin.x + x, origin.y + y) & 0xFFFFFF) != rgb;
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(GenProgBox, ClicksOnTheWindowReachTheBox) {
    OpenStructure();
    CMyOwnerDrawn* window = Window();
    ASSERT_NE(window, nullptr);
    ClickBox(window, {10, 50});
    EXPECT_EQ(box->GetSelectedBand(), 128);
    ClickBox(window, {40, 25});
    EXPECT_EQ(box->GetSelectedBand(), 64);
    // The "<NEXT>" corner (top right) cycles the display mode.
    const int mode = box->GetDisplayMode();
    ClickBox(window, {120, 2});
    EXPECT_EQ(box->GetDisplayMode(), (mode + 1) % 4);
}

}  // namespace
}  // namespace kv::test
