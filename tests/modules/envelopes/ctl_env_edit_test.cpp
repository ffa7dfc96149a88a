// The envelope editor on the panel: its pictures, the hit test and the move
// rule, dragging, scrolling, zooming and edge moves by idle polls, keys, the
// context menu, the commands and the three segment properties, and what
// reaches a running envelope.
#include "modules/envelopes/ctl_env_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/envelopes/ug_envelope_ms.h"
#include "platform/canvas/font.h"
#include "platform/x11/virtual_key.h"
#include "tests/gui/support/png_compare.h"
#include "tests/modules/controls/controls_fixture.h"
#include "tests/modules/controls/owner_drawn_test_window.h"

namespace kv {
namespace {

using test::TestWindow;

std::string Reference(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/modules/envelopes/reference/" + name + ".png";
}

class EnvEdit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_types = test::AttachControlTypes("/tmp/kv-env-edit-test/");
        s_type = FindBuiltInType("Multistage Env");
    }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    void SetUp() override {
        d = std::make_unique<test::EngineControlDocument>(s_types);
        env = d->root->AddChild(static_cast<Ctl_Env_Edit*>(s_type->CreateDocObject()));
        ASSERT_NE(env, nullptr);
    }
    void TearDown() override { d.reset(); }

    // The sound runs and the unit holds its first table.
    ug_envelope_ms* Start() {
        d->Start();
        auto* unit = dynamic_cast<ug_envelope_ms*>(env->GetUnit());
        d->RunTo(128);
        return unit;
    }
    const env_seg& Node(int i) const { return env->GetShape().nodes[static_cast<size_t>(i)]; }
    std::string Text() const { return env->GetPatchText(-1); }
    void Idle() { d->app.OnIdle(); }

    static test::ControlTypes s_types;
    static Module_Info* s_type;
    std::unique_ptr<test::EngineControlDocument> d;
    Ctl_Env_Edit* env = nullptr;
};

test::ControlTypes EnvEdit::s_types;
Module_Info* EnvEdit::s_type = nullptr;

// ---- pictures ------------------------------------------------------------------

TEST_F(EnvEdit, PicturesMatchTheirReferences) {
    struct Case {
        const char* name;
        int w, h;
        float span, scroll;
        int selected;
        const char* shape;
    };
    const Case cases[] = {
        // The default shape: the sustain S above its node, node 1 selected.
        {"default_100x50", 100, 50, 3.0f, 0.0f, 1, Ctl_Env_Edit::kDefaultShape},
        {"default_400x150", 400, 150, 3.0f, 0.0f, -1, Ctl_Env_Edit::kDefaultShape},
        // More than 400 pixels a second: ticks every 10 ms; a node at the top
        // gets its S below it; scrolled so that time 0 is off the left edge.
        {"fine_ticks", 200, 100, 0.4f, -0.05f, 0, "S(0.1,1.0)(0.2,-0.5)(0.3,0.0)"},
    };
    const platform::Font tty("DejaVu Sans Mono", 10);
    const int ch = tty.Height();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env->SetPatchText(-1, c.shape);
        env->SetView(c.span, c.scroll);
        env->SelectNode(c.selected);
        TestWindow window(c.w, c.h);
        const platform::Picture picture = window.Render(*env);
        EXPECT_NE(window.m_font_categories.find("tty"), std::string::npos);
        EXPECT_TRUE(test::MatchesReferencePng(picture.Surface(), Reference(c.name), test::TextLimit(picture.Surface())));

        // Level labels, left aligned beside the middle line.
        const int m = c.h / 2;
        for (int v : {-10, -5, 0, 5, 10}) {
            const std::string label = v == 0 ? "0.0" : std::to_string(v) + ".0";
            EXPECT_TRUE(window.HasText(label, {c.w / 2 + 2, static_cast<int>(m - v * c.h * 0.05 - ch / 2)})) << label;
        }
    }
}

