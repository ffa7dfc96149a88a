// The self-drawing control base and the "Freq Response Test" display: the
// stored record with its version gate, a picture that keeps its title and
// values whatever the wires do, and repaints on NC_REDRAW.
#include "modules/controls/ctl_self_drawing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/archive/archive.h"
#include "document/modules/line2.h"
#include "document/modules/module_gui.h"
#include "modules/controls/ctl_freq_resp.h"
#include "tests/document/support/old_records.h"
#include "tests/modules/controls/controls_fixture.h"

namespace kv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ControlDocument;
using test::Notice;
using test::NoticeRecorder;

class SelfDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachControlTypes("/tmp/kv-self-drawing-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    static test::ControlTypes s_types;
};

test::ControlTypes SelfDrawing::s_types;

// A "Freq Response Test" record (class Ctl_FreqResp) or a bare
// Ctl_SelfDrawing record as a file of `version` stores it, without plugs:
// the module record, the control record with one value (int32 for the
// display, double for the base), and then, when `extra` is set, the two
// int32 that files of versions 46..52 add.
Bytes OldRecord(const char* class_name, int version, bool extra) {
    Archive ar;
    test::WriteNewClassTag(ar, class_name, 1);
    test::WriteCugRecordStart(ar, version, 59, "BI59");
    ar.WriteCount(0);
    test::WriteCugRecordEnd(ar, version, "Response", 59, false, Rect{0, 0, 20, 20});
    if (version > 83) ar.WriteInt32(4);  // parameter id
    ar.WriteInt32(1);                     // one value
    if (std::string(class_name) == "Ctl_FreqResp")
        ar.WriteInt32(7);
    else
        ar.WriteDouble(7.0);
    WriteRect(ar, Rect{5, 6, 7, 8});
    if (version > 60) ar.WriteString("hint");
    if (extra) {
        ar.WriteInt32(-1);
        ar.WriteInt32(-1);
    }
    // Something after the record, which a reader that took too much or too
    // little would not find.
    ar.WriteInt32(0x5A5A5A5A);
    return ar.TakeBytes();
}

TEST_F(SelfDrawing, FilesOfVersions46To52HoldTwoMoreIntegers) {
    struct Case {
        int version;
        bool extra;
    };
    const std::vector<Case> cases = {{45, false}, {46, true}, {50, true}, {52, true}, {53, false}, {61, false},
                                     {kCurrentFileVersion, false}};
    for (const char* class_name : {"Ctl_FreqResp", "Ctl_SelfDrawing"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(class_name) + " version " + std::to_string(c.version));
            const Bytes bytes = OldRecord(class_name, c.version, c.extra);
            Archive reader(bytes, DocumentClasses());
            reader.SetFileVersion(c.version);
            std::unique_ptr<Ctl_SelfDrawing> control(reader.ReadObject<Ctl_SelfDrawing>());
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->GetRuntimeClass()->m_name, std::string(class_name));
            EXPECT_EQ(control->GetRect(VIEW_PANEL), (Rect{5, 6, 7, 8}));
            EXPECT_EQ(control->GetHintText(), c.version > 60 ? "hint" : "");
            if (std::string(class_name) == "Ctl_FreqResp") {
                EXPECT_EQ(control->GetPatchInt(0), 7);
            }
            EXPECT_EQ(reader.ReadInt32(), 0x5A5A5A5A);
            EXPECT_EQ(reader.BytesLeft(), 0u);
        }
    }
}

// Stored now and read back: the control record alone, values kept.
TEST_F(SelfDrawing, TheDisplayIsStoredAndReadBack) {
    ControlDocument d(s_types);
    Module_Info* type = FindBuiltInType("Freq Response Test");
    ASSERT_NE(type, nullptr);
    CDocOb* made = type->CreateDocObject();
    auto* display = dynamic_cast<Ctl_FreqResp*>(made);
    ASSERT_NE(display, nullptr);
    d.root->AddChild(display);
    EXPECT_EQ(display->GetDatatype(), DT_ENUM);
    display->SetPatchInt(0, 3);
    display->SetName("Curves");
    Archive writer;
    writer.WriteObject(display);
    const Bytes bytes = writer.TakeBytes();
    Archive reader(bytes, DocumentClasses());
    std::unique_ptr<Ctl_FreqResp> loaded(reader.ReadObject<Ctl_FreqResp>());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(reader.BytesLeft(), 0u);
    EXPECT_EQ(loaded->GetName(), "Curves");
    EXPECT_EQ(loaded->GetPatchInt(0), 3);
}

