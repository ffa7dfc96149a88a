// Panel objects in the effect's editor on a real X server (Xvfb under
// ctest): the effect is built in this process, its editor opened in the
// host's window, and the idle pumped while XTest clicks and types; then the
// open view, the document and the notes the effect sends are looked at.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/refresh_queue.h"
#include "document/containers/control.h"
#include "document/containers/panel_objects.h"
#include "gui/dialogs/dlg_patch_mgr.h"
#include "gui/frames/portal_wnd.h"
#include "gui/panel_objects/ctl_step_seq.h"
#include "gui/panel_objects/patch_sel_decorator.h"
#include "gui/panel_objects/tab_box_wnd.h"
#include "gui/view/korvane_view_vst.h"
#include "gui/view/scroll_decorator.h"
#include "gui/visuals/visual_window.h"
#include "gui/visuals/wnd_ob.h"
#include "gui/widgets/my_text_button.h"
#include "modules/sequencers/patt_seq.h"
#include "platform/dialogs/file_dialog.h"
#include "platform/x11/dialog_window.h"
#include "platform/x11/edit_box.h"
#include "platform/x11/menu_window.h"
#include "platform/x11/modal_dialog.h"
#include "platform/x11/push_button.h"
#include "platform/x11/window_system.h"
#include "plugin/kv_vst_editor.h"
#include "tests/gui/panel_objects/probe_widgets.h"
#include "tests/platform/vst2/x11_probe.h"
#include "tests/plugin/in_process_effect.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv {
namespace {

using namespace vst2;
using test::BuiltIn;
using test::Bytes;
using test::ChildrenOf;
using test::HostWindow;
using test::PluginFolder;
using test::PluginPatch;

// A note-on the effect sent the host: its sample from the first block
// processed, and its key.
struct SentNoteOn {
    long sample;
    int key;
};
std::vector<SentNoteOn>* g_note_ons = nullptr;  // null: not recorded
long g_block_start = 0;

intptr_t PanelHost(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    if (opcode == audioMasterProcessEvents && g_note_ons != nullptr && ptr != nullptr) {
        const auto* events = static_cast<const VstEvents*>(ptr);
        for (int32_t i = 0; i < events->numEvents; ++i) {
            const auto* e = reinterpret_cast<const VstMidiEvent*>(events->slots()[i]);
            if (e->type == kVstMidiType && (e->midiData[0] & 0xF0) == 0x90 && e->midiData[2] != 0)
                g_note_ons->push_back({g_block_start + e->deltaFrames, e->midiData[1] & 0x7F});
        }
        return 1;
    }
    return opcode == audioMasterVersion ? 2400 : 0;
}

// v and every visual under it, depth first.
void Walk(CVisualOb* v, std::vector<CVisualOb*>& out) {
    for (CVisualOb* child : ChildrenOf(v)) {
        out.push_back(child);
        Walk(child, out);
    }
}

// The container's child of that name.
CDocOb* ChildNamed(CContainer* container, const std::string& name) {
    for (CDocOb* child : container->GetChildren())
        if (child->GetName() == name) return child;
    return nullptr;
}

template <class T>
T* FindVisual(CVisualOb* root) {
    std::vector<CVisualOb*> all{root};
    Walk(root, all);
    for (CVisualOb* v : all)
        if (auto* t = dynamic_cast<T*>(v)) return t;
    return nullptr;
}

class PanelObjectsX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-panel-objects-x11-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // Opens the effect on the patch and its editor in the host's window.
    void OpenEditor(const std::string& name, const Bytes& patch) {
        ASSERT_NO_FATAL_FAILURE(effect.Open(&PanelHost, folder.Install(name, patch), 48000.0f, 64));
        ASSERT_EQ(effect.Dispatch(effEditOpen, 0, 0, host.Ptr()), 1);
        window = host.OnlyChild();
        ASSERT_NE(window, 0u);
        IdleFor(30);  // mapped and painted; the first press counts from the view's making
    }
    void TearDown() override {
        g_note_ons = nullptr;  // a test that stopped early may have left its list
        if (window) effect.Dispatch(effEditClose);
    }
    kv_vst_editor& Editor() { return *static_cast<kv_vst_editor*>(effect.Effect().getEditor()); }
    CVisualOb* Content() { return Editor().View()->GetContent(); }
    void IdleFor(int rounds) {
        for (int i = 0; i < rounds; ++i) {
            effect.Dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Idles until pred holds, at most about two seconds.
    template <class Pred>
    bool IdleUntil(Pred pred) {
        for (int i = 0; i < 200; ++i) {
            effect.Dispatch(effEditIdle);
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pred();
    }

    // Clicks the middle of a visual through the server.
    void ClickVisual(test::Input& input, CVisualOb* v) {
        CWndOb* wnd = v->GetHostWndOb();
        ASSERT_NE(wnd, nullptr);
        const platform::Rect r = v->GetRectInHost();
        const platform::Point origin = wnd->GetWindow()->ScreenOrigin();
        input.Click(DefaultRootWindow(host.display()), origin.x + (r.left + r.right) / 2,
                    origin.y + (r.top + r.bottom) / 2);
    }

    PluginFolder folder;
    HostWindow host{900, 700};
    test::InProcessEffect effect;
    unsigned long window = 0;
};

// ---- Tab box --------------------------------------------------------------------

// A box at (50, 40) with three tabs, a slider on each.
Bytes TabPatch() {
    PluginPatch patch("Tabs");
    auto* box = dynamic_cast<CTabBox*>(BuiltIn("Tabbed Box")->CreateDocObject());
    EXPECT_NE(box, nullptr);
    patch.plugin->AddChild(box);
    box->SetRect(VIEW_PANEL, Rect{50, 40, 250, 190});
    box->SetTabList("ONE,TWO,THREE");
    for (int i = 0; i < 3; ++i) {
        CUG* slider = patch.Add("Slider", "M" + std::to_string(i));
        slider->SetRect(VIEW_PANEL, Rect{60 + 30 * i, 70, 80 + 30 * i, 110});
        box->AddTag(slider, i);
    }
    patch.Document().SetPanelSize(400, 300);
    return patch.Write();
}

TEST_F(PanelObjectsX11, AClickOnATabSwitchesTheBoxToIt) {
    KV_REQUIRE_DISPLAY(host);
    ASSERT_NO_FATAL_FAILURE(OpenEditor("Tabs", TabPatch()));
    auto* tabs = FindVisual<CTabBoxWnd>(Content());
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->GetCurrentTab(), 0);
    auto* box = dynamic_cast<CTabBox*>(tabs->GetDocOb());
    ASSERT_NE(box, nullptr);
    const std::vector<CTabBox::tab_info>& strip = box->GetTabs();
    ASSERT_EQ(strip.size(), 3u);
    // Which tab's slider is open inside the box.
    auto shown = [&] {
        std::vector<std::string> names;
        for (CVisualOb* child : ChildrenOf(tabs))
            if (child->IsOpen() && child->GetDocOb()) names.push_back(child->GetDocOb()->GetName());
        return names;
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{"M0"}));

    struct Case {
        int x, y;  // in the box
        int tab;
    };
    const int w0 = strip[0].width, w1 = strip[1].width;
    const Case cases[] = {
        {w0 + w1 + 5, 8, 2},
        {w0 + 5, 30, 2},  // below the strip: no switch
        {3, 10, 0},
        {w0 + 3, 3, 1},
    };
    test::Input input(host.display());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        input.Click(window, 50 + c.x, 40 + c.y);
        IdleFor(10);
        EXPECT_TRUE(IdleUntil([&] { return tabs->GetCurrentTab() == c.tab; })) << tabs->GetCurrentTab();
        EXPECT_EQ(shown(), (std::vector<std::string>{"M" + std::to_string(c.tab)}));
    }
    // The document keeps every slider's tag and place.
    for (int i = 0; i < 3; ++i) {
        CDocOb* slider = ChildNamed(Editor().GetDocumentObject(), "M" + std::to_string(i));
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(box->FindTag(slider), nullptr);
        EXPECT_EQ(box->FindTag(slider)->tab, i);
    }
}