TEST_F(EnvEdit, TickLabelsFollowTheScale) {
    const platform::Font tty("DejaVu Sans Mono", 10);
    const int ch = tty.Height();
    struct Case {
        int w;
        float span;
        int every;                        // ticks from label to label
        std::vector<std::string> labels;  // in drawing order, before the level labels
    };
    // 100 px over 3 s: 33 px a second, a label every 15 ticks. 400 px: every
    // 5th. 100 px over 0.2 s: 500 px a second, 10 ms ticks labelled every
    // 10th with two decimals.
    const Case cases[] = {
        {100, 3.0f, 15, {"0.0", "1.5"}},
        {400, 3.0f, 5, {"0.0", "0.5", "1.0", "1.5", "2.0", "2.5"}},
        {100, 0.2f, 10, {"0.00", "0.10", "0.20"}},  // 0.2 s lands at 99.99 px
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        env->SetView(c.span, 0.0f);
        TestWindow window(c.w, 60);
        window.Render(*env);
        ASSERT_GE(window.m_texts.size(), c.labels.size() + 5);
        for (size_t i = 0; i < c.labels.size(); ++i) {
            EXPECT_EQ(window.m_texts[i].text, c.labels[i]);
            // Every tenth tick is a long one.
            const int half = (static_cast<int>(i) * c.every) % 10 == 0 ? 4 : 2;
            EXPECT_EQ(window.m_texts[i].position.y, 30 - half - ch) << c.labels[i];
        }
        EXPECT_EQ(window.m_texts[c.labels.size()].text, "-10.0");
    }
}

// A zoom held for ever stops at 1000 s; the picture still draws, and the
// tick loop ends.
TEST_F(EnvEdit, TheWidestAndNarrowestSpansDraw) {
    for (float span : {1e9f, 1e-9f}) {
        env->SetView(span, -1e6f);
        EXPECT_GE(env->GetSpan(), Ctl_Env_Edit::kMinSpan);
        EXPECT_LE(env->GetSpan(), Ctl_Env_Edit::kMaxSpan);
        TestWindow window(400, 150);
        window.Render(*env);
        EXPECT_LT(window.m_texts.size(), 200u);
    }
}

TEST_F(EnvEdit, TheZoomPictureIsDrawnAtTheTopRight) {
    const platform::Picture& zoom = Ctl_Env_Edit::ZoomPicture();
    EXPECT_EQ(zoom.Width(), 24);
    EXPECT_EQ(zoom.Height(), 11);
    ASSERT_TRUE(zoom.TransparentColour().has_value());
    EXPECT_EQ(*zoom.TransparentColour(), platform::ColourFromPixel(zoom.GetPixel(0, 0)));
    TestWindow window(100, 50);
    const platform::Picture picture = window.Render(*env);
    int differing = 0, opaque = 0;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 24; ++x) {
            const bool see_through = platform::ColourFromPixel(zoom.GetPixel(x, y)) == *zoom.TransparentColour();
            if (see_through) continue;
            ++opaque;
            differing += (picture.GetPixel(100 - 25 + x, 1 + y) & 0xFFFFFF) != (zoom.GetPixel(x, y) & 0xFFFFFF);
        }
    EXPECT_GT(opaque, 40);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(picture.GetPixel(100 - 25 + 23, 1 + 10) & 0xFFFFFF, 0u);  // the key colour leaves the black behind
    EXPECT_EQ(env->GetSize(), (platform::Size{100, 50}));
}

// ---- hit test and move rule ------------------------------------------------------

TEST_F(EnvEdit, HitTestFindsTheFirstNodeWhose7x7BoxHoldsThePoint) {
    // 100 x 50, span 3: node 0 (0.1 s, 1.0) at (3, 0), node 1 at (13, 5),
    // node 2 at (33, 25).
    struct Case {
        int x, y;
        int node;
    };
    const Case cases[] = {{3, 0, 0},   {0, -3, 0},  {6, 3, 0},  {7, 3, -1}, {0, 4, -1}, {10, 2, 1},
                          {16, 8, 1},  {17, 8, -1}, {13, 9, -1}, {33, 25, 2}, {30, 22, 2}, {36, 28, 2},
                          {37, 25, -1}, {50, 25, -1}};
    for (const Case& c : cases) EXPECT_EQ(env->HitTest({100, 50}, c.x, c.y), c.node) << c.x << "," << c.y;
    // Scrolled by 0.3 s to the right: everything 10 pixels further.
    env->SetView(3.0f, 0.3f);
    EXPECT_EQ(env->HitTest({100, 50}, 43, 25), 2);
    EXPECT_EQ(env->HitTest({100, 50}, 33, 25), -1);
}

