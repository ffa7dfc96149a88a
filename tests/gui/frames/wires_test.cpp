// Wires and plug labels of structure views: routing, hit tolerance, the
// drawing by selection, feedback and the anti-aliased flag, plug tooltips,
// wires following a moved frame, and a dragged wire's undo step.
#include <gtest/gtest.h>

#include <memory>

#include "document/file/command_mgr.h"
#include "document/modules/line2.h"
#include "document/modules/plug2.h"
#include "gui/frames/line_wnd.h"
#include "gui/frames/multi_line.h"
#include "gui/frames/plug_wnd.h"
#include "gui/view/korvane_view_base.h"
#include "platform/messages/message_sink.h"
#include "tests/document/file/doc_test_support.h"
#include "tests/document/modules/module_fixture.h"
#include "tests/gui/frames/frames_fixture.h"
#include "tests/gui/visuals/test_visuals.h"

namespace kv::test {
namespace {

using platform::Point;
using platform::Rect;

// A polyline whose selection the test sets.
class TestLine : public MultiLine {
public:
    bool IsSelected() override { return selected; }
    bool selected = false;
};

class Wires : public FramesFixture {
protected:
    void SetUp() override {
        FramesFixture::SetUp();
        source = AddModuleOfType(root.get(), types.source, "Src");
        sink = AddModuleOfType(root.get(), types.sink, "Dst");
        from = source->FindPlugByName("Audio Out");
        to = sink->FindPlugByName("Audio In");
        wire = root->Connect(from, to);
        ASSERT_NE(wire, nullptr);
    }
    // A structure view of the root (the plug-in opens none; tests do).
    void OpenStructure() { OpenStructureOf(root.get()); }
    CMyView* StructureContent() {
        for (CVisualOb* v = structure->GetContent(); v != nullptr;) {
            if (auto* view = dynamic_cast<CMyView*>(v)) return view;
            std::unique_ptr<it_visual_ob> it(v->CreateChildIterator());
            it->First();
            v = it->IsDone() ? nullptr : it->CurrentItem();
        }
        return nullptr;
    }

