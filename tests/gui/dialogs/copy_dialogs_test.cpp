// The program and pattern copy dialogs, opened the way the panel opens them
// (a container's "Patch Copy" command, a sequencer's pattern copy) and
// answered through the dialog recorder: what they propose, what each range
// copies, what validation refuses and that a refused value keeps them open;
// and how each looks when it opens, against a reference picture.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/conversions.h"
#include "document/containers/container.h"
#include "gui/dialogs/dlg_patch_mgr.h"
#include "gui/dialogs/dlg_pattern_copy.h"
#include "modules/sequencers/patt_seq.h"
#include "platform/messages/message_sink.h"
#include "platform/canvas/canvas.h"
#include "platform/x11/dialog_font.h"
#include "platform/x11/edit_box.h"
#include "platform/x11/headless_backend.h"
#include "platform/x11/modal_dialog.h"
#include "platform/x11/push_button.h"
#include "platform/x11/up_down.h"
#include "platform/x11/window_system.h"
#include "tests/gui/support/png_compare.h"
#include "tests/modules/controls/controls_fixture.h"

namespace kv {
namespace {

using platform::DialogWindow;
using platform::EditBox;
using Texts = std::vector<std::string>;

std::string Shown(DialogWindow& d, int id) {
    auto* box = d.ControlAs<EditBox>(id);
    return box ? box->Text() : "<none>";
}

// Without such an edit box nothing happens here; the failure shows later, in what the test expects
// of the dialog's outcome.
void Type(DialogWindow& d, int id, const std::string& text) {
    if (auto* box = d.ControlAs<EditBox>(id)) box->SetText(text);
}

void Click(DialogWindow& d, int id) {
    if (auto* button = d.ControlAs<platform::PushButton>(id)) button->Click();
}

// Records every message instead of showing it.
// The dialog as the headless server shows it, against the reference of that
// name.
::testing::AssertionResult LooksAs(platform::DialogRecorder& recorder, DialogWindow& dialog, const std::string& name) {
    // Pending window messages are handled first, so that the composite holds what the dialog has
    // drawn by then.
    recorder.System().Pump();
    platform::Picture shown = recorder.System().Headless()->Composite(dialog.Handle());
    if (shown.IsNull()) return ::testing::AssertionFailure() << "no picture of the dialog";
    const std::string reference = std::string(KV_SOURCE_DIR) + "/tests/gui/dialogs/references/" + name + ".png";
    return test::MatchesReferencePng(shown.Surface(), reference, test::TextLimit(shown.Surface()));
}

// The constructor swaps in a sink that answers Ok to every message, and the destructor puts the
// previous one back. The sink holds a pointer to this object, so the log has to stay at one
// address while it is installed.
class MessageLog {
public:
    MessageLog() {
        m_old = platform::SetMessageSink([this](const platform::MessageRequest& r) {
            texts.push_back(r.text);
            return platform::MsgAnswer::Ok;
        });
    }
    ~MessageLog() { platform::SetMessageSink(m_old); }
    Texts texts;

private:
    platform::MessageSinkFn m_old;
};

// The control types are attached once for the suite, while the document, recorder and message log
// are new for each test. Members go in reverse order: the message sink is restored first, then the
// recorder goes, and the document last.
class PatchCopyDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachControlTypes("/tmp/kv-patch-copy-dialog-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // Every program gets a distinct name, P0, P1 and so on, so a changed name shows both which
    // program was overwritten and where the copy came from. Calling this again replaces the
    // document, which the looping tests rely on.
    void SetUp() override {
        d = std::make_unique<test::ControlDocument>(s_types);
        for (int n = 0; n < CContainer::kProgramCount; ++n) d->root->SetProgramNameAt(n, "P" + IntToString(n));
    }
    Texts Names() const {
        Texts names;
        for (int n = 0; n < CContainer::kProgramCount; ++n) names.push_back(d->root->GetProgramName(n));
        return names;
    }

    static test::ControlTypes s_types;
    std::unique_ptr<test::ControlDocument> d;
    platform::DialogRecorder recorder;
    MessageLog messages;
};
test::ControlTypes PatchCopyDialog::s_types;

// Programs count from 0 in the document and from 1 in the dialog. Current program 5 is shown as 6,
// so the proposal is 7, which is index 6 in the list of names.
TEST_F(PatchCopyDialog, TheCommandProposesTheNextProgramAndCopiesIntoItOnly) {
    d->root->SetCurrentProgram(5);
    std::string start, end;
    bool up_down_range = false;
    // The recorder calls this with a round number starting at 0. Returning true means the dialog
    // was answered in this round; returning false cancels a dialog that is still open.
    recorder.SetUser([&](DialogWindow& w, int round) {
        if (round > 0) return false;
        start = Shown(w, dlg_patch_mgr::kStartId);
        end = Shown(w, dlg_patch_mgr::kEndId);
        // Each spin steps its own box, within 1..128.
        auto* spin = w.ControlAs<platform::UpDown>(dlg_patch_mgr::kEndSpinId);
        // One step up and one down bring the end back to 7, so the copy below still covers a
        // single program.
        spin->Step(+1);
        spin->Step(-1);
        up_down_range = spin->Buddy() == w.ControlAs<EditBox>(dlg_patch_mgr::kEndId) &&
                        w.ControlAs<platform::UpDown>(dlg_patch_mgr::kStartSpinId)->Buddy() ==
                            w.ControlAs<EditBox>(dlg_patch_mgr::kStartId);
        Click(w, dlg_patch_mgr::kCopyId);
        return true;
    });
    // The names are taken before the command runs, because the copy changes them in place.
    Texts expected = Names();
    expected[6] = "(Copy 1) P5";

    d->root->OnCommand(0, CMD_PATCH_COPY);

    EXPECT_EQ(start, "7");
    EXPECT_EQ(end, "7");
    EXPECT_TRUE(up_down_range);
    EXPECT_EQ(Names(), expected);
    // The assertion ends the test here if no dialog was recorded, since the lines below read the
    // first record.
    ASSERT_EQ(recorder.Records().size(), 1u);
    EXPECT_EQ(recorder.Records()[0].caption, "Patch Copy");
    EXPECT_EQ(recorder.Records()[0].result, platform::IDOK);
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(PatchCopyDialog, LooksAsItsReference) {
    d->root->SetCurrentProgram(5);
    recorder.SetUser([&](DialogWindow& w, int round) {
        if (round > 0) return false;
        EXPECT_TRUE(LooksAs(recorder, w, "patch_copy"));
        // Refusing to answer in the first round closes the dialog once the picture is compared, so
        // nothing is copied.
        return false;
    });
    d->root->OnCommand(0, CMD_PATCH_COPY);
    EXPECT_EQ(recorder.Records().size(), 1u);
}

TEST_F(PatchCopyDialog, RangesAreOrderedAndTrimmedAroundTheCurrentProgram) {
    struct Case {
        const char* what;
        int current;
        const char* start;
        const char* end;
        // program -> the copy's number within its call (0: unchanged)
        std::function<int(int)> copy_number;
    };
    // Example: "10" to "3" is put in order as 3 to 10, indexes 2 to 9. The current program 5 is
    // left out, which splits the range: 2 to 4 become copies 1 to 3, and 6 to 9 become copies 1 to
    // 4.
    const std::vector<Case> cases = {
        {"all from program 0", 0, "1", "128", [](int n) { return n; }},
        {"only the current", 5, "6", "6", [](int) { return 0; }},
        {"backwards, around the current", 5, "10", "3",
         [](int n) { return n >= 2 && n <= 4 ? n - 1 : n >= 6 && n <= 9 ? n - 5 : 0; }},
        {"ending on the current", 5, "2", "6", [](int n) { return n >= 1 && n <= 4 ? n : 0; }},
        {"the last program", 0, "128", "128", [](int n) { return n == 127 ? 1 : 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh document, as the previous case has renamed programs; the
        // framework itself calls this just once per test.
        SetUp();
        d->root->SetCurrentProgram(c.current);
        recorder.SetUser([&](DialogWindow& w, int round) {
            if (round > 0) return false;
            Type(w, dlg_patch_mgr::kStartId, c.start);
            Type(w, dlg_patch_mgr::kEndId, c.end);
            Click(w, dlg_patch_mgr::kCopyId);
            return true;
        });
        Texts expected = Names();
        // The source name is kept as its own string, so the entries rewritten below cannot affect
        // it.
        const std::string source = expected[static_cast<size_t>(c.current)];
        for (int n = 0; n < CContainer::kProgramCount; ++n) {
            if (const int k = c.copy_number(n))
                expected[static_cast<size_t>(n)] = "(Copy " + IntToString(k) + ") " + source;
        }
        // The dialog is built directly here rather than through the command, which makes the
        // result of DoModal available to check.
        dlg_patch_mgr dialog(*d->root);
        EXPECT_EQ(dialog.DoModal(), platform::IDOK);
        EXPECT_EQ(Names(), expected);
    }
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(PatchCopyDialog, ValuesOutsideOneTo128AreRefusedAndTheDialogStaysOpen) {
    // Covers the first value below and the first above the range, then text that is no number, and
    // an empty box.
    for (const char* typed : {"0", "129", "x", ""}) {
        SCOPED_TRACE(typed);
        SetUp();
        // The log belongs to the fixture and outlives one pass of the loop, so old messages would
        // spoil the exact comparison below.
        messages.texts.clear();
        bool open_after_refusal = false;
        recorder.SetUser([&](DialogWindow& w, int round) {
            if (round == 0) {
                Type(w, dlg_patch_mgr::kEndId, typed);
                Click(w, dlg_patch_mgr::kCopyId);
                return true;
            }
            // A second round with the dialog not ended shows that the refused Copy left it open.
            // Cancelling it then gives the IDCANCEL expected below.
            open_after_refusal = !w.Ended();
            return false;  // then cancelled
        });
        const Texts before = Names();
        dlg_patch_mgr dialog(*d->root);
        EXPECT_EQ(dialog.DoModal(), platform::IDCANCEL);
        EXPECT_TRUE(open_after_refusal);
        EXPECT_EQ(messages.texts, Texts{"Please enter an integer between 1 and 128."});
        EXPECT_EQ(Names(), before);
    }
}

TEST(ModalDialogs, WithoutAnEditorOrRecorderADialogIsNotShownAndCopiesNothing) {
    struct Module : CUG_with_patches {
        // Overrides the copy to note the requested range, so any attempt to copy leaves an entry.
        void CopyProgram(int first, int last) override { copies.push_back({first, last}); }
        std::vector<std::pair<int, int>> copies;
    } module;
    // This test has no fixture and so no recorder. A dialog system still installed at this point
    // would defeat its purpose, hence the assertion.
    ASSERT_EQ(platform::CurrentDialogSystem(), nullptr);
    module.OnCommand(0, CMD_PATCH_COPY);
    EXPECT_TRUE(module.copies.empty());
}

class PatternCopyDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachControlTypes("/tmp/kv-pattern-copy-dialog-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    static test::ControlTypes s_types;
    platform::DialogRecorder recorder;
    MessageLog messages;
};
test::ControlTypes PatternCopyDialog::s_types;

TEST_F(PatternCopyDialog, ProposesTheCurrentPatternAndStaysOpenForFurtherCopies) {
    CDrumSeq seq;
    // The pattern and row are selected before the edits, which apply to the current selection. The
    // cell and the 7 steps mark pattern 31 as the source, against the 16 steps of the untouched
    // patterns.
    seq.SelectPattern(31);
    seq.SelectRow(2);
    seq.SetCell(3, true);
    seq.SetStepCount(7);
    std::vector<uint32_t> before;
    // Taken after the edit, so before[31] is the word that every target should hold afterwards.
    for (int p = 0; p < 32; ++p) before.push_back(seq.GetCellWord(p, 3));
    Texts shown;
    // One dialog serves all rounds: a backwards range, then a single pattern, then closing. The
    // default branch cancels if the dialog is still open after that.
    recorder.SetUser([&](DialogWindow& w, int round) {
        switch (round) {
            case 0:
                for (int id : {dlg_pattern_copy::kSourceId, dlg_pattern_copy::kStartId, dlg_pattern_copy::kEndId})
                    shown.push_back(Shown(w, id));
                Type(w, dlg_pattern_copy::kStartId, "4");
                Type(w, dlg_pattern_copy::kEndId, "2");  // backwards: 2..4
                Click(w, dlg_pattern_copy::kCopyId);
                return true;
            case 1:
                EXPECT_FALSE(w.Ended()) << "still open after a copy";
                Type(w, dlg_pattern_copy::kStartId, "10");
                Type(w, dlg_pattern_copy::kEndId, "10");
                Click(w, dlg_pattern_copy::kCopyId);
                return true;
            case 2: Click(w, platform::IDOK); return true;  // "Close"
            default: return false;
        }
    });
    seq.OpenPatternCopyDialog();

    EXPECT_EQ(shown, (Texts{"31", "31", "31"}));
    ASSERT_EQ(recorder.Records().size(), 1u);
    EXPECT_EQ(recorder.Records()[0].caption, "Pattern Copy");
    EXPECT_EQ(recorder.Records()[0].result, platform::IDOK);
    for (int p = 0; p < 32; ++p) {
        // Pattern 31 counts as copied because it is the source and already has the marked values.
        // Pattern 5, for example, lies outside both ranges and must keep 16 steps and its old
        // word.
        const bool copied = (p >= 2 && p <= 4) || p == 10 || p == 31;
        EXPECT_EQ(seq.GetStepCountOf(p), copied ? 7 : 16) << p;
        EXPECT_EQ(seq.GetCellWord(p, 3), copied ? before[31] : before[static_cast<size_t>(p)]) << p;
    }
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(PatternCopyDialog, LooksAsItsReference) {
    CDrumSeq seq;
    seq.SelectPattern(12);
    recorder.SetUser([&](DialogWindow& w, int round) {
        if (round > 0) return false;
        EXPECT_TRUE(LooksAs(recorder, w, "pattern_copy"));
        return false;
    });
    seq.OpenPatternCopyDialog();
    EXPECT_EQ(recorder.Records().size(), 1u);
}

TEST_F(PatternCopyDialog, EveryNumberIsAPatternAndWithoutOnePatternZeroIsProposed) {
    struct Case {
        int current;
        int box;
        const char* typed;
        const char* source;
        const char* proposed;
        bool refused;
    };
    // Patterns count from 0 in the dialog too, so 31 is accepted and 32 refused. From pattern 5
    // the next one, 6, is proposed; from 31 there is no next, so 31 stays. With no pattern
    // selected (-1), source and target are both 0.
    const Case cases[] = {
        {31, dlg_pattern_copy::kStartId, "32", "31", "31", true},
        {31, dlg_pattern_copy::kEndId, "-1", "31", "31", true},
        {5, dlg_pattern_copy::kEndId, "31", "5", "6", false},
        {-1, dlg_pattern_copy::kSourceId, "32", "0", "0", true},
        {-1, dlg_pattern_copy::kSourceId, "0", "0", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.texts.clear();
        CStepSeq2 seq;
        seq.SelectPattern(c.current);
        std::string source, proposed;
        // Shows that the dialog opened and Copy was clicked. It becomes true for refused values as
        // well; the message tells those cases apart.
        bool copied = false;
        recorder.SetUser([&](DialogWindow& w, int round) {
            if (round > 0) return false;
            source = Shown(w, dlg_pattern_copy::kSourceId);
            proposed = Shown(w, dlg_pattern_copy::kStartId);
            EXPECT_EQ(Shown(w, dlg_pattern_copy::kEndId), proposed);
            Type(w, c.box, c.typed);
            Click(w, dlg_pattern_copy::kCopyId);
            copied = true;
            // The next round returns false and cancels the dialog, which stays open after a copy
            // as well as after a refusal. The result of DoModal therefore says nothing here and is
            // not checked.
            return true;
        });
        dlg_pattern_copy dialog;
        dialog.SetSource(seq);
        dialog.DoModal();
        EXPECT_TRUE(copied);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(proposed, c.proposed);
        EXPECT_EQ(messages.texts,
                  c.refused ? Texts{"Please enter an integer between 0 and 31."} : Texts{});
    }
}

// Each label, broken at blanks as the dialog draws it, fits its box in the
// dialog font, whichever face the system gave that font: dialog units follow
// the font's own average character.
TEST(CopyDialogs, EveryLabelFitsItsBoxInTheDialogFont) {
    const platform::Size base = platform::DialogBaseUnits();
    // The canvas serves for measuring text alone, so its size does not matter.
    platform::Canvas canvas(8, 8);
    canvas.SelectFont(&platform::DialogFont());
    for (const platform::DialogTemplate& t : {PatchCopyTemplate(), PatternCopyTemplate()}) {
        for (const platform::DialogControl& c : t.controls) {
            if (c.kind != platform::DialogControl::Kind::StaticText) continue;
            const platform::Rect box = platform::DialogUnitsToPixels(c.du, base);
            // Starts as the label's box, because its width is where the text wraps. DT_CALCRECT
            // draws nothing and adjusts the rectangle: too many lines make it taller, and a single
            // word wider than the box makes it wider, so both sizes are checked.
            platform::Rect needed = box;
            canvas.DrawText(c.text, needed, platform::DT_WORDBREAK | platform::DT_NOPREFIX | platform::DT_CALCRECT);
            EXPECT_LE(needed.Width(), box.Width()) << t.caption << ": " << c.text;
            EXPECT_LE(needed.Height(), box.Height()) << t.caption << ": " << c.text;
        }
    }
}

}  // namespace
}  // namespace kv