TEST_F(EnvEdit, TheMoveRuleKeepsNodesInOrderAndTheLastAtLevelZero) {
    struct Case {
        int node;
        float dt, dl;
        float time, level;
    };
    const Case cases[] = {
        {0, 5.0f, 0.0f, 0.4f, 1.0f},     // stops at the next node's time
        {0, -5.0f, -0.5f, 0.0f, 1.0f},   // not before 0, level at most 1
        {1, -1.0f, 3.0f, 0.1f, -1.0f},   // not before the previous node
        {1, 0.2f, 0.3f, 0.6f, 0.5f},
        {2, 500.0f, -1.0f, 501.0f, 0.0f},  // the last: level 0, time up to 999
        {2, 5000.0f, 0.0f, 999.0f, 0.0f},
        {2, -5.0f, 0.0f, 0.4f, 0.0f},
    };
    for (const Case& c : cases) {
        env->SetPatchText(-1, "");  // read the default shape again
        env->SelectNode(c.node);
        env->MoveSelectedNode(c.dt, c.dl);
        EXPECT_FLOAT_EQ(Node(c.node).time, c.time) << c.node << " " << c.dt;
        EXPECT_FLOAT_EQ(Node(c.node).level, c.level) << c.node << " " << c.dl;
    }
}

// ---- mouse ------------------------------------------------------------------------

TEST_F(EnvEdit, DraggingANodeSendsEachStepAndStoresTheTextOnceOnRelease) {
    ug_envelope_ms* unit = Start();
    ASSERT_NE(unit, nullptr);
    TestWindow window(100, 50);
    const int modified_before = d->document.m_modified_calls;
    env->OnLButtonDown(window, 0, 13, 5);  // node 1
    EXPECT_TRUE(env->IsNodeGrabbed());
    EXPECT_EQ(env->GetSelectedNode(), 1);
    window.m_capture = true;
    env->OnMouseMove(window, 0, 20, 10);
    EXPECT_FLOAT_EQ(Node(1).time, 20 * 0.03f);
    EXPECT_FLOAT_EQ(Node(1).level, 0.6f);
    d->RunTo(256);
    // The unit follows while dragging, but the program keeps its text.
    ASSERT_NE(unit->HeldTable(), nullptr);
    EXPECT_FLOAT_EQ(unit->HeldTable()->records[1].level, 0.6f);
    EXPECT_EQ(Text(), Ctl_Env_Edit::kDefaultShape);
    env->OnMouseMove(window, 0, 90, 10);  // past node 2: stops at its time
    EXPECT_FLOAT_EQ(Node(1).time, 1.0f);
    EXPECT_EQ(d->document.m_modified_calls, modified_before);
    window.m_capture = false;
    env->OnLButtonUp(window, 0, 90, 10);
    EXPECT_FALSE(env->IsNodeGrabbed());
    EXPECT_EQ(Text(), "(0.100000,1.000000)S(1.000000,0.600000)(1.000000,0.000000)");
    EXPECT_EQ(d->document.m_modified_calls, modified_before + 1);
    // A move without the capture does nothing.
    env->OnMouseMove(window, 0, 50, 40);
    EXPECT_FLOAT_EQ(Node(1).time, 1.0f);
}

TEST_F(EnvEdit, DraggingTheBackgroundScrollsButKeepsTimeZeroNearTheLeft) {
    TestWindow window(100, 50);
    env->OnLButtonDown(window, 0, 50, 40);
    EXPECT_FALSE(env->IsNodeGrabbed());
    window.m_capture = true;
    env->OnMouseMove(window, 0, 80, 40);  // 0.9 s to the right, but 10 px at most
    EXPECT_FLOAT_EQ(env->GetScroll(), 0.3f);
    env->OnMouseMove(window, 0, 20, 40);
    EXPECT_FLOAT_EQ(env->GetScroll(), 0.3f - 60 * 0.03f);
    env->OnLButtonUp(window, 0, 20, 40);
    EXPECT_EQ(Text(), Ctl_Env_Edit::kDefaultShape);
}