    CUG* source = nullptr;
    CUG* sink = nullptr;
    CPlug2* from = nullptr;
    CPlug2* to = nullptr;
    CLine2* wire = nullptr;
};

TEST_F(Wires, AWireIsStraightOnlyWhenItsInputLiesMoreThan20PxRight) {
    struct Case {
        int input_x;
        size_t points;
    };
    for (const Case c : {Case{121, 2}, Case{120, 4}, Case{60, 4}}) {
        from->SetPosition(100, 50);
        to->SetPosition(c.input_x, 70);
        CLineWnd line(*wire);
        line.Route();
        ASSERT_EQ(line.Points().size(), c.points) << c.input_x;
        // The points, back in the view's coordinates.
        const Rect r = line.GetRect();
        std::vector<Point> seen;
        for (Point p : line.Points()) seen.push_back({p.x + r.left, p.y + r.top});
        if (c.points == 2) {
            EXPECT_EQ(seen, (std::vector<Point>{{100, 50}, {c.input_x, 70}}));
        } else {
            EXPECT_EQ(seen, (std::vector<Point>{{100, 50}, {110, 50}, {c.input_x - 10, 70}, {c.input_x, 70}}));
        }
        // The rect hugs the points with 2 px to spare.
        EXPECT_EQ(r.top, 48);
        EXPECT_EQ(r.bottom, 72);
    }
}

TEST_F(Wires, APointHitsWithin2PxOfASegmentSelectedOrNot) {
    for (bool selected : {false, true}) {
        TestLine line;
        line.SetPenWidth(2);
        line.selected = selected;
        line.StartAt(10, 10);
        line.AddPoint(100, 10);
        line.AddPoint(100, 60);
        line.FitBounds();
        const Rect r = line.GetRect();
        auto hit = [&](int x, int y) { return line.HitTest(Point{x - r.left, y - r.top}); };
        EXPECT_TRUE(hit(50, 12)) << selected;
        EXPECT_TRUE(hit(50, 8)) << selected;
        EXPECT_FALSE(hit(50, 13)) << selected;
        EXPECT_FALSE(hit(50, 7)) << selected;
        EXPECT_TRUE(hit(98, 40)) << selected;
        EXPECT_FALSE(hit(97, 40)) << selected;
    }
    // A zero-length segment is never hit.
    TestLine dot;
    dot.StartAt(10, 10);
    dot.AddPoint(10, 10);
    dot.FitBounds();
    EXPECT_FALSE(dot.HitTest(Point{2, 2}));
}

// The colour channels of a canvas pixel.
int Red(platform::COLORREF c) { return static_cast<int>(c & 0xFF); }

TEST_F(Wires, DrawingFollowsSelectionAndTheAntiAliasedFlag) {
    auto draw = [&](bool selected, bool anti_aliased, std::vector<Point> points) {
        TestLine line;
        line.SetPenWidth(2);
        line.SetColour(platform::Rgb(255, 0, 0));
        line.selected = selected;
        line.StartAt(points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i) line.AddPoint(points[i].x, points[i].y);
        auto canvas = std::make_unique<platform::Canvas>(60, 30);
        canvas->FillSolidRect(Rect{0, 0, 60, 30}, platform::Rgb(255, 255, 255));
        CKorvaneAppVST flag_app;
        flag_app.SetAntiAliased(anti_aliased);
        document.m_app = &flag_app;
        // The document reaches the line through its parent's object.
        TestBox holder(Rect{0, 0, 60, 30});
        holder.doc = root.get();
        holder.AddChild(&line, false);
        line.Paint(*canvas);
        holder.RemoveChild(&line);
        document.m_app = &app;
        return canvas;
    };
    // One point: nothing.
    auto none = draw(false, true, {{10, 10}});
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(none->GetPixel(x, y), platform::Rgb(255, 255, 255));
    // Anti-aliased, unselected: blended (alpha 0x8F) over white.
    auto soft = draw(false, true, {{5, 10}, {55, 10}});
    const platform::COLORREF mid = soft->GetPixel(30, 10);
    EXPECT_EQ(Red(mid), 255);
    EXPECT_GT((mid >> 8) & 0xFF, 40u);  // green shows through
    // Selected: opaque, twice as wide.
    auto strong = draw(true, true, {{5, 10}, {55, 10}});
    EXPECT_EQ(strong->GetPixel(30, 10), platform::Rgb(255, 0, 0));
    EXPECT_NE(strong->GetPixel(30, 8), platform::Rgb(255, 255, 255));
    EXPECT_EQ(soft->GetPixel(30, 7), platform::Rgb(255, 255, 255));
    // The flag off: an opaque plain pen.
    auto plain = draw(false, false, {{5, 10}, {55, 10}});
    EXPECT_EQ(plain->GetPixel(30, 10), platform::Rgb(255, 0, 0));
}

TEST_F(Wires, AFeedbackWireIsRedWhateverItsDatatype) {
    CPlug2* midi_out = source->FindPlugByName("MIDI Out");
    CPlug2* midi_in = sink->FindPlugByName("MIDI In");
    CLine2* midi = root->Connect(midi_out, midi_in);
    ASSERT_NE(midi, nullptr);
    midi_out->SetPosition(10, 10);
    midi_in->SetPosition(50, 10);
    CLineWnd line(*midi);
    line.Route();
    platform::Canvas canvas(80, 30);
    line.Paint(canvas);
    EXPECT_EQ(line.GetColour(), CPlug2::GetWireColour(DT_MIDI, false));
    midi->MarkFeedback();
    line.Paint(canvas);
    EXPECT_EQ(line.GetColour(), platform::Rgb(255, 0, 0));
}

TEST_F(Wires, APlugsTooltipIsTheFirstSentenceOfItsNotes) {
    struct Case {
        const char* notes;
        const char* tooltip;
    };
    const Case cases[] = {
        {"Sets the level. Louder is higher.", "Sets the level"},
        {"No full stop here", "No full stop here"},
        {".starts with a stop. Then more", ".starts with a stop. Then more"},
        {"", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        Module_Info* type = AddTestType("T Notes " + std::to_string(n++), MTF_STRUCTURE,
                                        {Pin("In", DR_IN, DT_AUDIO, "0", "", 0, c.notes)});
        CUG* m = AddModuleOfType(root.get(), type, "N");
        CPlugWnd label(*m->FindPlugByName("In"));
        EXPECT_EQ(label.GetTooltipText(), c.tooltip) << c.notes;
        EXPECT_TRUE(label.TestFlags(VOF_TOOLTIP));
    }
}

TEST_F(Wires, TheStructureViewShowsLabelsAndAWireThatFollowsAMovedFrame) {
    source->SetRect(VIEW_STRUCTURE, kv::Rect{20, 20, 30, 30});
    sink->SetRect(VIEW_STRUCTURE, kv::Rect{200, 40, 210, 50});
    OpenStructure();
    CMyView* content = StructureContent();
    ASSERT_NE(content, nullptr);
    auto* src_frame = dynamic_cast<Ctl_Wnd*>(content->FindChildOf(source));
    auto* line = dynamic_cast<CLineWnd*>(content->FindChildOf(wire));
    ASSERT_NE(src_frame, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(src_frame->TestFlags(VOF_FILL_BACKGROUND));
    // The label of "Audio Out" publishes its right-hand connection point.
    CPlugWnd* out_label = nullptr;
    for (CVisualOb* row : Rows(src_frame))
        if (auto* l = dynamic_cast<CPlugWnd*>(row); l != nullptr && l->GetPlug() == from) out_label = l;
    ASSERT_NE(out_label, nullptr);
    EXPECT_TRUE(out_label->IsRightAligned());
    Point expected = out_label->GetConnectionPoint();
    out_label->PointToLocal(content, expected);
    EXPECT_EQ(from->GetPosition(), (kv::Point{expected.x, expected.y}));
    const Rect r = line->GetRect();
    EXPECT_EQ(line->Points().front(), (Point{expected.x - r.left, expected.y - r.top}));

    // Moving the frame moves the plug's point and re-routes the wire.
    const Rect fr = src_frame->GetRect();
    src_frame->SetRect(fr.Offset(0, 30));
    EXPECT_EQ(from->GetPosition().y, expected.y + 30);
    const Rect moved = line->GetRect();
    EXPECT_EQ(line->Points().front().y + moved.top, expected.y + 30);
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The label of a plug in a frame of the structure view.
CPlugWnd* LabelOf(Ctl_Wnd* frame, CPlug2* plug) {
    std::unique_ptr<it_visual_ob> it(frame->GetContent()->CreateChildIterator());
    for (it->First(); !it->IsDone(); it->Next())
        if (auto* l = dynamic_cast<CPlugWnd*>(it->CurrentItem()); l != nullptr && l->GetPlug() == plug) return l;
    return nullptr;
}

TEST_F(Wires, AWireDraggedFromOneLabelToAnotherConnectsTheirPlugsWhileEditing) {
    source->SetRect(VIEW_STRUCTURE, kv::Rect{20, 20, 30, 30});
    sink->SetRect(VIEW_STRUCTURE, kv::Rect{200, 40, 210, 50});
    CPlug2* double_out = source->FindPlugByName("Double Out");
    CPlug2* double_in = sink->FindPlugByName("Double In");
    struct Case {
        bool editing;
        bool from_input;  // the drag starts at the input's label
        bool connects;
    };
    for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{true, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.editing << c.from_input);
        for (CLine2* w : std::vector<CLine2*>(double_in->GetWires())) w->Delete();
        document.m_edit_allowed = c.editing;
        OpenStructure();
        CMyView* content = StructureContent();
        CPlugWnd* out_label = LabelOf(dynamic_cast<Ctl_Wnd*>(content->FindChildOf(source)), double_out);
        CPlugWnd* in_label = LabelOf(dynamic_cast<Ctl_Wnd*>(content->FindChildOf(sink)), double_in);
        ASSERT_NE(out_label, nullptr);
        ASSERT_NE(in_label, nullptr);
        CPlugWnd* start = c.from_input ? in_label : out_label;
        CPlugWnd* end = c.from_input ? out_label : in_label;
        Point drop{end->GetRect().Width() / 2, end->GetRect().Height() / 2};
        end->PointToLocal(start, drop);
        start->OnLButtonDown(0, 2, 2);
        start->OnMouseMove(0, drop.x, drop.y);
        start->OnLButtonUp(0, drop.x, drop.y);
        EXPECT_EQ(double_out->IsConnectedTo(double_in), c.connects);
        EXPECT_EQ(structure->GetCaptureVisual(), nullptr);
        structure.reset();
    }
}

}  // namespace
}  // namespace kv::test

namespace kv::test {
namespace {

// The plug-in's application base, with its command manager, over the
// plug-in's document class: what a structure view's wire drag records its
// undo step in. The sound never runs here.
class UndoApplication : public CKorvaneAppBase {
public:
    DocumentContext* GetDocument() override { return document; }
    void StopSound() override {}
    void StartSound() override {}
    RecordingDoc* document = nullptr;
};

// A document that allows editing, with a source and a sink in its root, and
// a structure view of that root. An undo or redo replaces the root: the
// view lets go of the old one first, as an open panel does.
class WireUndo : public FramesFixture {
protected:
    void SetUp() override {
        FramesFixture::SetUp();
        undo_app.document = &undo_doc;
        CContainer* patch = NewContainer(types);
        patch->SetName("Main");
        CUG* src = AddModuleOfType(patch, types.source, "Src");
        CUG* dst = AddModuleOfType(patch, types.sink, "Dst");
        src->SetRect(VIEW_STRUCTURE, kv::Rect{20, 20, 30, 30});
        dst->SetRect(VIEW_STRUCTURE, kv::Rect{200, 40, 210, 50});
        undo_doc.SetRoot(patch);
        undo_doc.SetEditAllowed(true);
        undo_app.SetBeforeRootRestoreListener([this] { structure.reset(); });
        undo_app.GetCommandMgr().Reset();
    }
    void OpenStructure() { OpenStructureOf(undo_doc.GetRoot()); }
    CUG* Module(const std::string& name) { return Child(undo_doc.GetRoot(), name); }
    bool Connected() {
        return Module("Src")->FindPlugByName("Double Out")->IsConnectedTo(Module("Dst")->FindPlugByName("Double In"));
    }
    // Drags a wire from the source's "Double Out" label to the sink's
    // "Double In" label in the open structure view.
    void DragWire() {
        CMyView* content = nullptr;
        for (CVisualOb* v = structure->GetContent(); v != nullptr && content == nullptr;) {
            content = dynamic_cast<CMyView*>(v);
            std::unique_ptr<it_visual_ob> it(v->CreateChildIterator());
            it->First();
            v = it->IsDone() ? nullptr : it->CurrentItem();
        }
        ASSERT_NE(content, nullptr);
        CPlugWnd* start = LabelOf(dynamic_cast<Ctl_Wnd*>(content->FindChildOf(Module("Src"))),
                                  Module("Src")->FindPlugByName("Double Out"));
        CPlugWnd* end = LabelOf(dynamic_cast<Ctl_Wnd*>(content->FindChildOf(Module("Dst"))),
                                Module("Dst")->FindPlugByName("Double In"));
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        Point drop{end->GetRect().Width() / 2, end->GetRect().Height() / 2};
        end->PointToLocal(start, drop);
        start->OnLButtonDown(0, 2, 2);
        start->OnMouseMove(0, drop.x, drop.y);
        start->OnLButtonUp(0, drop.x, drop.y);
    }

