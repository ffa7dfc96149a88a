// The SoundFont modules' panel: what it draws with and without a bank,
// the press that selects it, its row menus and their commands, "[LOAD]",
// the context menu's "Unload Soundfont" and the unit's ROM-sample notice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/containers/control.h"
#include "engine/registry/module_info_list.h"
#include "modules/samplers/ctl_soundfont.h"
#include "platform/canvas/canvas.h"
#include "platform/menus/menu.h"
#include "platform/messages/message_sink.h"
#include "tests/document/containers/container_fixture.h"
#include "tests/document/support/module_plugs.h"
#include "tests/gui/support/png_compare.h"
#include "tests/modules/samplers/sf2_builder.h"
#include "tests/modules/support/recording_window.h"

namespace kv {
namespace {

using platform::Rgb;
using test::PlugOf;

// Drives a SoundFont module's panel through its draw and press entry points, then checks the
// recorded texts, single pixels, menus and the state of the bank behind them. The fixture puts the
// module into a document and gives it a recording window, which answers a popup with the id in
// `window.choose` and keeps the menus, their positions and the selections. An answer therefore has
// to be set before the press, and the results are read after it. The last test alone builds and
// runs an engine. Tests on the system's bank are skipped when it is not installed; others write a
// small bank of their own.
const char* const kPanelTimGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr platform::COLORREF kArrowOutline = Rgb(0, 255, 0);
constexpr platform::COLORREF kArrowFill = Rgb(0, 155, 0);
constexpr platform::COLORREF kPanelPaper = Rgb(0, 0, 0);
// Menu ids are this base plus a zero-based value, so a test gets the value back by subtracting it,
// and id 0 stays free to mean a dismissed menu.
constexpr int kPanelFirst = Ctl_Soundfont_base::kCmdMenuFirst;

std::string PanelReference(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/modules/samplers/reference/" + name + ".png";
}

std::string WritePanelBank(const std::string& name, const test::RiffBytes& bytes) {
    const std::string folder = ::testing::TempDir() + "kv-sf-panel/";
    std::filesystem::create_directories(folder);
    const std::string path = folder + name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before a module opens the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Preset 0 plays a ROM sample only; preset 1 ("Rock & Roll") a RAM one.
test::RiffBytes PanelRomBank() {
    test::Sf2Build b;
    // Both samples have the same data and loop, and differ only in the type: 0x8001 is the SF2
    // type for a mono sample in ROM, 1 for an ordinary mono sample. That bit alone makes preset 0
    // unplayable.
    const int rom = b.AddSample(std::vector<int16_t>(2000, 1000), 48000, 60, 0x8001, 0, 100, 1900);
    const int ram = b.AddSample(std::vector<int16_t>(2000, 1000), 48000, 60, 1, 0, 100, 1900);
    b.instruments.push_back({"rom", {{{{SFG_SAMPLE_MODES, 1}, {SFG_SAMPLE_ID, static_cast<int16_t>(rom)}}}}});
    b.instruments.push_back({"ram", {{{{SFG_SAMPLE_MODES, 1}, {SFG_SAMPLE_ID, static_cast<int16_t>(ram)}}}}});
    // The numbers are bank, preset and index into `b.instruments`, so the order of the two pushes
    // above decides which preset gets the ROM sample.
    b.AddSimplePreset("Rom", 0, 0, 0);
    b.AddSimplePreset("Rock & Roll", 0, 1, 1);
    return b.Bytes();
}

struct PanelText {
    std::string text;
    platform::Point at;
    // Compares text and position together, which lets a test check the whole panel as one list.
    // Colour is not part of it and is checked through ColourOf.
    bool operator==(const PanelText&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a failed comparison prints "CH  1" at 0,0
// instead of raw bytes.
void PrintTo(const PanelText& t, std::ostream* os) { *os << '"' << t.text << "\" at " << t.at.x << "," << t.at.y; }

class SoundfontPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachContainerTypes("/tmp/kv-sf-panel-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // A module of the type in a document without an engine; `value` is its
    // stored value (a bank path), empty for none.
    Ctl_Soundfont_base* Make(const char* type, const std::string& value) {
        // The document owns the module, so the returned pointer is borrowed and dies when `e` is
        // replaced, as a second Make in the same test would do.
        e = std::make_unique<test::EngineDocument>();
        std::unique_ptr<CContainer> root(test::NewContainer(s_types));
        test::AddModuleOfType(root.get(), FindBuiltInType(type), "Bank");
        e->SetRoot(std::move(root));
        auto* doc = dynamic_cast<Ctl_Soundfont_base*>(test::Child(e->root.get(), "Bank"));
        if (doc && !value.empty()) doc->SetValueText(value);
        return doc;
    }
    // Null stands for a missing file, which NEED_TIMGM turns into a skip. A file that is there but
    // does not load is a failure. The check is an EXPECT because an ASSERT can only be used in a
    // function returning void.
    Ctl_Soundfont_base* MakeTimGm(const char* type = "Soundfont Player") {
        if (!std::filesystem::exists(kPanelTimGm)) return nullptr;
        Ctl_Soundfont_base* doc = Make(type, kPanelTimGm);
        EXPECT_NE(doc->Bank(), nullptr);
        return doc;
    }
    std::unique_ptr<platform::Canvas> Draw(Ctl_Soundfont_base* doc) {
        auto dc = std::make_unique<platform::Canvas>(100, 56);
        // The known background lets a test prove that nothing was drawn at a place: a pixel that
        // still has the paper colour was left alone.
        dc->FillSolidRect({0, 0, 100, 56}, kPanelPaper);
        static_cast<hasOwnerDrawn*>(doc)->Draw(window, *dc);
        return dc;
    }
    // Keeps the order of drawing, which the tests rely on when they index the rows: with a bank, a
    // player has the channel at 0, its on/off text at 1, the bank at 2 and the preset at 3.
    static std::vector<PanelText> Texts(const platform::Canvas& dc) {
        std::vector<PanelText> texts;
        for (const auto& t : dc.DrawnTexts()) texts.push_back({t.text, t.position});
        return texts;
    }
    static platform::COLORREF ColourOf(const platform::Canvas& dc, const std::string& text) {
        for (const auto& t : dc.DrawnTexts())
            if (t.text == text) return t.colour;
        // Marks the test as failed but lets it go on; the 0 returned after it only satisfies the
        // return type.
        ADD_FAILURE() << "no text " << text;
        return 0;
    }
    void Press(Ctl_Soundfont_base* doc, int x, int y) { static_cast<hasOwnerDrawn*>(doc)->OnLButtonDown(window, 0, x, y); }

    static test::ContainerTypes s_types;
    platform::MessageRecorder messages;
    std::unique_ptr<test::EngineDocument> e;
    test::RecordingWindow window{platform::Size{100, 56}};
};

test::ContainerTypes SoundfontPanel::s_types;

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the test body running with a null `doc`.
#define NEED_TIMGM(doc) \
    if (!(doc)) GTEST_SKIP() << kPanelTimGm << " missing (package timgm6mb-soundfont)"

TEST_F(SoundfontPanel, APlayerWithABankShowsItsRowsArrowsAndLoad) {
    Ctl_Soundfont_base* doc = MakeTimGm();
    NEED_TIMGM(doc);
    EXPECT_EQ(static_cast<hasOwnerDrawn*>(doc)->GetSize(), (platform::Size{100, 56}));
    auto dc = Draw(doc);
    EXPECT_EQ(window.font_categories, std::vector<std::string>{"tty"});
    // The panel counts presets from 1 while the bank counts from 0, so preset 0 appears as "1 - ".
    // Bank numbers are shown unchanged, as in "BNK   0".
    const std::string preset = "1 - " + doc->Bank()->GetPresetName(0, 0);
    EXPECT_EQ(Texts(*dc), (std::vector<PanelText>{{"CH  1", {0, 0}},
                                             {"[ON ]", {40, 0}},
                                             {"BNK   0", {0, 12}},
                                             {preset, {0, 24}},
                                             {"[LOAD]", {1, 44}}}));
    EXPECT_EQ(ColourOf(*dc, "[ON ]"), window.font.colour);
    // Each arrow's top edge lies 3 pixels below its row's text (rows at 0, 12 and 24). For the
    // first row the outline is at y 3, the fill at 4 and bare paper again at 8.
    for (const int y : {3, 15, 27}) {
        EXPECT_EQ(dc->GetPixel(92, y), kArrowOutline) << y;
        EXPECT_EQ(dc->GetPixel(99, y), kArrowOutline) << y;
        EXPECT_EQ(dc->GetPixel(96, y + 1), kArrowFill) << y;
        EXPECT_EQ(dc->GetPixel(96, y + 5), kPanelPaper) << y;
    }
    EXPECT_TRUE(test::MatchesReferencePng(dc->Target().Surface(), PanelReference("player_panel"),
                                          test::TextLimit(dc->Target().Surface())));
}

// A press marks the panel selected; on "[ON ]" it switches the channel off,
// and the panel shows "[OFF]" in its warning colour.
TEST_F(SoundfontPanel, APressSelectsThePanelAndTheOnAreaTogglesTheChannel) {
    Ctl_Soundfont_base* doc = MakeTimGm();
    NEED_TIMGM(doc);
    // This point lies below the preset row and above "[LOAD]", so the press does nothing but
    // select.
    Press(doc, 60, 40);
    EXPECT_EQ(window.selections, std::vector<bool>{true});
    EXPECT_TRUE(window.menus.empty());
    EXPECT_TRUE(doc->Bank()->ChannelEnabled(0));
    Press(doc, 45, 5);
    EXPECT_EQ(window.selections, (std::vector<bool>{true, true}));
    EXPECT_FALSE(doc->Bank()->ChannelEnabled(0));
    auto dc = Draw(doc);
    EXPECT_EQ(Texts(*dc)[1], (PanelText{"[OFF]", {40, 0}}));
    EXPECT_EQ(ColourOf(*dc, "[OFF]"), Rgb(220, 80, 50));
}

TEST_F(SoundfontPanel, TheOscillatorHasNoChannelRow) {
    Ctl_Soundfont_base* doc = MakeTimGm("Soundfont Oscillator");
    NEED_TIMGM(doc);
    auto dc = Draw(doc);
    // The channel row's place stays empty, while the bank and preset arrows keep the positions
    // they have on the player: the rows do not move up.
    EXPECT_EQ(dc->GetPixel(96, 4), kPanelPaper);
    EXPECT_EQ(dc->GetPixel(96, 16), kArrowFill);
    EXPECT_EQ(dc->GetPixel(96, 28), kArrowFill);
    Press(doc, 95, 3);
    EXPECT_TRUE(window.menus.empty());
    EXPECT_EQ(window.selections, std::vector<bool>{true});
}

TEST_F(SoundfontPanel, WithoutABankOnlyNotLoadedAndLoadShow) {
    Ctl_Soundfont_base* doc = Make("Soundfont Player", "");
    ASSERT_NE(doc, nullptr);
    auto dc = Draw(doc);
    EXPECT_EQ(Texts(*dc), (std::vector<PanelText>{{"NOT LOADED", {0, 0}}, {"[LOAD]", {1, 44}}}));
    EXPECT_EQ(dc->GetPixel(96, 4), kArrowFill);
    // The bank and preset menus have nothing to offer: none is shown.
    Press(doc, 95, 15);
    Press(doc, 95, 27);
    EXPECT_TRUE(window.menus.empty());
}

// Each row's arrow pops its menu at the arrow; the chosen item reaches the
// module as 34927 + the value.
TEST_F(SoundfontPanel, EachRowsArrowPopsItsMenuAndTheChoiceIsApplied) {
    Ctl_Soundfont_base* doc = MakeTimGm();
    NEED_TIMGM(doc);
    soundfont_bank* bank = doc->Bank();

    // Channel index 4 is the fifth channel, shown as "CH  5" at the end. The checks below use
    // index 4 because the bank and preset menus act on the current channel.
    window.choose = kPanelFirst + 4;
    Press(doc, 95, 3);
    ASSERT_EQ(window.menus.size(), 1u);
    const auto& channels = window.menus[0].Items();
    ASSERT_EQ(channels.size(), 16u);
    EXPECT_EQ(channels[0].text, "Chan  1");
    EXPECT_EQ(channels[15].text, "Chan 16");
    EXPECT_EQ(channels[15].id, kPanelFirst + 15);
    EXPECT_EQ(window.menu_points[0], (platform::Point{92, 3}));
    EXPECT_EQ(doc->CurrentChannel(), 4);

    // The menu lists only banks that hold something, yet an id carries the bank number and not the
    // row. With banks 0 and 128, the second item's id is the base + 128.
    std::vector<int> banks;
    for (int b = 0; b <= 128; ++b)
        if (!bank->IsBankEmpty(b)) banks.push_back(b);
    ASSERT_GE(banks.size(), 2u);
    window.choose = kPanelFirst + banks.back();
    Press(doc, 95, 15);
    ASSERT_EQ(window.menus.size(), 2u);
    const auto& bank_items = window.menus[1].Items();
    ASSERT_EQ(bank_items.size(), banks.size());
    char text[32];
    std::snprintf(text, sizeof text, "Bank %3d", banks.back());
    EXPECT_EQ(bank_items.back().text, text);
    EXPECT_EQ(bank_items.back().id, kPanelFirst + banks.back());
    EXPECT_EQ(window.menu_points[1], (platform::Point{92, 15}));
    EXPECT_EQ(doc->ChoiceBank(4), banks.back());
    // The bank follows at once because no engine is running here. With one running, the choice is
    // posted to the units and the bank changes later.
    EXPECT_EQ(bank->SelectedBank(4), banks.back());

    window.choose = 0;  // dismissed: nothing changes
    Press(doc, 95, 27);
    ASSERT_EQ(window.menus.size(), 3u);
    const auto& presets = window.menus[2].Items();
    ASSERT_FALSE(presets.empty());
    for (const auto& item : presets) {
        const int p = item.id - kPanelFirst;
        EXPECT_EQ(bank->GetPresetStatus(banks.back(), p), 0) << item.text;
        std::snprintf(text, sizeof text, "%3d - ", p + 1);
        // `rfind` with position 0 tests for a prefix: preset 7 must start with "  8 - ".
        EXPECT_EQ(item.text.rfind(text, 0), 0u) << item.text;
    }
    const int pick = presets.back().id - kPanelFirst;
    // Checked before the real choice below, so it proves that the dismissed menu left the
    // channel's preset at 0.
    EXPECT_EQ(doc->ChoicePreset(4), 0);
    window.choose = kPanelFirst + pick;
    Press(doc, 95, 27);
    EXPECT_EQ(doc->ChoicePreset(4), pick);
    EXPECT_EQ(bank->SelectedPreset(4), pick);
    // The plug holds the zero-based number and the panel the one-based: a pick of 7 reads "7" here
    // and "8 - " in the row.
    EXPECT_EQ(PlugOf(doc, "Patch")->GetValueText(), std::to_string(pick));
    auto dc = Draw(doc);
    EXPECT_EQ(Texts(*dc)[3].text, std::to_string(pick + 1) + " - " + bank->GetPresetName(banks.back(), pick));
    EXPECT_EQ(Texts(*dc)[0].text, "CH  5");
}

// A menu item shows a name's '&' as it is, not as an access key.
TEST_F(SoundfontPanel, PresetNamesKeepTheirAmpersand) {
    Ctl_Soundfont_base* doc = Make("Soundfont Player", WritePanelBank("amp.sf2", PanelRomBank()));
    ASSERT_NE(doc->Bank(), nullptr);
    Press(doc, 95, 27);
    ASSERT_EQ(window.menus.size(), 1u);
    ASSERT_EQ(window.menus[0].Size(), 1u) << "the ROM-only preset is not playable";
    // Compares the text as a menu would show it, since a bare '&' in an item marks an access key
    // and would not be displayed.
    EXPECT_EQ(platform::MenuDisplayText(window.menus[0].Items()[0].text), "  2 - Rock & Roll");
}

TEST_F(SoundfontPanel, UnloadIsOfferedOnlyWithABank) {
    Ctl_Soundfont_base* doc = Make("Soundfont Player", WritePanelBank("unload.sf2", PanelRomBank()));
    ASSERT_NE(doc->Bank(), nullptr);
    platform::Menu menu;
    doc->AddContextMenuItems(&menu, 0, 0, VIEW_PANEL);
    const platform::MenuItem* unload = menu.FindId(Ctl_Soundfont_base::kCmdUnload);
    ASSERT_NE(unload, nullptr);
    EXPECT_EQ(unload->text, "Unload Soundfont");
    EXPECT_EQ(menu.Items().back().id, Ctl_Soundfont_base::kCmdUnload) << "after the module's own items";
    doc->OnCommand(0, unload->id);
    EXPECT_EQ(doc->Bank(), nullptr);
    platform::Menu after;
    doc->AddContextMenuItems(&after, 0, 0, VIEW_PANEL);
    EXPECT_EQ(after.FindId(Ctl_Soundfont_base::kCmdUnload), nullptr);
}

// "[LOAD]" asks for an "sf2" file and loads the answer.
TEST_F(SoundfontPanel, LoadAsksForABankAndLoadsIt) {
    Ctl_Soundfont_base* doc = Make("Soundfont Player", "");
    ASSERT_NE(doc, nullptr);
    // The prompt is answered during the press, so answer and path must be in place before it.
    e->app.m_prompt_answer = true;
    e->app.m_prompt_path = WritePanelBank("chosen.sf2", PanelRomBank());
    Press(doc, 10, 50);
    ASSERT_EQ(e->app.m_prompts.size(), 1u);
    EXPECT_EQ(e->app.m_prompts[0].extension, "sf2");
    ASSERT_NE(doc->Bank(), nullptr);
    EXPECT_EQ(doc->FileName(), e->app.m_prompt_path);
    EXPECT_EQ(window.selections, std::vector<bool>{true});
}

// A note that finds only a ROM sample: the unit reports it, the refresh
// brings it to the panel, which shows "ROM SAMPLE" in red.
TEST_F(SoundfontPanel, TheUnitsRomNoticeShowsInRed) {
    e = std::make_unique<test::EngineDocument>();
    e->engine_app.m_sample_rate = 48000.0f;
    std::unique_ptr<CContainer> root(test::NewContainer(s_types));
    CUG* script = test::AddModuleOfType(root.get(), s_types.midi_script, "Script");
    CUG* player = test::AddModuleOfType(root.get(), FindBuiltInType("Soundfont Player"), "Player");
    test::Wire(PlugOf(script, "MIDI Out"), PlugOf(player, "MIDI In"));
    static_cast<CControl*>(player)->SetValueText(WritePanelBank("rom.sf2", PanelRomBank()));
    e->SetRoot(std::move(root));
    // Stores the patch and reads it back, so the bank path has to be set before this. `script` and
    // `player` are not used afterwards; the modules are looked up again by name.
    e->Reload();
    ASSERT_NE(e->Build(), nullptr);
    e->Start();
    auto* doc = dynamic_cast<Ctl_Soundfont_base*>(test::Child(e->root.get(), "Player"));
    ASSERT_NE(doc, nullptr);
    // A MIDI message packed with the status in the low byte: note on for channel 1, key 60,
    // velocity 100, giving 0x643C90. It is due at sample 10, well before the run ends at 500.
    static_cast<test::MidiScript*>(test::Child(e->root.get(), "Script")->GetUnit())->Send(10, 0x90 | 60 << 8 | 100 << 16);
    e->RunTo(500);
    e->engine_app.GetRefreshQueue().RefreshAll();
    EXPECT_EQ(doc->UnitStatus(), 1);
    auto dc = Draw(doc);
    const auto texts = Texts(*dc);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), (PanelText{"[LOAD]", {1, 44}}));
    EXPECT_NE(std::find(texts.begin(), texts.end(), PanelText{"ROM SAMPLE", {50, 12}}), texts.end());
    EXPECT_EQ(ColourOf(*dc, "ROM SAMPLE"), Rgb(240, 0, 0));
    // The preset row gives this text in place of the bank's own name for preset 0, "Rom".
    EXPECT_EQ(texts[3].text, "1 - ROM SAMPLE NA");
}

}  // namespace
}  // namespace kv