TEST_F(EnvEdit, HoldingAZoomButtonScalesTheSpanOncePerIdlePollUntilRelease) {
    struct Case {
        int x;
        float factor;
        int action;
    };
    const Case cases[] = {{100 - 6, 1.1f, Ctl_Env_Edit::REPEAT_WIDEN}, {100 - 18, 0.9090909f, Ctl_Env_Edit::REPEAT_NARROW}};
    for (const Case& c : cases) {
        env->SetView(3.0f, 0.0f);
        TestWindow window(100, 50);
        env->OnLButtonDown(window, 0, c.x, 5);
        EXPECT_EQ(env->GetRepeatAction(), c.action);
        // The press, and the first update the idle list makes when it adds.
        float expected = 3.0f * c.factor * c.factor;
        EXPECT_FLOAT_EQ(env->GetSpan(), expected);
        for (int poll = 0; poll < 5; ++poll) {
            Idle();
            expected *= c.factor;
            EXPECT_NEAR(env->GetSpan(), expected, expected * 1e-5f);
        }
        env->OnLButtonUp(window, 0, c.x, 5);
        const float released = env->GetSpan();
        Idle();
        Idle();
        EXPECT_EQ(env->GetSpan(), released);
        EXPECT_TRUE(d->app.m_idle.empty());
    }
    // Outside the buttons' 12 rows nothing zooms.
    TestWindow window(100, 50);
    env->SetView(3.0f, 0.0f);
    env->OnLButtonDown(window, 0, 94, 12);
    EXPECT_EQ(env->GetSpan(), 3.0f);
    EXPECT_TRUE(d->app.m_idle.empty());
}

TEST_F(EnvEdit, AHeldZoomStopsAtItsLimitAndStillDraws) {
    TestWindow window(400, 150);
    env->OnLButtonDown(window, 0, 400 - 6, 5);
    for (int poll = 0; poll < 400; ++poll) Idle();
    EXPECT_EQ(env->GetSpan(), Ctl_Env_Edit::kMaxSpan);
    window.Render(*env);
    env->OnLButtonUp(window, 0, 400 - 6, 5);
    env->OnLButtonDown(window, 0, 400 - 18, 5);
    for (int poll = 0; poll < 400; ++poll) Idle();
    EXPECT_EQ(env->GetSpan(), Ctl_Env_Edit::kMinSpan);
    window.Render(*env);
    env->OnLButtonUp(window, 0, 400 - 18, 5);
}

TEST_F(EnvEdit, ANodeDraggedToAnEdgeMovesOnByIdlePolls) {
    // 100 x 50, span 3: nudge 0.15 s per poll. Node 2 (1.0 s) at x = 33.
    TestWindow window(100, 50);
    env->OnLButtonDown(window, 0, 33, 25);
    ASSERT_TRUE(env->IsNodeGrabbed());
    window.m_capture = true;
    env->OnMouseMove(window, 0, 95, 25);  // into the right edge zone
    EXPECT_EQ(env->GetRepeatAction(), Ctl_Env_Edit::REPEAT_NODE_RIGHT);
    // Listing the editor for idle polls made one update before the node
    // followed the mouse: the view moved by one nudge.
    const float scrolled = env->GetScroll();
    EXPECT_NEAR(scrolled, -0.15f, 1e-6f);
    const float at_edge = Node(2).time;
    EXPECT_NEAR(at_edge, 95 * 0.03f - scrolled, 1e-5f);
    Idle();
    Idle();
    EXPECT_NEAR(Node(2).time, at_edge + 0.3f, 1e-5f);
    EXPECT_NEAR(env->GetScroll(), scrolled - 0.3f, 1e-5f);  // the node stays under the mouse
    // Back inside: no more moves.
    env->OnMouseMove(window, 0, 50, 25);
    EXPECT_EQ(env->GetRepeatAction(), Ctl_Env_Edit::REPEAT_NONE);
    const float inside = Node(2).time;
    Idle();
    EXPECT_EQ(Node(2).time, inside);
    // The left edge: node 2 moves left, but not before node 1 (0.4 s).
    env->OnMouseMove(window, 0, 5, 25);
    EXPECT_EQ(env->GetRepeatAction(), Ctl_Env_Edit::REPEAT_NODE_LEFT);
    for (int poll = 0; poll < 50; ++poll) Idle();
    EXPECT_FLOAT_EQ(Node(2).time, 0.4f);
    EXPECT_FALSE(d->app.m_idle.empty());  // held: still polled
    window.m_capture = false;
    env->OnLButtonUp(window, 0, 5, 25);
    EXPECT_TRUE(d->app.m_idle.empty());
    EXPECT_EQ(Text(), "(0.100000,1.000000)S(0.400000,0.800000)(0.400000,0.000000)");
}