// Wiring the display's output takes nothing from the pin at the other end
// (a plain control would take the pin's name and value), and the wire going
// leaves its values (a plain control would empty them).
TEST_F(SelfDrawing, WiresNeitherRenameNorResetTheDisplay) {
    ControlDocument d(s_types);
    auto* display = d.root->AddChild(
        static_cast<Ctl_FreqResp*>(FindBuiltInType("Freq Response Test")->CreateDocObject()));
    display->SetName("Curves");
    display->SetPatchInt(0, 9);
    CUG* target = d.Add(s_types.target);
    CLine2* wire = display->FindPlugByName("Osc Freq")->ConnectTo(target->FindPlugByName("Cutoff"));
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(display->GetName(), "Curves");
    EXPECT_EQ(display->GetHint(), "");
    EXPECT_EQ(display->GetPatchInt(0), 9);
    wire->Delete();
    EXPECT_EQ(display->GetName(), "Curves");
    EXPECT_EQ(display->GetPatchInt(0), 9);
}

// A refresh from the engine and a subclass's redraw both repaint: NC_REDRAW
// on the document-object notifier, nothing on the parameter's.
TEST_F(SelfDrawing, RefreshAndRedrawNotifyRedraw) {
    ControlDocument d(s_types);
    auto* display = d.root->AddChild(
        static_cast<Ctl_FreqResp*>(FindBuiltInType("Freq Response Test")->CreateDocObject()));
    NoticeRecorder pictures, values;
    static_cast<CDocOb*>(display)->AddNotifiable(&pictures);
    test::ObserveParameter(display, &values);
    display->Refresh();
    display->Redraw();
    EXPECT_EQ(pictures.seen, (std::vector<Notice>{{NC_REDRAW, 0}, {NC_REDRAW, 0}}));
    EXPECT_TRUE(values.seen.empty());
    static_cast<CDocOb*>(display)->RemoveNotifiable(&pictures);
    static_cast<generic_parameter*>(display)->RemoveNotifiable(&values);
}

// The panel GUI's side, recorded in call order.
class OrderGui : public ModuleGui {
public:
    CVisualOb* CreateModuleFrame(CUG&, int) override { return nullptr; }
    int GetViewKind(CVisualOb*) override { return VIEW_PANEL; }
    void AddModuleTitle(CVisualOb*, CUG&, const ModuleTitle&) override { calls.push_back("title"); }
    CVisualOb* CreatePlugVisual(CPlug2&) override { return nullptr; }
    CVisualOb* CreateWireVisual(CLine2&) override { return nullptr; }
    void AddOwnedChild(CVisualOb*, CVisualOb*) override {}
    CVisualOb* CreateOwnerDrawnWindow(CVisualOb* frame, hasOwnerDrawn& owner) override {
        calls.push_back("window");
        frames.push_back(frame);
        owners.push_back(&owner);
        return nullptr;
    }
    std::vector<std::string> calls;
    std::vector<CVisualOb*> frames;
    std::vector<hasOwnerDrawn*> owners;
};

// On the panel the display gets its title and then the window it paints
// into (100 x 100); the window observes the notifier that Redraw and
// Refresh notify.
TEST_F(SelfDrawing, ThePanelShowsTheTitleThenTheOwnerDrawnWindow) {
    ControlDocument d(s_types);
    auto* display = d.root->AddChild(
        static_cast<Ctl_FreqResp*>(FindBuiltInType("Freq Response Test")->CreateDocObject()));
    hasOwnerDrawn* owner = display;
    EXPECT_EQ(owner->GetSize(), (platform::Size{100, 100}));
    EXPECT_EQ(owner->GetOwnerNotifier(), static_cast<Notifier*>(static_cast<CDocOb*>(display)));

    OrderGui gui;
    SetModuleGui(&gui);
    CVisualOb* frame = reinterpret_cast<CVisualOb*>(intptr_t{0x100});
    display->BuildVisual(frame);
    SetModuleGui(nullptr);
    EXPECT_EQ(gui.calls, (std::vector<std::string>{"title", "window"}));
    EXPECT_EQ(gui.frames, std::vector<CVisualOb*>{frame});
    EXPECT_EQ(gui.owners, std::vector<hasOwnerDrawn*>{owner});

    NoticeRecorder window;
    owner->GetOwnerNotifier()->AddNotifiable(&window);
    display->Redraw();
    EXPECT_EQ(window.seen, (std::vector<Notice>{{NC_REDRAW, 0}}));
    owner->GetOwnerNotifier()->RemoveNotifiable(&window);
}

}  // namespace
}  // namespace kv
