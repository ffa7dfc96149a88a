// The program box of a sub-container with a "Patch Select" module, in a
// structure view built by the test (the plug-in itself never opens one):
// the number and name, "EDIT" ending at x = 126, the whole box against a
// reference picture, and the triangle's menu of program names choosing the
// current program.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "gui/view/korvane_view_base.h"
#include "gui/window_widgets/my_owner_drawn.h"
#include "platform/canvas/canvas.h"
#include "tests/gui/panel_objects/probe_widgets.h"
#include "tests/gui/support/png_compare.h"
#include "tests/gui/view/view_fixture.h"

namespace kv::test {
namespace {

CMyOwnerDrawn* FindOwnerDrawn(CVisualOb* v) {
    if (auto* w = dynamic_cast<CMyOwnerDrawn*>(v)) return w;
    for (CVisualOb* child : ChildrenOf(v))
        if (CMyOwnerDrawn* w = FindOwnerDrawn(child)) return w;
    return nullptr;
}

using ProgramBox = ViewFixture;

TEST_F(ProgramBox, ASubContainersBoxShowsItsProgramAndItsMenuChoosesOne) {
    CContainer* inner = root->AddChild(NewContainer(types));
    inner->SetName("Voice");
    inner->SetRect(VIEW_STRUCTURE, kv::Rect{20, 20, 60, 60});
    inner->AddChild(FindBuiltInType("Patch Select")->CreateDocObject());
    inner->SetCurrentProgram(4);
    inner->SetProgramName("Warm Pad");
    inner->SetProgramNameAt(6, "Bright");

    CKorvaneViewBase target;
    target.SetViewKind(VIEW_STRUCTURE);
    target.SetRect(platform::Rect{0, 0, 400, 300});
    target.SetDocObject(root.get());
    ASSERT_TRUE(target.Create(*system));
    CMyOwnerDrawn* box = FindOwnerDrawn(&target);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetOwner(), static_cast<hasOwnerDrawn*>(inner));
    EXPECT_EQ(box->GetRect().Width(), 128);
    EXPECT_EQ(box->GetRect().Height(), 50);

    platform::Canvas dc(128, 50);
    box->Paint(dc);
    ASSERT_GE(dc.DrawnTexts().size(), 2u);
    EXPECT_EQ(dc.DrawnTexts()[0].text, "  5 Warm Pad");
    EXPECT_EQ(dc.DrawnTexts()[1].text, "EDIT");
    EXPECT_EQ(inner->GetEditButton().right, 126);
    const std::string reference = std::string(KV_SOURCE_DIR) + "/tests/gui/panel_objects/references/program_box.png";
    EXPECT_TRUE(MatchesReferencePng(dc.Target().Surface(), reference, TextLimit(dc.Target().Surface())));

    // The triangle pops the program names; the one picked becomes current.
    PickMenuItem(CMD_PROGRAM_FIRST + 6);
    box->DoLButtonDown(0, 122, 4);
    system->SetModalStep(nullptr);
    ASSERT_GE(shown_menu.Items().size(), 7u);
    EXPECT_EQ(shown_menu.Items()[6].text, "Bright");
    EXPECT_EQ(inner->GetCurrentProgram(), 6);
    target.Close();
}

}  // namespace
}  // namespace kv::test
