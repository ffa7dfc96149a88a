// The MIDI panel modules in a played patch: the keyboard's keys leave the
// plug-in as notes on its channel, the MIDI Monitor wired behind it prints
// them into its terminal through the application's idle, a sound stop
// clears the keys, and documents holding the keyboard (with its panel
// rectangle), the older keyboard class and the terminals read and write
// back unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/archive/archive.h"
#include "modules/midi_panel/ctl_keyboard.h"
#include "modules/midi_panel/ctl_keyboard2.h"
#include "modules/midi_panel/ctl_tty.h"
#include "platform/messages/message_sink.h"
#include "platform/x11/virtual_key.h"
#include "tests/document/app/app_fixture.h"
#include "tests/modules/midi_panel/panel_window_fake.h"

namespace kv::test {
namespace {

// Each test first calls WritePatch, then starts m_effect on LibraryPath, which loads that patch.
// Block runs the audio side, where the units send and print; App().OnIdle then brings the printed
// lines on show, so a check of a terminal needs both, in that order.
class MidiPanelPlay : public ::testing::Test {
protected:
    // The module types are attached once for the suite, because both tests build and load modules
    // from them, and released after the last test.
    static void SetUpTestSuite() { s_types = AttachAppTypes("/tmp/kv-midi-panel-play-types/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    std::string LibraryPath() const { return m_folder.Path() + "/Keys.so"; }
    CUG* Make(const std::string& type, const std::string& name, PatchBuilder& patch) {
        auto* module = dynamic_cast<CUG*>(FindBuiltInType(type)->CreateDocObject());
        EXPECT_NE(module, nullptr) << type;
        return patch.Place(module, name);
    }
    // The keyboard on channel 1 out to the host and into a MIDI Monitor; a
    // Monitor; the older keyboard class beside them.
    std::vector<uint8_t> WritePatch() {
        // Writes the patch beside the library path, where Start finds it, and also returns its
        // bytes for the round-trip test.
        PatchBuilder patch(s_types);
        CUG* keys = Make("KeyBoard", "Keys", patch);
        // Channel values count from 0: "0" is channel 1, so the note words below end in 90 and 80.
        PlugOf(keys, "Channel")->SetValueText("0");
        keys->SetRect(VIEW_PANEL, Rect{5, 6, 205, 46});
        patch.ToHost(keys, "MIDI Out");
        CUG* midi_monitor = Make("MIDI Monitor", "Midi Mon", patch);
        Wire(PlugOf(keys, "MIDI Out"), PlugOf(midi_monitor, "MIDI In"));
        Make("Monitor", "Mon", patch);
        // Built directly and not through Make, because the "KeyBoard" type's factory makes the
        // newer class, Ctl_Keyboard2.
        patch.Place(new Ctl_Keyboard(FindBuiltInType("KeyBoard")), "Old Keys");
        patch.WriteBeside(LibraryPath());
        return patch.Write();
    }
    // Looks in the document the effect has loaded, not in the builder's modules, so it needs a
    // successful Start first.
    CUG* Module(const std::string& name) { return FindModule(m_effect.App().GetDocument()->GetRoot(), name); }
    std::vector<std::string> Shown(const std::string& name) {
        auto* tty = dynamic_cast<Ctl_tty*>(Module(name));
        EXPECT_NE(tty, nullptr) << name;
        // EXPECT_NE does not leave the function, so a module of another kind returns an empty list
        // here instead of being dereferenced.
        if (!tty) return {};
        return std::vector<std::string>(tty->ShownLines().begin(), tty->ShownLines().end());
    }
    // Empties the host's list as it reads it, so each call returns just the messages sent since
    // the one before.
    std::vector<int32_t> Sent() {
        std::vector<int32_t> words;
        for (const HostMidiEvent& e : m_effect.m_sent) words.push_back(e.message);
        m_effect.m_sent.clear();
        return words;
    }

    static inline AppTypes s_types;
    TempDir m_folder;
    platform::MessageRecorder m_messages;
    FakeEffect m_effect;
};

TEST_F(MidiPanelPlay, KeysLeaveAsNotesAndTheMonitorPrintsThem) {
    WritePatch();
    ASSERT_TRUE(m_effect.Start(LibraryPath()));
    m_effect.Resume();
    ASSERT_TRUE(m_effect.IsActive());
    auto* keys = dynamic_cast<Ctl_Keyboard2*>(Module("Keys"));
    ASSERT_NE(keys, nullptr);
    ASSERT_NE(keys->GetUnit(), nullptr);
    PanelWindowFake window({200, 40});
    m_effect.Block(64);
    m_effect.App().OnIdle();
    EXPECT_EQ(Shown("Midi Mon"), std::vector<std::string>{"Sound ON"});
    EXPECT_EQ(Shown("Mon"), std::vector<std::string>{"Open"});

    keys->OnKeyDown(window, 'Q', 1, 0);
    m_effect.Block(64);
    // The status is the low byte, then key and velocity: 0x90 is a note on for channel 1, 0x3C is
    // key 60 and 0x5A is velocity 90. The release below carries 0x80 and velocity 0x40, which is
    // 64.
    EXPECT_EQ(Sent(), std::vector<int32_t>{0x5A3C90});
    keys->OnKeyUp(window, 'Q', 1, platform::kKeyFlagRelease);
    m_effect.Block(64);
    EXPECT_EQ(Sent(), std::vector<int32_t>{0x403C80});
    m_effect.App().OnIdle();
    EXPECT_EQ(Shown("Midi Mon"),
              (std::vector<std::string>{"Sound ON", "C 1 Note On  ( 60, 90)", "C 1 Note Off ( 60, 64)"}));

    // A sound stop clears the drawn keys; the terminal keeps its lines.
    keys->OnLButtonDown(window, platform::MK_LBUTTON, 4, 39);
    m_effect.Block(64);
    // The point (4, 39) lies on key 36, which is 0x24.
    EXPECT_EQ(Sent(), std::vector<int32_t>{0x5A2490});
    ASSERT_TRUE(keys->IsKeyDown(36));
    m_effect.Suspend();
    EXPECT_FALSE(keys->IsKeyDown(36));
    EXPECT_EQ(keys->GetUnit(), nullptr);
    // The note was printed before the stop but not yet fetched; the idle still brings it on show
    // as the fourth line.
    m_effect.App().OnIdle();
    EXPECT_EQ(Shown("Midi Mon").size(), 4u);
    EXPECT_EQ(Shown("Midi Mon").back(), "C 1 Note On  ( 36, 90)");
    // The button comes up when the keyboard has no unit to play to: the user gets the message, and
    // the empty Sent() after the resume shows that no note off went out.
    keys->OnLButtonUp(window, 0, 4, 39);
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{"Press 'Play' button before using the keyboard."});
    m_effect.Resume();
    m_effect.Block(64);
    m_effect.App().OnIdle();
    EXPECT_EQ(Sent(), std::vector<int32_t>{});
    EXPECT_EQ(Shown("Midi Mon").back(), "Sound ON");
}

TEST_F(MidiPanelPlay, TheDocumentReadsAndWritesBackUnchanged) {
    const std::vector<uint8_t> bytes = WritePatch();
    {
        // A document without an effect behind it: reading and writing alone must give back the
        // same bytes.
        CKorvaneDocVST document(nullptr);
        Archive ar(bytes, DocumentFileClasses());
        ASSERT_TRUE(document.ReadDocument(ar, false));
        EXPECT_EQ(document.WriteDocumentBytes(), bytes);
    }
    ASSERT_TRUE(m_effect.Start(LibraryPath()));
    EXPECT_EQ(Module("Keys")->GetRect(VIEW_PANEL), (Rect{5, 6, 205, 46}));
    EXPECT_NE(dynamic_cast<Ctl_Keyboard*>(Module("Old Keys")), nullptr);
    // The reference for the second half is what the loaded document writes before it plays, so the
    // comparison after the stop shows changes made by playing alone.
    const std::vector<uint8_t> loaded = m_effect.App().GetDocument()->WriteDocumentBytes();
    m_effect.Resume();
    ASSERT_TRUE(m_effect.IsActive());
    EXPECT_NE(Module("Old Keys")->GetUnit(), nullptr);  // it plays
    // Runs 6400 samples with an idle after each block, so the terminals print and refresh; none of
    // that may reach the saved document.
    for (int b = 0; b < 100; ++b) {
        m_effect.Block(64);
        m_effect.App().OnIdle();
    }
    m_effect.Suspend();
    EXPECT_EQ(m_effect.App().GetDocument()->WriteDocumentBytes(), loaded);
    EXPECT_TRUE(m_messages.Texts().empty());
}

}  // namespace
}  // namespace kv::test
