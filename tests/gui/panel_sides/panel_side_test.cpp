// The panel sides of document classes: a document object's CreateFrame and
// BuildVisual reach the side registered for its exact class through the
// DocumentGui that InstallPanelGui put in place (this executable's main
// calls it, as the plug-in's effect does).
#include <gtest/gtest.h>

#include "builtin/panel_gui.h"
#include "document/archive/runtime_class.h"
#include "document/model/doc_ob.h"
#include "document/model/document_seam.h"
#include "gui/panel_sides/panel_document_gui.h"
#include "gui/panel_sides/panel_side_registry.h"
#include "tests/gui/visuals/test_visuals.h"

namespace kv {
namespace {

using test::TestBox;

// A stored class with a panel side, and a subclass without one.
class SidedOb : public CDocOb {
public:
    static const RuntimeClass s_class;
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
};
const RuntimeClass SidedOb::s_class{"PanelSideTestOb", 1, false, nullptr, &CDocOb::s_class};

class SidedChildOb : public SidedOb {
public:
    static const RuntimeClass s_class;
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
};
const RuntimeClass SidedChildOb::s_class{"PanelSideTestChildOb", 1, false, nullptr, &SidedOb::s_class};

// The side: a frame in the panel view only, filled with one child box.
CDocOb* g_built_for = nullptr;
CVisualOb* MakeFrame(CDocOb& /*object*/, int view_kind) {
    return view_kind == 128 ? new TestBox(platform::Rect{0, 0, 40, 20}) : nullptr;
}
void FillFrame(CDocOb& object, CVisualOb* frame) {
    g_built_for = &object;
    auto* child = new TestBox(platform::Rect{2, 2, 10, 10});
    child->SetFlags(VOF_OWNED, true);
    frame->AddChild(child, false);
}

int CountChildren(CVisualOb& visual) {
    int count = 0;
    it_visual_ob* it = visual.CreateChildIterator();
    for (it->First(); !it->IsDone(); it->Next()) ++count;
    delete it;
    return count;
}

class PanelSideTest : public testing::Test {
protected:
    void SetUp() override { GetPanelSides().Add(SidedOb::s_class.m_name, PanelSide{&MakeFrame, &FillFrame}); }
};

TEST_F(PanelSideTest, MainInstalledThePanelDocumentGui) {
    EXPECT_EQ(GetDocumentGui(), &GetPanelDocumentGui());
}

TEST_F(PanelSideTest, RegisteredClassGetsItsFrameAndWidgetsThroughTheObject) {
    SidedOb object;
    CVisualOb* frame = object.CreateFrame(128);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetRect(), (platform::Rect{0, 0, 40, 20}));
    g_built_for = nullptr;
    object.BuildVisual(frame);
    EXPECT_EQ(g_built_for, &object);
    EXPECT_EQ(CountChildren(*frame), 1);
    // Not in the structure view: the side answers null there.
    EXPECT_EQ(object.CreateFrame(256), nullptr);
    delete frame;
}

TEST_F(PanelSideTest, UnregisteredClassGetsNoneEvenWhenItsBaseHasOne) {
    SidedChildOb child;
    CDocOb plain;
    TestBox frame;
    g_built_for = nullptr;
    for (CDocOb* object : {static_cast<CDocOb*>(&child), &plain}) {
        EXPECT_EQ(object->CreateFrame(128), nullptr);
        object->BuildVisual(&frame);
    }
    EXPECT_EQ(g_built_for, nullptr);
    EXPECT_EQ(CountChildren(frame), 0);
}

TEST_F(PanelSideTest, SetVisualFlagsClearsThenSets) {
    TestBox visual;
    visual.SetFlags(VOF_TOOLTIP | VOF_MOVABLE, true);
    GetDocumentGui()->SetVisualFlags(&visual, VOF_FILL_BACKGROUND | VOF_MOVABLE, VOF_TOOLTIP | VOF_MOVABLE);
    EXPECT_TRUE(visual.TestFlags(VOF_FILL_BACKGROUND));
    EXPECT_TRUE(visual.TestFlags(VOF_MOVABLE));
    EXPECT_FALSE(visual.TestFlags(VOF_TOOLTIP));
    GetDocumentGui()->SetVisualFlags(nullptr, VOF_OWNED, 0);  // ignored
}

TEST_F(PanelSideTest, NoGuiInstalledMeansNoVisuals) {
    DocumentGui* installed = GetDocumentGui();
    SetDocumentGui(nullptr);
    SidedOb object;
    TestBox frame;
    g_built_for = nullptr;
    EXPECT_EQ(object.CreateFrame(128), nullptr);
    object.BuildVisual(&frame);
    EXPECT_EQ(g_built_for, nullptr);
    SetDocumentGui(installed);
}

TEST_F(PanelSideTest, InstallingTwiceInstallsOnce) {
    // A second call neither registers the sides again nor puts the seams
    // back over what was installed since.
    const std::size_t sides = GetPanelSides().Size();
    DocumentGui* installed = GetDocumentGui();
    PanelSideRegistry empty;
    PanelDocumentGui other(empty);
    SetDocumentGui(&other);
    InstallPanelGui();
    EXPECT_EQ(GetDocumentGui(), &other);
    EXPECT_EQ(GetPanelSides().Size(), sides);
    SetDocumentGui(installed);
}

TEST(PanelSideRegistryTest, ExactNamesAndALaterSideReplaces) {
    PanelSideRegistry sides;
    EXPECT_EQ(sides.Find("PanelSideTestOb"), nullptr);
    sides.Add("PanelSideTestOb", PanelSide{&MakeFrame, nullptr});
    sides.Add("PanelSideTestOb", PanelSide{nullptr, &FillFrame});
    ASSERT_NE(sides.Find("PanelSideTestOb"), nullptr);
    EXPECT_EQ(sides.Find("PanelSideTestOb")->create_frame, nullptr);
    EXPECT_EQ(sides.Find("PanelSideTestOb")->build_visual, &FillFrame);
    EXPECT_EQ(sides.Find("panelsidetestob"), nullptr);
    EXPECT_EQ(sides.Find("PanelSideTest"), nullptr);
    EXPECT_EQ(sides.Size(), 1u);
    // A side with no functions makes and fills nothing.
    sides.Add("PanelSideTestOb", PanelSide{});
    PanelDocumentGui gui(sides);
    SidedOb object;
    TestBox frame;
    EXPECT_EQ(gui.CreateFrame(object, 128), nullptr);
    gui.BuildVisual(object, &frame);
    EXPECT_EQ(CountChildren(frame), 0);
}

}  // namespace
}  // namespace kv