    UndoApplication undo_app;
    RecordingDoc undo_doc{&undo_app};
};

TEST_F(WireUndo, ADraggedWireIsOneUndoStepThatRestoresTheDocumentsBytes) {
    CommandMgr& commands = undo_app.GetCommandMgr();
    const std::vector<uint8_t> before = undo_doc.WriteSnapshot();
    OpenStructure();
    ASSERT_NO_FATAL_FAILURE(DragWire());
    ASSERT_TRUE(Connected());
    EXPECT_EQ(commands.GetDescriptions(), (std::vector<std::string>{"Make Connection", ""}));
    EXPECT_EQ(commands.GetUndoText(), "Undo Make Connection");
    const std::vector<uint8_t> after = undo_doc.WriteSnapshot();
    ASSERT_NE(after, before);

    ASSERT_TRUE(commands.Undo());
    EXPECT_EQ(structure, nullptr);  // the view let go of the old root first
    EXPECT_EQ(undo_doc.WriteSnapshot(), before);
    EXPECT_FALSE(Connected());
    EXPECT_EQ(commands.GetRedoText(), "Redo Make Connection");

    ASSERT_TRUE(commands.Redo());
    EXPECT_EQ(undo_doc.WriteSnapshot(), after);
    EXPECT_TRUE(Connected());

    // The restored document takes the same drag again: the connection is
    // refused (with a message), and a refused edit is no undo step.
    platform::MessageRecorder messages;
    OpenStructure();
    ASSERT_NO_FATAL_FAILURE(DragWire());
    EXPECT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(commands.GetDescriptions().size(), 2u);
    EXPECT_EQ(undo_doc.WriteSnapshot(), after);
}

}  // namespace
}  // namespace kv::test