// ---- The user of a nested loop ---------------------------------------------------

// Acts as the user while a modal dialog or menu runs on the editor's own
// system: that loop keeps the application's idle running, whose refresh
// queue calls this on the GUI thread every round. Each step is tried every
// round, with the dialog that has the focus (null when none), until it
// answers true; after about five seconds an open dialog is cancelled, so a
// fault never hangs the test.
class LoopUser : public Refreshable {
public:
    using Step = std::function<bool(platform::DialogWindow*, test::Input&)>;
    LoopUser(RefreshQueue& queue, Display* display, std::vector<Step> steps)
        : m_queue(queue), m_input(display), m_steps(std::move(steps)) {}
    // A test that failed while this still waits in the queue: the queue
    // lets go of it (and of what waits with it; the effect closes next).
    ~LoopUser() override {
        if (m_queued) m_queue.Clear();
    }
    LoopUser(const LoopUser&) = delete;
    LoopUser& operator=(const LoopUser&) = delete;
    void Start() {
        m_start = std::chrono::steady_clock::now();
        m_queue.PushOnce(this);
    }
    void Refresh() override {
        platform::DialogWindow* dialog = Dialog();
        if (dialog != nullptr) seen_dialog = true;
        if (TimedOut()) {
            if (dialog != nullptr && !dialog->Ended()) dialog->EndDialog(platform::IDCANCEL);
            return;
        }
        if (m_next < m_steps.size() && m_steps[m_next](dialog, m_input)) ++m_next;
        if (!finished()) m_queue.PushOnce(this);
    }
    bool finished() const { return m_next == m_steps.size() || TimedOut(); }
    bool done() const { return m_next == m_steps.size(); }
    bool seen_dialog = false;

private:
    bool TimedOut() const { return std::chrono::steady_clock::now() - m_start > std::chrono::seconds(5); }
    static platform::DialogWindow* Dialog() {
        platform::WindowSystem* system = platform::CurrentDialogSystem();
        if (system == nullptr) return nullptr;
        for (platform::PlatformWindow* w = system->Focus(); w != nullptr; w = w->Parent())
            if (auto* dialog = dynamic_cast<platform::DialogWindow*>(w); dialog && !dialog->Ended()) return dialog;
        return nullptr;
    }
    RefreshQueue& m_queue;
    test::Input m_input;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    std::chrono::steady_clock::time_point m_start;
};

