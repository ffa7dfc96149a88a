// A running unit asks for its self-drawing control's repaint: the request
// waits in the application's refresh queue until the idle drains it, and
// then only that control's owner-drawn window is drawn again and copied.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "document/app/korvane_app_base.h"
#include "engine/core/kv_audio_master.h"
#include "gui/window_widgets/my_owner_drawn.h"
#include "modules/controls/ctl_self_drawing.h"
#include "tests/engine/support/test_root.h"
#include "tests/gui/frames/frames_fixture.h"

namespace kv::test {
namespace {

using platform::Rect;

// A control that draws the count its unit has reached, and remembers how
// often it drew and what.
class CounterDisplay : public Ctl_SelfDrawing {
public:
    explicit CounterDisplay(Module_Info* type) : Ctl_SelfDrawing(type) {}
    void Draw(OwnerDrawnWindow&, platform::Canvas& dc) override {
        ++draws;
        shown = count.load();
        dc.TextOut(2, 2, std::to_string(shown));
    }
    platform::Size GetSize() override { return {40, 30}; }

    std::atomic<int> count{0};  // written by the unit on the audio thread
    int draws = 0;
    int shown = -1;
};

// Counts each processed span into its display and asks for a repaint.
class CountingUnit : public TestUnit {
public:
    void Open() override {
        SET_PROCESS(&CountingUnit::Count);
        ug_base::Open();
    }
    void Count(int, int sample_frames) {
        if (sample_frames <= 0 || display == nullptr) return;
        display->count.fetch_add(1);
        QueueGuiUpdate();
    }
    CounterDisplay* display = nullptr;
};

class SelfDrawingRefresh : public FramesFixture {
protected:
    CounterDisplay* AddDisplay(const std::string& name, const kv::Rect& r) {
        auto* display = new CounterDisplay(types.source);
        root->AddChild(display);
        display->SetName(name);
        display->SetRect(VIEW_PANEL, r);
        return display;
    }
    CMyOwnerDrawn* WindowOf(CDocOb* module) {
        Ctl_Wnd* frame = FrameOf(module);
        if (frame == nullptr) return nullptr;
        for (CVisualOb* row : Rows(frame))
            if (auto* window = dynamic_cast<CMyOwnerDrawn*>(row)) return window;
        return nullptr;
    }

    // The plug-in's application: its refresh queue and its idle.
    CKorvaneAppVST engine_app;
};

TEST_F(SelfDrawingRefresh, AQueuedUpdateRepaintsOnlyItsWindowAtTheNextIdle) {
    CounterDisplay* counted = AddDisplay("Counted", kv::Rect{20, 10, 80, 60});
    CounterDisplay* other = AddDisplay("Other", kv::Rect{150, 10, 210, 60});
    OpenView(300, 200);
    CMyOwnerDrawn* window = WindowOf(counted);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(WindowOf(other), nullptr);
    EXPECT_EQ(counted->shown, 0);
    // The editor's idle: the application's idle, then painting.
    system->SetIdleHook([this] { engine_app.OnIdle(); });

    KvAudioMaster master(&engine_app);
    master.CalcSubBlockSize(64);
    auto unit_root = std::make_unique<TestRoot>(&master);
    auto* unit = unit_root->Add<CountingUnit>();
    unit->display = counted;
    unit->SetDocumentModule(counted, counted);
    master.Start(unit_root.get());
    master.SetRunning(true);

    system->Pump();
    const int draws = counted->draws;
    const int other_draws = other->draws;
    Server().ClearCopies();
    master.Process(256);  // four spans: four requests, queued once
    EXPECT_EQ(counted->draws, draws);  // nothing is drawn from the audio side

    system->Pump();
    EXPECT_EQ(counted->draws, draws + 1);
    EXPECT_EQ(counted->shown, 4);
    EXPECT_EQ(other->draws, other_draws);
    // Only the window's pixels reach the screen.
    const Rect shown = window->GetRectInHost();
    ASSERT_EQ(Server().Copies().size(), 1u);
    EXPECT_EQ(Server().Copies()[0].rect, shown);

    // With nothing queued the next idle draws nothing.
    Server().ClearCopies();
    system->Pump();
    EXPECT_EQ(counted->draws, draws + 1);
    EXPECT_TRUE(Server().Copies().empty());

    unit->display = nullptr;
    unit_root.reset();
    system->SetIdleHook(nullptr);
}

}  // namespace
}  // namespace kv::test
