// The plug-in's panel view on a headless window system: what an empty panel
// shows, where clicks, keys and menus go, the About box, redrawing only
// what changed, and reopening.
#include <gtest/gtest.h>

#include "gui/view/about_box.h"
#include "platform/canvas/system_metrics.h"
#include "tests/gui/support/png_compare.h"
#include "tests/gui/view/view_fixture.h"
#include "tests/gui/visuals/test_visuals.h"

namespace kv::test {
namespace {

using platform::BackendEvent;
using platform::Point;
using platform::Rect;

// A test visual that records what reaches it.
class Probe : public TestBox {
public:
    using TestBox::TestBox;
    void DoLButtonDown(unsigned flags, int x, int y) override {
        presses.push_back({x, y});
        TestBox::DoLButtonDown(flags, x, y);
    }
    void DoLButtonUp(unsigned flags, int x, int y) override {
        ++releases;
        TestBox::DoLButtonUp(flags, x, y);
    }
    void DoKeyDown(int key, int, unsigned) override { keys.push_back(key); }
    void DoChar(int c, int, unsigned) override { chars.push_back(c); }
    void OnCommand(int id, int x, int y) override { commands.push_back({id, {x, y}}); }
    void BuildContextMenu(ContextMenu* menu, int, int) override {
        menu->Append(34910, "Probe item");
        menu->Append(34926, "Not routed");
        if (InteractionState* s = GetInteraction()) s->menu_target = this;
    }
    std::vector<Point> presses;
    int releases = 0;
    std::vector<int> keys;
    std::vector<int> chars;
    std::vector<std::pair<int, Point>> commands;
};

class PanelView : public ViewFixture {
protected:
    // A probe added to the container view at r (not owned by the document).
    Probe* AddProbe(const Rect& r, platform::COLORREF colour = 0x0000FF) {
        auto* probe = new Probe(r, colour);
        Content()->AddOwnedChild(probe, true);
        probe->Open();
        system->Pump();
        return probe;
    }
    const platform::Picture& Shown() { return *view->GetViewWindow()->Shown(); }
};

TEST_F(PanelView, AnEmptyPanelIsThePanelSizeInTheClassBrush) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        OpenView(120, 70, scale);
        const platform::Picture& shown = Shown();
        ASSERT_EQ(shown.Width(), 120 * scale);
        ASSERT_EQ(shown.Height(), 70 * scale);
        const uint32_t want = 0xFF000000u | platform::GetSysColor(9);
        long wrong = 0;
        for (int y = 0; y < shown.Height(); ++y)
            for (int x = 0; x < shown.Width(); ++x) wrong += (shown.GetPixel(x, y) | 0xFF000000u) != want;
        EXPECT_EQ(wrong, 0);
        view->Close();
    }
}

TEST_F(PanelView, TheContainerFillsTheViewWithoutAScrollingFrame) {
    CUG* a = AddPanelModule("A", {10, 10, 40, 30});
    OpenView(200, 100);
    CMyView* content = Content();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->GetContainer(), root.get());
    EXPECT_EQ(content->GetParent(), view.get());
    CVisualOb* frame = content->FindChildOf(a);
    ASSERT_NE(frame, nullptr);
    // The frame or what it holds (its title) is hit at its place.
    CVisualOb* hit = view->FindVisualAt({12, 12});
    while (hit != nullptr && hit != frame) hit = hit->GetParent();
    EXPECT_EQ(hit, frame);
    // Empty area: the container view, which covers the whole view.
    EXPECT_EQ(view->FindVisualAt({150, 80}), content);
}

TEST_F(PanelView, PressesReachTheVisualUnderThePointInItsCoordinates) {
    OpenView(200, 100);
    Probe* probe = AddProbe({50, 20, 90, 60});
    Click({55, 30});
    ASSERT_EQ(probe->presses.size(), 1u);
    EXPECT_EQ(probe->presses[0], (Point{5, 10}));
    EXPECT_EQ(view->GetFocusVisual(), probe);  // a locked click still selects and focuses
}