// ---- Program copy through a sub panel's selector bar --------------------------------

// A container "Voice" holding "Patch Select" and a slider, its programs
// named P0..P127 with the slider at n / 10 V in program n, program 5
// current; a sub panel on the effect's panel shows it.
Bytes ProgramsPatch() {
    PluginPatch patch("Programs");
    auto* voice = static_cast<CContainer*>(CContainer::CreateForModuleType(BuiltIn("Container")));
    patch.plugin->AddChild(voice);
    voice->SetName("Voice");
    patch.Place(static_cast<CUG*>(BuiltIn("Patch Select")->CreateDocObject()), "Patch Select", voice);
    auto* level = dynamic_cast<CControl*>(BuiltIn("Slider")->CreateDocObject());
    EXPECT_NE(level, nullptr);
    patch.Place(level, "Level", voice);
    for (int n = 0; n < CContainer::kProgramCount; ++n) {
        voice->SetProgramNameAt(n, "P" + std::to_string(n));
        level->StorePatchText(n, std::to_string(n / 10.0));
    }
    voice->SetCurrentProgram(5);
    auto* portal = dynamic_cast<CPortal*>(BuiltIn("Sub Panel")->CreateDocObject());
    EXPECT_NE(portal, nullptr);
    patch.plugin->AddChild(portal);
    portal->SetRect(VIEW_PANEL, Rect{10, 10, 410, 260});
    portal->SetChoice(1);
    EXPECT_EQ(portal->GetTargetName(), "Voice");
    patch.Document().SetPanelSize(500, 300);
    return patch.Write();
}