// ---- keys -------------------------------------------------------------------------

TEST_F(EnvEdit, TabSelectsNeighboursArrowsMoveOnePixelAndRepeatsAreIgnored) {
    TestWindow window(100, 50);
    struct Step {
        int key;
        uint32_t modifiers;
        unsigned flags;
        int selected;
    };
    const Step tabs[] = {
        {platform::VK_TAB, 0, 0, 0},
        {platform::VK_TAB, 0, 0, 1},
        {platform::VK_TAB, 0, platform::kKeyFlagRepeat, 1},
        {platform::VK_TAB, 0, 0, 2},
        {platform::VK_TAB, 0, 0, 2},  // no next node
        {platform::VK_TAB, platform::MK_SHIFT, 0, 1},
        {platform::VK_TAB, platform::MK_CONTROL, 0, 0},
        {platform::VK_TAB, platform::MK_SHIFT, 0, 0},  // no previous node
    };
    for (const Step& s : tabs) {
        window.m_modifiers = s.modifiers;
        env->OnKeyDown(window, s.key, 1, s.flags);
        EXPECT_EQ(env->GetSelectedNode(), s.selected);
    }
    window.m_modifiers = 0;
    env->OnKeyDown(window, platform::VK_TAB, 1, 0);  // node 1 (0.4 s, 0.8)
    env->OnKeyDown(window, platform::VK_RIGHT, 1, 0);
    env->OnKeyDown(window, platform::VK_UP, 1, 0);
    env->OnKeyDown(window, platform::VK_UP, 1, platform::kKeyFlagRepeat);
    EXPECT_FLOAT_EQ(Node(1).time, 0.43f);
    EXPECT_FLOAT_EQ(Node(1).level, 0.84f);
    // Stored at once: a program change now keeps the move.
    EXPECT_EQ(Text(), "(0.100000,1.000000)S(0.430000,0.840000)(1.000000,0.000000)");
    env->OnKeyDown(window, platform::VK_LEFT, 1, 0);
    env->OnKeyDown(window, platform::VK_DOWN, 1, 0);
    EXPECT_EQ(Text(), "(0.100000,1.000000)S(0.400000,0.800000)(1.000000,0.000000)");
}

// ---- menu, commands, properties ----------------------------------------------------

TEST_F(EnvEdit, TheContextMenuOffersWhatTheNodeAllows) {
    TestWindow window(100, 50);
    struct Case {
        int x, y;
        const char* menu;
    };
    const Case cases[] = {
        {3, 0, "Del Segment = 34985\nIns Segment = 34986\nSustain Seg = 34987\n"},
        {13, 5, "Del Segment = 34985\nIns Segment = 34986\nSustain Seg = 34987 [x]\n"},
        {33, 25, "Ins Segment = 34986\nSustain Seg = 34987\n"},  // the last node
        {60, 40, ""},
    };
    for (const Case& c : cases) {
        platform::Menu menu;
        env->AddContextMenuItems(window, menu, c.x, c.y);
        EXPECT_EQ(menu.Describe(), c.menu) << c.x;
    }
    EXPECT_EQ(env->GetSelectedNode(), 2);  // the last node hit
}