TEST_F(PanelView, KeysWithoutFocusGoToTheViewAndCharactersAreDropped) {
    OpenView(200, 100);
    Probe* probe = AddProbe({50, 20, 90, 60});
    // A key sink shows where the view's own default key handler sends keys.
    Probe* sink = AddProbe({100, 20, 120, 40});
    view->GetInteraction()->key_sink = sink;
    Key(platform::VK_LEFT, 0);
    Key('A', 'a');
    EXPECT_EQ(sink->keys, (std::vector<int>{platform::VK_LEFT, 'A'}));
    EXPECT_TRUE(sink->chars.empty());
    EXPECT_TRUE(probe->chars.empty());
    // With a focus visual, both reach it.
    Click({55, 30});
    Key('B', 'b');
    EXPECT_EQ(probe->keys, (std::vector<int>{'B'}));
    EXPECT_EQ(probe->chars, (std::vector<int>{'b'}));
}

TEST_F(PanelView, AReleaseWithoutTheCaptureIsIgnored) {
    OpenView(200, 100);
    Probe* probe = AddProbe({50, 20, 90, 60});
    view->GetInteraction()->capture = probe;
    Inject(BackendEvent::kButtonUp, {60, 30});
    system->Pump();
    EXPECT_EQ(probe->releases, 0);
    // Pressed and released in the window: the press captured it.
    Click({60, 30});
    EXPECT_EQ(probe->releases, 1);
}

TEST_F(PanelView, ARoutedMenuCommandReachesTheTargetAtTheRightClickPoint) {
    OpenView(200, 100);
    Probe* probe = AddProbe({50, 20, 90, 60});
    PickMenuItem(34910);
    Click({70, 45}, 3);
    ASSERT_EQ(probe->commands.size(), 1u);
    EXPECT_EQ(probe->commands[0].first, 34910);
    EXPECT_EQ(probe->commands[0].second, (Point{20, 25}));
    EXPECT_EQ(view->GetMenuTarget(), nullptr);
    // An id outside the routed ranges never reaches it.
    PickMenuItem(34926);
    Click({70, 45}, 3);
    EXPECT_EQ(probe->commands.size(), 1u);
}

TEST_F(PanelView, TooltipsOnlyWithTheFlagAndTheParentsTextWhenAsked) {
    OpenView(200, 100);
    Probe* parent = AddProbe({10, 10, 110, 90});
    parent->tooltip = "Parent tip";
    auto* child = new Probe({10, 10, 40, 40});
    parent->AddOwnedChild(child, true);
    child->Open();
    EXPECT_EQ(view->TooltipTextAt({25, 25}), "");  // the child has no VOF_TOOLTIP
    child->SetFlags(VOF_TOOLTIP | VOF_PARENT_TOOLTIP, true);
    EXPECT_EQ(view->TooltipTextAt({25, 25}), "Parent tip");
    EXPECT_EQ(view->TooltipTextAt({80, 80}), "");  // the parent itself has no flag
    parent->SetFlags(VOF_TOOLTIP, true);
    EXPECT_EQ(view->TooltipTextAt({80, 80}), "Parent tip");
    EXPECT_EQ(view->TooltipTextAt({250, 50}), "");  // outside the client area
}

TEST_F(PanelView, TheRoutedRangesAreExactlyTheThree) {
    for (int id : {34909, 34912, 34915, 34924, 34927, 35127}) EXPECT_TRUE(IsRoutedViewCommand(id)) << id;
    for (int id : {34908, 34913, 34914, 34925, 34926, 35128, 32908, 32784}) EXPECT_FALSE(IsRoutedViewCommand(id)) << id;
}

TEST_F(PanelView, AContextMenuDuringACaptureIsIgnored) {
    document.about = "Made with care.";
    OpenView(200, 100);
    Probe* probe = AddProbe({50, 20, 90, 60});
    view->GetInteraction()->capture = probe;
    PickMenuItem(34910);
    Inject(BackendEvent::kButtonUp, {70, 45}, 3);
    system->Pump();
    EXPECT_TRUE(probe->commands.empty());
    EXPECT_TRUE(shown_menu.Empty());
}