TEST_F(PanelObjectsX11, CopyInASubPanelsSelectorBarCopiesTheTypedRange) {
    KV_REQUIRE_DISPLAY(host);
    ASSERT_NO_FATAL_FAILURE(OpenEditor("Programs", ProgramsPatch()));
    auto* bar = FindVisual<CPatchSelDecorator>(Content());
    ASSERT_NE(bar, nullptr);
    CVisualOb* copy = nullptr;
    for (const CPatchSelDecorator::item& item : bar->Items())
        if (auto* b = dynamic_cast<CMyTextButton*>(item.visual); b && b->GetText() == " COPY") copy = b;
    ASSERT_NE(copy, nullptr);
    auto* portal = FindVisual<CPortalWnd>(Content());
    ASSERT_NE(portal, nullptr);
    auto* voice = dynamic_cast<CContainer*>(portal->GetTarget());
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->GetName(), "Voice");
    auto* level = dynamic_cast<CControl*>(ChildNamed(voice, "Level"));
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(voice->GetProgramName(5), "P5");

    // Shown from 1: program 5 is 6; the range typed is 3..4, programs 2 and 3.
    using platform::EditBox;
    std::string proposed_start, proposed_end;
    auto click_edit = [&](int id) {
        return [&, id](platform::DialogWindow* d, test::Input& input) {
            auto* box = d ? d->ControlAs<EditBox>(id) : nullptr;
            if (box == nullptr) return false;
            if (id == dlg_patch_mgr::kStartId) {
                proposed_start = box->Text();
                proposed_end = d->ControlAs<EditBox>(dlg_patch_mgr::kEndId)->Text();
            }
            input.Click(box->NativeId(), 5, 5);
            return true;
        };
    };
    auto type_when_focused = [&](int id, const std::string& text) {
        return [&, id, text](platform::DialogWindow* d, test::Input& input) {
            auto* box = d ? d->ControlAs<EditBox>(id) : nullptr;
            if (box == nullptr || !box->HasFocus()) return false;
            input.Type(text);
            return true;
        };
    };
    auto shows = [&](int id, const std::string& text) {
        return [&, id, text](platform::DialogWindow* d, test::Input&) {
            auto* box = d ? d->ControlAs<EditBox>(id) : nullptr;
            return box != nullptr && box->Text() == text;
        };
    };
    LoopUser user(effect.Effect().GetApp().GetRefreshQueue(), host.display(),
                    {click_edit(dlg_patch_mgr::kStartId), type_when_focused(dlg_patch_mgr::kStartId, "3"),
                     shows(dlg_patch_mgr::kStartId, "3"), click_edit(dlg_patch_mgr::kEndId),
                     type_when_focused(dlg_patch_mgr::kEndId, "4"), shows(dlg_patch_mgr::kEndId, "4"),
                     [](platform::DialogWindow* d, test::Input& input) {
                         auto* button = d ? d->ControlAs<platform::PushButton>(dlg_patch_mgr::kCopyId) : nullptr;
                         if (button == nullptr) return false;
                         input.Click(button->NativeId(), 5, 5);
                         return true;
                     }});
    test::Input input(host.display());
    user.Start();
    ClickVisual(input, copy);
    EXPECT_TRUE(IdleUntil([&] { return user.finished(); }));
    EXPECT_TRUE(IdleUntil([&] { return platform::CurrentDialogSystem()->ModalDepth() == 0; }));
    EXPECT_TRUE(user.seen_dialog) << "no dialog opened";
    EXPECT_TRUE(user.done());
    EXPECT_EQ(proposed_start, "7");
    EXPECT_EQ(proposed_end, "7");

    for (int n = 0; n < CContainer::kProgramCount; ++n) {
        SCOPED_TRACE(n);
        const bool copied = n == 2 || n == 3;
        EXPECT_EQ(voice->GetProgramName(n),
                  copied ? "(Copy " + std::to_string(n - 1) + ") P5" : "P" + std::to_string(n));
        EXPECT_DOUBLE_EQ(level->GetPatchDouble(n), (copied ? 5 : n) / 10.0);
    }
}

// ---- A bank loaded from the selector bar while the sound runs -----------------------

// More sliders than the engine's request ring holds, each out to the host,
// and "Patch Select" on the effect's own panel.
constexpr int kBankSliders = 12;

Bytes BankPatch() {
    PluginPatch patch("Bank");
    patch.Add("Patch Select", "Patch Select");
    for (int i = 0; i < kBankSliders; ++i) {
        CUG* slider = patch.Add("Slider", "");
        patch.ToHost(slider, "Signal Out");
        // Named after the wiring (which names a control after its pin), in
        // an order where host parameter i is output i.
        slider->SetName("S" + std::to_string(10 + i));
    }
    patch.Document().SetPanelSize(600, 300);
    return patch.Write();
}