TEST_F(EnvEdit, CommandsEditTheSelectedNodeAndStoreTheText) {
    struct Case {
        const char* shape;
        int selected;
        int command;
        const char* text;
        int selected_after;
    };
    const Case cases[] = {
        {"(0.2,0.6)(1.0,0.0)", 0, Ctl_Env_Edit::CMD_INS_SEGMENT,
         "(0.100000,0.300000)(0.200000,0.600000)(1.000000,0.000000)", 1},
        {"(0.2,0.6)S(0.4,0.2)(1.0,0.0)", 1, Ctl_Env_Edit::CMD_INS_SEGMENT,
         "(0.200000,0.600000)(0.300000,0.400000)S(0.400000,0.200000)(1.000000,0.000000)", 2},
        {"(0.2,0.6)S(0.4,0.2)(1.0,0.0)", 1, Ctl_Env_Edit::CMD_DEL_SEGMENT,
         "(0.200000,0.600000)(1.000000,0.000000)", -1},
        {"S(0.2,0.6)(0.4,0.2)(1.0,0.0)", 1, Ctl_Env_Edit::CMD_DEL_SEGMENT,
         "S(0.200000,0.600000)(1.000000,0.000000)", -1},
        {"(0.2,0.6)(0.4,0.2)(1.0,0.0)", 1, Ctl_Env_Edit::CMD_SUSTAIN_SEG,
         "(0.200000,0.600000)S(0.400000,0.200000)(1.000000,0.000000)", 1},
        {"(0.2,0.6)S(0.4,0.2)(1.0,0.0)", 1, Ctl_Env_Edit::CMD_SUSTAIN_SEG,
         "(0.200000,0.600000)(0.400000,0.200000)(1.000000,0.000000)", 1},
        {"(0.2,0.6)(1.0,0.0)", -1, Ctl_Env_Edit::CMD_DEL_SEGMENT, "(0.2,0.6)(1.0,0.0)", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        env->SetPatchText(-1, c.shape);
        env->SelectNode(c.selected);
        env->OnCommand(0, c.command);
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(env->GetSelectedNode(), c.selected_after);
    }
}

TEST_F(EnvEdit, ThePropertiesReadAndWriteTheSelectedNode) {
    generic_parameter* cur = env->FindParameter("Cur Segment");
    generic_parameter* rate = env->FindParameter("Segment Rate");
    generic_parameter* level = env->FindParameter("Segment Level");
    ASSERT_TRUE(cur && rate && level);
    // Without a selection all read 0.
    EXPECT_EQ(cur->GetValueText(), "0");
    EXPECT_EQ(rate->GetValueText(), "0.000000");
    EXPECT_EQ(level->GetValueText(), "0.000000");
    cur->SetValueText("1");
    EXPECT_EQ(env->GetSelectedNode(), 1);
    EXPECT_EQ(rate->GetValueText(), "0.300000");
    EXPECT_EQ(level->GetValueText(), "8.000000");
    cur->SetValueText("7");  // no such node
    EXPECT_EQ(env->GetSelectedNode(), 1);

    struct Case {
        generic_parameter* property;
        const char* value;
        const char* text;
    };
    const Case cases[] = {
        {rate, "0.5", "(0.100000,1.000000)S(0.600000,0.800000)(1.000000,0.000000)"},
        {rate, "5", "(0.100000,1.000000)S(1.000000,0.800000)(1.000000,0.000000)"},  // up to the next node
        {rate, "-2", "(0.100000,1.000000)S(0.100000,0.800000)(1.000000,0.000000)"},  // not before the previous
        {level, "-4.5", "(0.100000,1.000000)S(0.100000,-0.450000)(1.000000,0.000000)"},
        {level, "25", "(0.100000,1.000000)S(0.100000,1.000000)(1.000000,0.000000)"},
    };
    for (const Case& c : cases) {
        c.property->SetValueText(c.value);
        EXPECT_EQ(Text(), c.text) << c.property->GetName() << " " << c.value;
    }
    cur->SetValueText("2");  // the last node keeps level 0
    level->SetValueText("5");
    EXPECT_EQ(Node(2).level, 0.0f);
}

TEST_F(EnvEdit, ACommandOrPropertyWriteWhileRunningSendsOneTable) {
    ug_envelope_ms* unit = Start();
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(env->TableCount(), 1u);
    const ug_env_seg_pointer* first = unit->HeldTable();
    env->SelectNode(1);
    env->OnCommand(0, Ctl_Env_Edit::CMD_SUSTAIN_SEG);  // sustain cleared
    EXPECT_EQ(env->TableCount(), 2u);
    d->RunTo(256);
    ASSERT_NE(unit->HeldTable(), first);
    // No hold record any more: the end serves as hold.
    for (int i = 0; i < unit->HeldTable()->count; ++i) EXPECT_NE(unit->HeldTable()->records[i].kind, 1);

    env->FindParameter("Segment Level")->SetValueText("-5");
    EXPECT_EQ(env->TableCount(), 3u);
    d->RunTo(384);
    EXPECT_FLOAT_EQ(unit->HeldTable()->records[1].level, -0.5f);
}

}  // namespace
}  // namespace kv