TEST_F(PanelView, AboutIsOfferedOnlyWithAnAboutText) {
    OpenView(200, 100);
    PickMenuItem(kAboutCommand);
    Click({150, 80}, 3);
    EXPECT_TRUE(shown_menu.Empty());
    EXPECT_EQ(view->GetAboutBox(), nullptr);

    document.about = "A synth\r\nby us";
    PickMenuItem(kAboutCommand);
    Click({150, 80}, 3);
    ASSERT_EQ(shown_menu.Size(), 1u);
    EXPECT_EQ(shown_menu.Items()[0].text, "About...");
    ASSERT_NE(view->GetAboutBox(), nullptr);
    EXPECT_EQ(view->GetAboutBox()->Text(), "A synth\r\nby us");
    EXPECT_EQ(view->GetAboutBox()->Caption(), "Synth V0.948");
}

TEST_F(PanelView, TwoPressesUnder200MsApartOpenTheAboutBoxCountedFromConstruction) {
    document.about = "About text";
    struct Case {
        uint32_t first_after_open, gap;
        bool first_opens, second_opens;
    };
    // The view is built at `now`; its first press counts from then.
    const Case cases[] = {{150, 199, true, true}, {300, 199, false, true}, {300, 200, false, false},
                          {199, 500, true, false}, {200, 500, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first_after_open << " " << c.gap);
        now = 5000;
        OpenView(200, 100);
        now += c.first_after_open;
        Click({150, 80});
        EXPECT_EQ(view->GetAboutBox() != nullptr, c.first_opens);
        if (AboutBox* box = view->GetAboutBox()) box->Dialog().EndDialog(platform::IDOK);
        now += c.gap;
        Click({150, 80});
        EXPECT_EQ(view->GetAboutBox() != nullptr, c.second_opens);
        view.reset();
    }
}

// The clock wrapping between two presses a second apart: no double click
// (an unsigned "now < last + 200" would read one).
TEST_F(PanelView, TheClockWrapsWithoutOpeningTheBox) {
    document.about = "About text";
    now = 0xFFFFFF00u;
    OpenView(200, 100);
    now = 0xFFFFFF00u + 1000;
    Click({150, 80});
    now += 1000;
    Click({150, 80});
    EXPECT_EQ(view->GetAboutBox(), nullptr);
}

TEST_F(PanelView, ASecondShowReplacesTheTextAndClosingTheViewClosesTheBox) {
    document.about = "First";
    OpenView(200, 100);
    ASSERT_TRUE(Content()->ShowAbout());
    AboutBox* box = view->GetAboutBox();
    ASSERT_NE(box, nullptr);
    const platform::WindowHandle handle = box->Dialog().Handle();
    EXPECT_TRUE(Server().Exists(handle));
    document.about = "Second";
    ASSERT_TRUE(Content()->ShowAbout());
    EXPECT_EQ(view->GetAboutBox(), box);  // the same window
    EXPECT_EQ(box->Text(), "Second");
    view->Close();
    EXPECT_FALSE(Server().Exists(handle));
}

// A small tree: three boxes, one partly over another, one nested in a box,
// on the panel's class brush; at scale 1 and 2.
TEST_F(PanelView, ASmallTreeLooksAsItsReference) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        OpenView(120, 80, scale);
        AddProbe({70, 40, 110, 70}, 0x00C000);
        Probe* outer = AddProbe({10, 10, 60, 50}, 0xC06020);
        AddProbe({40, 30, 90, 60}, 0x2040E0);  // added last at the front: on top
        auto* inner = new Probe({5, 5, 25, 20}, 0xFFFFFF);
        outer->AddOwnedChild(inner, false);
        inner->Open();
        system->Pump();
        const std::string reference = std::string(KV_SOURCE_DIR) + "/tests/gui/view/references/small_tree_x" +
                                      std::to_string(scale) + ".png";
        EXPECT_TRUE(MatchesReferencePng(Shown().Surface(), reference, 0));
        view.reset();
    }
}