// A value whose volts the bank's texts hold exactly.
float BankValue(int i) { return float(i + 1) / 20.0f; }

TEST_F(PanelObjectsX11, LoadBankFromTheFileMenuWhileTheSoundRunsReachesEveryUnit) {
    KV_REQUIRE_DISPLAY(host);
    ASSERT_NO_FATAL_FAILURE(OpenEditor("Bank", BankPatch()));
    // The bank file: every slider at its value, written by the container
    // itself; then the values go back to 0 before the sound starts.
    CContainer* container = effect.Effect().GetPluginContainer();
    for (int i = 0; i < kBankSliders; ++i) effect.SetParameter(i, BankValue(i));
    const std::string bank = folder.File("values.fxb");
    container->SaveFx(false, bank);
    for (int i = 0; i < kBankSliders; ++i) effect.SetParameter(i, 0.0f);
    effect.Resume();
    ASSERT_TRUE(effect.Effect().GetApp().IsSoundRunning());
    auto outputs = [&] { return effect.Settled(); };
    EXPECT_EQ(outputs(), std::vector<float>(kBankSliders, 0.0f));

    auto* bar = FindVisual<CPatchSelDecorator>(Content());
    ASSERT_NE(bar, nullptr);
    CVisualOb* file = nullptr;
    for (const CPatchSelDecorator::item& item : bar->Items())
        if (auto* b = dynamic_cast<CMyTextButton*>(item.visual); b && b->GetText() == "FILE") file = b;
    ASSERT_NE(file, nullptr);
    // The menu opens below the button; its first item is "Load Bank".
    const platform::Rect r = file->GetRectInHost();
    const platform::Point origin = file->GetHostWndOb()->GetWindow()->ScreenOrigin();
    const platform::Point first_item{origin.x + r.left + 20,
                                     origin.y + r.bottom + platform::MenuLayout::kBorder +
                                         platform::MenuLayout::kItemHeight / 2};
    std::chrono::steady_clock::time_point menu_seen{};
    Display* display = host.display();
    LoopUser user(effect.Effect().GetApp().GetRefreshQueue(), display,
                  {[&](platform::DialogWindow*, test::Input& input) {
                      if (platform::CurrentDialogSystem()->ModalDepth() == 0) return false;
                      const auto now = std::chrono::steady_clock::now();
                      if (menu_seen == std::chrono::steady_clock::time_point{}) menu_seen = now;
                      if (now - menu_seen < std::chrono::milliseconds(100)) return false;  // mapped
                      input.Click(DefaultRootWindow(display), first_item.x, first_item.y);
                      return true;
                  }});
    platform::FileDialogRecorder files;
    files.Answer(bank);
    test::Input input(display);
    user.Start();
    ClickVisual(input, file);
    ASSERT_TRUE(IdleUntil([&] { return !files.Requests().empty(); })) << "no file was asked for";
    EXPECT_TRUE(user.done());
    EXPECT_EQ(files.Requests()[0].default_extension, "fxb");
    EXPECT_TRUE(effect.Effect().GetApp().IsSoundRunning());

    // The running engine has every value of the file.
    const std::vector<float> got = outputs();
    for (int i = 0; i < kBankSliders; ++i) {
        EXPECT_NEAR(got[size_t(i)], BankValue(i), 1e-6f) << i;
        EXPECT_FLOAT_EQ(effect.GetParameter(i), BankValue(i)) << i;
    }
}

// ---- A drum step clicked while the sequencer plays --------------------------------

// A drum sequencer at its fastest tempo (300 bpm: 400 samples a tick at
// 48 kHz, 16 steps of 6 ticks to a bar), its notes out to the host. The
// unit builds a bar at the last tick of the one before, so an edit made
// while a bar plays sounds from the bar after it.
constexpr long kSamplesPerStep = 6 * 400;
constexpr long kSamplesPerBar = 16 * kSamplesPerStep;

