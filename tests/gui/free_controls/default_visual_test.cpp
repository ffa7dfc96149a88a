// Every parameter's default widget: chosen by datatype, or by the
// parameter's own description (a sequencer's fields).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "builtin/panel_gui.h"
#include "engine/core/interface_object.h"
#include "gui/free_controls/default_visual_factory.h"
#include "gui/free_controls/param_msg_map.h"
#include "gui/visuals/group.h"
#include "gui/widgets/my_bmp_ctrl.h"
#include "modules/sequencers/parameter_sequencer.h"
#include "modules/sequencers/patt_seq.h"
#include "parameters/control_mapper_bmc_param.h"
#include "tests/parameters/test_parameter.h"

namespace kv::test {
namespace {

class DefaultVisual : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallPanelGui(); }
};

std::vector<CVisualOb*> Children(CVisualOb* visual) {
    std::vector<CVisualOb*> out;
    std::unique_ptr<it_visual_ob> it(visual->CreateChildIterator());
    for (it->First(); !it->IsDone(); it->Next()) out.push_back(it->CurrentItem());
    return out;
}

// The parameter the bitmap control's mapper drives.
generic_parameter* Driven(CMyBmpCtrl* control) {
    auto* mapper = dynamic_cast<control_mapper_bmc_param*>(control->GetMapper());
    return mapper != nullptr ? mapper->GetWatched() : nullptr;
}

TEST(ComboWidth, TheLongestItemAsWrittenBetweenTwoAndTwelve) {
    const struct {
        const char* list;
        int chars;
    } cases[] = {
        {"Off,On", 3},
        {"Short,abcdefghijklmnopqrst", 12},  // 20 characters
        {"A,B,Longest", 7},                  // the last item counts
        {"x=10,y", 4},                       // "=n" counts
        {"", 2},
        {"a", 2},
        {"abcdefghijklm,abcdefghijklmnopqrstuvwxyz", 12},  // stops at 13
    };
    for (const auto& c : cases) EXPECT_EQ(ComboWidthChars(c.list), c.chars) << c.list;
}

TEST_F(DefaultVisual, ABooleanGetsALatchingSmallButton) {
    StoringParameter p(DT_BOOL, "", "1");
    std::unique_ptr<CVisualOb> visual(p.CreateDefaultVisual());
    auto* button = dynamic_cast<CMyBmpCtrl*>(visual.get());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetPictureName(), "button_sm");
    EXPECT_TRUE(button->IsLatching());
    EXPECT_TRUE(button->TestFlags(VOF_OWNED));
    EXPECT_EQ(Driven(button), &p);
}

TEST_F(DefaultVisual, ANormalisedValueGetsASmallKnobAndKeepsItsValueRowInTheGroup) {
    StoringParameter p(DT_NORMALISED, "", "0.5");
    std::unique_ptr<CVisualOb> visual(p.CreateDefaultVisual());
    auto* group = dynamic_cast<CGroup*>(visual.get());
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->TestFlags(VOF_OWNED | VOF_STRETCH_X));
    const std::vector<CVisualOb*> items = Children(group);
    ASSERT_GE(items.size(), 2u);
    auto* knob = dynamic_cast<CMyBmpCtrl*>(items[0]);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->GetPictureName(), "knob_sm");
    EXPECT_EQ(knob->GetTabOrder(), 1);
    EXPECT_EQ(Driven(knob), &p);
    auto* row = dynamic_cast<ParamMsgMap*>(items.back());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetKind(), PMM_VALUE);
    EXPECT_EQ(row->GetWatched(), &p);
    EXPECT_EQ(row->GetRect(), (platform::Rect{-1, -1, -1, -1}));
    // The row goes with the group.
    CodeCounter deleted(NC_DELETED);
    row->AddNotifiable(&deleted);
    visual.reset();
    EXPECT_EQ(deleted.m_data.size(), 1u);
}

TEST_F(DefaultVisual, MidiAndUnknownDatatypesGetNone) {
    for (int type : {int(DT_MIDI), 8, 9, -1}) {
        StoringParameter p(type, "", "");
        EXPECT_EQ(p.CreateDefaultVisual(), nullptr) << type;
    }
}

// A parameter that describes its own widget.
class DescribedParameter : public StoringParameter {
public:
    explicit DescribedParameter(default_widget_spec spec) : StoringParameter(DT_MIDI, "", ""), m_spec(spec) {}
    default_widget_spec GetDefaultWidgetSpec() override { return m_spec; }
    default_widget_spec m_spec;
};

TEST_F(DefaultVisual, ADescribedBitmapWinsOverTheDatatype) {
    default_widget_spec spec;
    spec.kind = DW_BITMAP;
    spec.picture = "led";
    spec.no_mouse = true;
    DescribedParameter p(spec);
    std::unique_ptr<CVisualOb> visual(p.CreateDefaultVisual());
    auto* led = dynamic_cast<CMyBmpCtrl*>(visual.get());
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->GetPictureName(), "led");
    EXPECT_TRUE(led->TestFlags(VOF_NO_MOUSE));
    EXPECT_FALSE(led->IsLatching());
    EXPECT_EQ(Driven(led), &p);
}

TEST_F(DefaultVisual, TheSequencersLightsAndButtons) {
    CStepSeq2 seq;
    std::unique_ptr<CVisualOb> beat(seq.Field(SF_BEAT)->CreateDefaultVisual());
    std::unique_ptr<CVisualOb> slide(seq.Field(SF_SLIDE)->CreateDefaultVisual());
    auto* b = dynamic_cast<CMyBmpCtrl*>(beat.get());
    auto* s = dynamic_cast<CMyBmpCtrl*>(slide.get());
    ASSERT_TRUE(b && s);
    EXPECT_EQ(b->GetPictureName(), "led");
    EXPECT_TRUE(b->TestFlags(VOF_NO_MOUSE));
    EXPECT_EQ(s->GetPictureName(), "button_sm");
    EXPECT_TRUE(s->IsLatching());
    EXPECT_EQ(Driven(s), seq.Field(SF_SLIDE));
}

}  // namespace
}  // namespace kv::test