TEST_F(PanelView, InvalidatingOneVisualRepaintsAndCopiesOnlyItsRect) {
    OpenView(300, 200);
    Probe* a = AddProbe({10, 10, 50, 40}, 0x0000FF);
    Probe* b = AddProbe({200, 100, 260, 160}, 0x00FF00);
    Probe* c = AddProbe({30, 20, 70, 60}, 0xFF0000);  // overlaps a
    system->Pump();
    a->draws = b->draws = c->draws = 0;
    Server().ClearCopies();
    b->Invalidate();
    system->Pump();
    EXPECT_EQ(b->draws, 1);
    EXPECT_EQ(a->draws, 0);
    EXPECT_EQ(c->draws, 0);
    ASSERT_EQ(Server().Copies().size(), 1u);
    EXPECT_EQ(Server().Copies()[0].rect, (Rect{200, 100, 260, 160}));
    // Overlapping visuals in the rect repaint with it.
    Server().ClearCopies();
    a->Invalidate();
    system->Pump();
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(c->draws, 1);
    EXPECT_EQ(b->draws, 1);
}

TEST_F(PanelView, RedrawChildOfAWideVisualEqualsAFullRepaint) {
    OpenView(300, 200);
    Probe* wide = AddProbe({20, 30, 270, 150}, 0x336699);
    AddProbe({40, 50, 60, 70}, 0x00FF00);  // on top of part of it
    system->Pump();
    const platform::Picture before = Shown().Clone();
    // Spoil the screen picture, then redraw the wide visual at once.
    platform::Canvas spoil(const_cast<platform::Picture&>(Shown()));
    spoil.FillSolidRect(Rect{0, 0, 300, 200}, 0xABCDEF);
    Server().ClearCopies();
    view->RedrawChild(wide);
    EXPECT_EQ(Server().Copies().size(), 6u);  // tiles 100, 100, 50 wide by 100, 20 high
    for (int y = 30; y < 150; ++y)
        for (int x = 20; x < 270; ++x) ASSERT_EQ(Shown().GetPixel(x, y), before.GetPixel(x, y)) << x << "," << y;
}

TEST_F(PanelView, ReopeningRebuildsAndKeepsNoSelectionOrFocus) {
    OpenView(200, 100);
    CMyView* first = Content();
    Probe* probe = AddProbe({50, 20, 90, 60});
    Click({55, 30});
    EXPECT_EQ(view->GetFocusVisual(), probe);
    view->Close();
    EXPECT_EQ(view->GetContent(), nullptr);
    EXPECT_EQ(view->GetFocusVisual(), nullptr);
    ASSERT_TRUE(view->Open(*system));
    ASSERT_NE(Content(), nullptr);
    (void)first;
    EXPECT_EQ(view->FindVisualAt({55, 30}), Content());  // the probe went with the old tree
    EXPECT_EQ(view->GetFocusVisual(), nullptr);
    EXPECT_TRUE(view->IsOpen());
}

TEST_F(PanelView, AtScaleTwoAClickAtTwiceThePointHitsTheVisualThere) {
    OpenView(200, 100, 2);
    Probe* probe = AddProbe({50, 20, 90, 60});
    Click({2 * 55, 2 * 30});
    ASSERT_EQ(probe->presses.size(), 1u);
    EXPECT_EQ(probe->presses[0], (Point{5, 10}));
    // The picture is the scale-1 picture with each pixel doubled.
    EXPECT_EQ(Shown().GetPixel(2 * 50, 2 * 20) | 0xFF000000u, 0xFFFF0000u);  // COLORREF 0x0000FF is red
    EXPECT_EQ(Shown().GetPixel(2 * 50 - 1, 2 * 20) | 0xFF000000u, 0xFF000000u | platform::GetSysColor(9));
}

}  // namespace
}  // namespace kv::test