Bytes DrumPatch() {
    PluginPatch patch("Drums");
    patch.AddAudioThrough(1);
    auto* seq = dynamic_cast<CDrumSeq*>(patch.Add("Drum Sequencer", "Drums"));
    EXPECT_NE(seq, nullptr);
    seq->SetStepValue(300.0f);
    seq->SetRect(VIEW_PANEL, Rect{10, 10, 20, 20});
    patch.ToHost(seq, "MIDI Out");
    patch.Document().SetPanelSize(500, 300);
    return patch.Write();
}

TEST_F(PanelObjectsX11, AStepClickedOnTheDrumPanelPlaysFromTheNextBar) {
    KV_REQUIRE_DISPLAY(host);
    // The test skin as the plug-in's skins folder: the cells' picture.
    std::filesystem::copy(KV_TEST_SKIN_DIR, folder.Path() + "/skins", std::filesystem::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(OpenEditor("Drums", DrumPatch()));
    auto* seq = dynamic_cast<CDrumSeq*>(effect.Module("Drums"));
    auto* panel = FindVisual<ctl_step_seq>(Content());
    ASSERT_TRUE(seq && panel);
    const std::vector<CVisualOb*> parts = ChildrenOf(panel);
    ASSERT_EQ(parts.size(), 3u);
    const std::vector<CVisualOb*> cells = ChildrenOf(parts[2]);
    ASSERT_EQ(cells.size(), 16u);
    // Row 1 of the default beat: steps 0, 4, 8 and 12; step 3 is off.
    constexpr int kStep = 3;
    ASSERT_EQ(seq->GetRow(), 1);
    ASSERT_FALSE(seq->GetCell(kStep));

    std::vector<SentNoteOn> sent;
    g_note_ons = &sent;
    g_block_start = 0;
    effect.Resume();
    constexpr int kBlock = 64;  // the block OpenEditor gives the effect
    test::Channels in(1, kBlock), out(1, kBlock);
    AEffect* record = effect.Effect().getAeffect();
    auto play = [&](long samples) {
        for (long end = g_block_start + samples; g_block_start < end; g_block_start += kBlock)
            record->processReplacing(record, in.Ptr(), out.Ptr(), kBlock);
    };
    // The keys struck at a step of a bar.
    auto keys_at = [&](int bar, int step) {
        std::vector<int> keys;
        for (const SentNoteOn& n : sent)
            if (n.sample / kSamplesPerBar == bar && n.sample % kSamplesPerBar / kSamplesPerStep == step &&
                n.sample % kSamplesPerStep == 0)
                keys.push_back(n.key);
        return keys;
    };
    // Bar 0 and half of bar 1: the row's key at step 0, none at step 3.
    play(kSamplesPerBar + kSamplesPerBar / 2);
    const std::vector<int> row_key = keys_at(0, 0);  // only row 1 plays at step 0
    ASSERT_EQ(row_key.size(), 1u);
    EXPECT_TRUE(keys_at(0, kStep).empty());

    // The step clicked on while bar 1 plays; the sound plays on to bar 2's end.
    test::Input input(host.display());
    ClickVisual(input, cells[kStep]);
    EXPECT_TRUE(IdleUntil([&] { return seq->GetCell(kStep); })) << "the click did not reach the step";
    play(kSamplesPerBar + kSamplesPerBar / 2);
    g_note_ons = nullptr;
    EXPECT_TRUE(keys_at(1, kStep).empty());
    EXPECT_EQ(keys_at(2, kStep), row_key);
    EXPECT_EQ(keys_at(2, 0), row_key);  // the rest of the pattern is kept
    EXPECT_EQ(keys_at(2, 4), keys_at(0, 4));
}

// ---- A sub panel scrolled with its bars -----------------------------------------

// A sub panel of 200 x 100 showing a container whose slider "Far" lies well
// outside it.
Bytes ScrollPatch() {
    PluginPatch patch("Scroll");
    auto* inner = static_cast<CContainer*>(CContainer::CreateForModuleType(BuiltIn("Container")));
    patch.plugin->AddChild(inner);
    inner->SetName("Inner");
    CUG* near_slider = static_cast<CUG*>(BuiltIn("Slider")->CreateDocObject());
    patch.Place(near_slider, "Near", inner);
    near_slider->SetRect(VIEW_PANEL, Rect{10, 10, 50, 70});
    CUG* far_slider = static_cast<CUG*>(BuiltIn("Slider")->CreateDocObject());
    patch.Place(far_slider, "Far", inner);
    far_slider->SetRect(VIEW_PANEL, Rect{400, 300, 440, 360});
    auto* portal = dynamic_cast<CPortal*>(BuiltIn("Sub Panel")->CreateDocObject());
    EXPECT_NE(portal, nullptr);
    patch.plugin->AddChild(portal);
    portal->SetRect(VIEW_PANEL, Rect{20, 20, 220, 120});
    portal->SetChoice(1);
    EXPECT_EQ(portal->GetTargetName(), "Inner");
    patch.Document().SetPanelSize(400, 300);
    return patch.Write();
}

TEST_F(PanelObjectsX11, ASubPanelScrollsWithItsBarsAndTheWheel) {
    KV_REQUIRE_DISPLAY(host);
    ASSERT_NO_FATAL_FAILURE(OpenEditor("Scroll", ScrollPatch()));
    auto* portal = FindVisual<CPortalWnd>(Content());
    ASSERT_NE(portal, nullptr);
    auto* frame = dynamic_cast<ScrollDecorator*>(portal->GetContent());
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->HasVerticalBar());
    ASSERT_TRUE(frame->HasHorizontalBar());
    EXPECT_EQ(frame->GetScrollPos(), (platform::Point{0, 0}));
    CVisualOb* far_frame = nullptr;
    std::vector<CVisualOb*> shown;
    Walk(frame, shown);
    for (CVisualOb* v : shown)
        if (v->GetDocOb() != nullptr && v->GetDocOb()->GetName() == "Far") far_frame = v;
    ASSERT_NE(far_frame, nullptr);
    const platform::Rect far_at_start = far_frame->GetRectInHost();

    test::Input input(host.display());
    const platform::Point origin = frame->GetWindow()->ScreenOrigin();
    const Window root = DefaultRootWindow(host.display());
    // Presses on each bar's last pixel page on until the end.
    struct Bar {
        bool vertical;
        const ScrollRange& range;
    };
    for (const Bar& bar : {Bar{true, frame->VerticalBar()}, Bar{false, frame->HorizontalBar()}}) {
        SCOPED_TRACE(bar.vertical ? "vertical" : "horizontal");
        const platform::Rect visible = frame->VisibleRect();
        const int x = bar.vertical ? visible.right + 3 : visible.right - 1;
        const int y = bar.vertical ? visible.bottom - 1 : visible.bottom + 3;
        const int limit = bar.range.Limit();
        ASSERT_GT(limit, 0);
        for (int press = 0; press < 12 && bar.range.pos < limit; ++press) {
            const int before = bar.range.pos;
            input.Click(root, origin.x + x, origin.y + y);
            EXPECT_TRUE(IdleUntil([&] { return bar.range.pos > before; })) << "press " << press;
        }
        EXPECT_EQ(bar.range.pos, limit);
    }
    const platform::Point scrolled = frame->GetScrollPos();
    EXPECT_EQ(scrolled, (platform::Point{frame->HorizontalBar().pos, frame->VerticalBar().pos}));
    // The content moved under the frame by the scroll.
    const platform::Rect far_now = far_frame->GetRectInHost();
    EXPECT_EQ(far_now.left, far_at_start.left - scrolled.x);
    EXPECT_EQ(far_now.top, far_at_start.top - scrolled.y);

    // The wheel, turned up over the content, scrolls back up.
    const platform::Point inside{origin.x + 20, origin.y + 20};
    input.Click(root, inside.x, inside.y, 4);
    EXPECT_TRUE(IdleUntil([&] { return frame->GetScrollPos().y < scrolled.y; }));
    EXPECT_EQ(frame->GetScrollPos().x, scrolled.x);
    // The document is as it was: scrolling moves nothing.
    auto* inner = dynamic_cast<CContainer*>(portal->GetTarget());
    ASSERT_NE(inner, nullptr);
    auto* far_slider = dynamic_cast<CUG*>(ChildNamed(inner, "Far"));
    ASSERT_NE(far_slider, nullptr);
    EXPECT_EQ(far_slider->GetRect(VIEW_PANEL), (Rect{400, 300, 440, 360}));
}

}  // namespace
}  // namespace kv
