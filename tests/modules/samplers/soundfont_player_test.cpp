// "Soundfont Player" and "Soundfont Oscillator" as the document makes
// them: the module's value names the bank file, the patch is stored and
// read back, and MIDI plays through the engine's voices into probes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "document/archive/archive.h"
#include "document/containers/control.h"
#include "engine/registry/module_info_list.h"
#include "modules/samplers/ctl_soundfont.h"
#include "modules/samplers/ug_osc_sf.h"
#include "modules/samplers/ug_sample_player2.h"
#include "platform/messages/message_sink.h"
#include "tests/document/containers/container_fixture.h"
#include "tests/document/support/module_plugs.h"
#include "tests/document/support/old_records.h"
#include "tests/modules/samplers/sf2_builder.h"

namespace kv {
namespace {

using test::EngineDocument;
using test::PlugOf;
using test::Sf2Build;
using test::SfGen;
using test::Wire;

constexpr float kRate = 48000.0f;
constexpr double kUnit = 1.0 / 131072.0;  // one sample unit at the output

std::string WriteBank(const std::string& name, const test::RiffBytes& bytes) {
    const std::string folder = ::testing::TempDir() + "kv-sf-player/";
    std::filesystem::create_directories(folder);
    const std::string path = folder + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Preset 0: a looped constant 1000 with the given envelope generators.
// Preset 1: constant -1000, coarse tune 12. Preset 2: constant 3000, two
// zones. Bank 128 preset 0: constant 500. Names hold ',' and '='.
test::RiffBytes PlayerBank(std::vector<SfGen> envelope = {}) {
    Sf2Build b;
    const int plus = b.AddSample(std::vector<int16_t>(2000, 1000), 48000, 60, 1, 0, 100, 1900);
    const int minus = b.AddSample(std::vector<int16_t>(2000, -1000), 48000, 60, 1, 0, 100, 1900);
    const int three = b.AddSample(std::vector<int16_t>(2000, 3000), 48000, 60, 1, 0, 100, 1900);
    const int drum = b.AddSample(std::vector<int16_t>(2000, 500), 48000, 60, 1, 0, 100, 1900);
    envelope.push_back({SFG_SAMPLE_MODES, 1});
    envelope.push_back({SFG_SAMPLE_ID, static_cast<int16_t>(plus)});
    b.instruments.push_back({"plus", {{envelope}}});
    b.instruments.push_back({"minus", {{{{SFG_COARSE_TUNE, 12}, {SFG_SAMPLE_MODES, 1}, {SFG_SAMPLE_ID, static_cast<int16_t>(minus)}}}}});
    b.instruments.push_back({"three",
                             {{{test::SfRange(SFG_KEY_RANGE, 0, 59), {SFG_SAMPLE_MODES, 1}, {SFG_SAMPLE_ID, static_cast<int16_t>(three)}}},
                              {{test::SfRange(SFG_KEY_RANGE, 60, 127), {SFG_SAMPLE_MODES, 1}, {SFG_SAMPLE_ID, static_cast<int16_t>(three)}}}}});
    b.instruments.push_back({"drum", {{{{SFG_SAMPLE_MODES, 1}, {SFG_SAMPLE_ID, static_cast<int16_t>(drum)}}}}});
    b.AddSimplePreset("Plus, a=b", 0, 0, 0);
    b.AddSimplePreset("Minus", 0, 1, 1);
    b.AddSimplePreset("Three", 0, 2, 2);
    b.AddSimplePreset("Kit", 128, 0, 3);
    return b.Bytes();
}

std::string Choices(int drum_bank = 128) {
    std::string text;
    for (int i = 0; i < 16; ++i) text += i == 9 ? "," + std::to_string(drum_bank) + "   0" : ",  0   0";
    return text;
}

class SoundfontPlayer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_types = test::AttachContainerTypes("/tmp/kv-sf-player-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    static CUG* Add(CContainer* container, Module_Info* type, const std::string& name) {
        return test::AddModuleOfType(container, type, name);
    }

    // Script -> "Soundfont Player" -> Left / Right probes, 4 voices; the
    // player's value is set before the patch is stored and read back.
    void Build(const std::string& value, int voices = 4) {
        std::unique_ptr<CContainer> root(test::NewContainer(s_types));
        root->SetName("Main");
        PlugOf(root.get(), "Polyphony")->SetValueText(std::to_string(voices));
        CUG* script = Add(root.get(), s_types.midi_script, "Script");
        CUG* player = Add(root.get(), FindBuiltInType("Soundfont Player"), "Player");
        CUG* left = Add(root.get(), s_types.probe, "Left");
        CUG* right = Add(root.get(), s_types.probe, "Right");
        Wire(PlugOf(script, "MIDI Out"), PlugOf(player, "MIDI In"));
        Wire(PlugOf(player, "Left Out"), PlugOf(left, "In"));
        Wire(PlugOf(player, "Right Out"), PlugOf(right, "In"));
        static_cast<CControl*>(player)->SetValueText(value);
        m_e = std::make_unique<EngineDocument>();
        m_e->engine_app.m_sample_rate = kRate;
        m_e->SetRoot(std::move(root));
        m_e->Reload();
        ASSERT_NE(m_e->Build(), nullptr);
        m_e->Start();
    }
    CUG* Module(const std::string& name) { return test::Child(m_e->root.get(), name); }
    Ctl_Soundfont_base* Doc() { return dynamic_cast<Ctl_Soundfont_base*>(Module("Player")); }
    test::MidiScript* Script() { return static_cast<test::MidiScript*>(Module("Script")->GetUnit()); }
    float Heard(const std::string& probe, uint32_t t) {
        return static_cast<test::SharedSink*>(Module(probe)->GetUnit())->m_recorded.At(t);
    }
    void Midi(uint32_t time, int status, int d1, int d2 = 0) { Script()->Send(time, status | d1 << 8 | d2 << 16); }
    void RunTo(uint32_t t) { m_e->RunTo(t); }

    static test::ContainerTypes s_types;
    std::unique_ptr<EngineDocument> m_e;
};

test::ContainerTypes SoundfontPlayer::s_types;

// A value that is a path alone: bank 0 preset 0 on every channel, bank 128
// on channel 10, written back as the path and 16 choice groups.
TEST_F(SoundfontPlayer, APathAloneChoosesTheDefaults) {
    const std::string path = WriteBank("plain.sf2", PlayerBank());
    Build(path);
    Ctl_Soundfont_base* doc = Doc();
    ASSERT_NE(doc->Bank(), nullptr);
    EXPECT_EQ(doc->GetPatchText(-1), path + Choices());
    EXPECT_EQ(doc->Bank()->SelectedBank(9), 128);
    EXPECT_EQ(doc->Bank()->SelectedPreset(0), 0);
    EXPECT_EQ(doc->Bank()->RefCount(), 1 + 4);  // the document and 4 voices
    EXPECT_EQ(doc->PanelText(2), "1 - Plus, a=b");
    EXPECT_EQ(doc->AdjustEnumList(PlugOf(doc, "Patch"), ""), "  1 - Plus  a b=0,  2 - Minus=1,  3 - Three=2");
    EXPECT_EQ(doc->AdjustEnumList(PlugOf(doc, "Bank"), ""), "Bank   0=0,Bank 128=128");
}

// A comma in the folder name stays part of the path.
TEST_F(SoundfontPlayer, APathWithACommaKeepsItsChoices) {
    const std::string folder = ::testing::TempDir() + "kv-sf-player/a,b/";
    std::filesystem::create_directories(folder);
    const test::RiffBytes bytes = PlayerBank();
    std::ofstream(folder + "bank.sf2", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::string choices = Choices();
    choices.replace(5, 3, "  2");  // channel 1: preset 2
    Build(folder + "bank.sf2" + choices);
    ASSERT_NE(Doc()->Bank(), nullptr);
    EXPECT_EQ(Doc()->FileName(), folder + "bank.sf2");
    EXPECT_EQ(Doc()->ChoicePreset(0), 2);
    EXPECT_EQ(Doc()->GetPatchText(-1), folder + "bank.sf2" + choices);
}

TEST_F(SoundfontPlayer, AMissingOrForeignFileIsReported) {
    const std::string wav = WriteBank("tone.wav", test::RiffForm("WAVE", test::RiffChunk("data", {0, 0})));
    for (const std::string& path : {std::string("/nonexistent/none.sf2"), wav}) {
        platform::MessageRecorder messages;
        Build(path);
        EXPECT_EQ(Doc()->Bank(), nullptr);
        ASSERT_FALSE(messages.Texts().empty());
        EXPECT_EQ(messages.Texts().back(), "Can't load file: " + path);
        // The player stays silent and MIDI does nothing.
        Midi(10, 0x90, 60, 100);
        RunTo(500);
        EXPECT_EQ(Heard("Left", 400), 0.0f);
    }
}

// Notes: the zone's sample at the envelope's level, on both outputs; the
// note off releases it and the voice's key is cleared.
TEST_F(SoundfontPlayer, PlaysNotesWithTheZoneEnvelope) {
    // Attack 2^-10 s (49 samples at 48 kHz), decay 2^-5 s to 0.5 (500
    // cB), release 2^-6 s.
    const std::string path = WriteBank("env.sf2", PlayerBank({{SFG_ATTACK_VOL_ENV, -12000},
                                                              {SFG_DECAY_VOL_ENV, -6000},
                                                              {SFG_SUSTAIN_VOL_ENV, 500},
                                                              {SFG_RELEASE_VOL_ENV, -7200}}));
    Build(path);
    Midi(100, 0x90, 60, 100);
    Midi(5000, 0x80, 60, 0);
    RunTo(8000);
    const double full = 1000 * kUnit;
    EXPECT_EQ(Heard("Left", 99), 0.0f);
    EXPECT_NEAR(Heard("Left", 100 + 24), full * 25 / 46.875, full * 0.05);  // half way up
    EXPECT_NEAR(Heard("Left", 100 + 46), full, full * 0.03);
    EXPECT_NEAR(Heard("Left", 4000), full * 0.5, full * 0.01);  // sustain
    EXPECT_EQ(Heard("Left", 4000), Heard("Right", 4000));
    EXPECT_NEAR(Heard("Left", 5000 + 375), full * 0.25, full * 0.02);  // half released
    EXPECT_EQ(Heard("Left", 5000 + 800), 0.0f);
    auto* unit = static_cast<ug_sample_player2*>(Doc()->GetUnit());
    ASSERT_NE(unit, nullptr);
}

// A bank the document replaces is freed on the document's (GUI) thread,
// once the units have let go of it, never by a unit on the audio thread.
TEST_F(SoundfontPlayer, AReplacedBankIsFreedByTheDocumentNotTheUnit) {
    const std::string first = WriteBank("first.sf2", PlayerBank({}));
    const std::string second = WriteBank("second.sf2", PlayerBank({}));
    const int before = soundfont_bank::LiveCount();
    Build(first);
    RunTo(64);
    EXPECT_EQ(soundfont_bank::LiveCount(), before + 1);
    Doc()->LoadFile(second);
    RunTo(256);  // the unit takes the new bank and drops the old one
    EXPECT_EQ(soundfont_bank::LiveCount(), before + 2) << "the unit freed the old bank";
    Doc()->LoadFile(first);  // the next load frees the bank no unit holds
    EXPECT_EQ(soundfont_bank::LiveCount(), before + 2);
    m_e.reset();
    EXPECT_EQ(soundfont_bank::LiveCount(), before);
}

// With 128 voices a new bank reaches every voice through one request of
// the engine's ring: no waiting for room, nothing dropped.
TEST_F(SoundfontPlayer, EveryVoiceTakesANewBankThroughOneRequest) {
    const std::string first = WriteBank("many1.sf2", PlayerBank({}));
    const std::string second = WriteBank("many2.sf2", PlayerBank({}));
    Build(first, 128);
    RunTo(64);
    const uint32_t requests = m_e->master.RingRequestCount();
    Doc()->LoadFile(second);
    EXPECT_EQ(m_e->master.RingWaitCount(), 0u);
    EXPECT_EQ(m_e->master.RingRequestCount(), requests + 1);
    RunTo(128);
    int voices = 0;
    for (ug_base* u = Doc()->GetUnit(); u; u = u->m_next_clone, ++voices)
        EXPECT_EQ(dynamic_cast<ug_soundfont_user*>(u)->m_bank, Doc()->Bank()) << "voice " << voices;
    EXPECT_EQ(voices, 128);
    EXPECT_EQ(Doc()->Bank()->RefCount(), 1 + 128);
}

// Sustain attenuations of 1000 cB and more end the note after the decay;
// none of them gives a negative (inverted) level.
TEST_F(SoundfontPlayer, SilentSustainsEndTheNote) {
    for (int16_t sustain : {int16_t{1000}, int16_t{1440}, int16_t{0}}) {
        SCOPED_TRACE(sustain);
        const std::string path = WriteBank("sus" + std::to_string(sustain) + ".sf2",
                                           PlayerBank({{SFG_DECAY_VOL_ENV, -6000}, {SFG_SUSTAIN_VOL_ENV, sustain}}));
        Build(path);
        Midi(100, 0x90, 60, 100);
        RunTo(6000);
        float lowest = 0.0f;
        for (uint32_t t = 100; t < 6000; ++t) lowest = std::min(lowest, Heard("Left", t));
        EXPECT_GE(lowest, 0.0f);
        EXPECT_NEAR(Heard("Left", 5000), sustain == 0 ? 1000 * kUnit : 0.0, 1e-6);
    }
}

// A note off during the attack releases from the level reached.
TEST_F(SoundfontPlayer, ANoteOffInTheAttackReleasesFromThere) {
    const std::string path = WriteBank("slow.sf2", PlayerBank({{SFG_ATTACK_VOL_ENV, 0}, {SFG_RELEASE_VOL_ENV, -7200}}));
    Build(path);
    Midi(100, 0x90, 60, 100);
    Midi(100 + 4800, 0x80, 60, 0);  // a tenth of the 1 s attack
    RunTo(6000);
    const double reached = Heard("Left", 100 + 4799);
    EXPECT_NEAR(reached, 0.1 * 1000 * kUnit, 0.005 * 1000 * kUnit);
    EXPECT_NEAR(Heard("Left", 4900 + 375), reached / 2, reached * 0.05);
}

// Program change and bank select per channel; channel 10 with bank 0
// means the percussion bank 128.
TEST_F(SoundfontPlayer, MidiChoosesPresetsPerChannel) {
    Build(WriteBank("midi.sf2", PlayerBank()));
    Midi(10, 0xC1, 1);         // channel 2: preset 1
    Midi(20, 0xB9, 0, 0);      // channel 10: bank select 0 -> 128
    Midi(100, 0x91, 60, 100);  // channel 2
    Midi(100, 0x99, 40, 100);  // channel 10
    RunTo(1000);
    const double sum = Heard("Left", 500);
    EXPECT_NEAR(sum, (-1000 + 500) * kUnit, 1e-5);
    Ctl_Soundfont_base* doc = Doc();
    EXPECT_EQ(doc->Bank()->SelectedPreset(1), 1);
    EXPECT_EQ(doc->Bank()->SelectedBank(9), 128);
    // The panel's refresh brings MIDI's choices into the value.
    doc->Refresh();
    EXPECT_EQ(doc->ChoicePreset(1), 1);
    EXPECT_EQ(doc->GetPatchText(-1).substr(doc->GetPatchText(-1).size() - 128, 16), ",  0   0,  0   1");
}

TEST_F(SoundfontPlayer, ADisabledChannelIgnoresItsMidi) {
    Build(WriteBank("off.sf2", PlayerBank()));
    Doc()->Bank()->SetChannelEnabled(1, false);
    Midi(10, 0xC1, 1);
    Midi(100, 0x91, 60, 100);
    Midi(100, 0x90, 60, 100);
    RunTo(1000);
    EXPECT_NEAR(Heard("Left", 500), 1000 * kUnit, 1e-5);
    EXPECT_EQ(Doc()->Bank()->SelectedPreset(1), 0);
}

// A bend of +1 with the default range of 2 semitones raises the note a
// whole tone at once; another channel's program change meanwhile (which
// rewrites the bank's zone store) changes nothing of the sounding note.
TEST_F(SoundfontPlayer, PitchBendFollowsTheNotesOwnZone) {
    Build(WriteBank("bend.sf2", PlayerBank()));
    Midi(10, 0xC1, 1);         // channel 2: preset 1, coarse tune 12
    Midi(20, 0xC0, 2);         // channel 1: preset 2, two zones
    Midi(100, 0x91, 60, 100);  // channel 2
    RunTo(200);
    ug_sample_player2* voice = nullptr;
    for (ug_base* u = Doc()->GetUnit(); u; u = u->m_next_clone) {
        auto* p = static_cast<ug_sample_player2*>(u);
        if (p->m_has_zone) voice = p;
    }
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->m_step, 2u << 24);
    Midi(300, 0xC3, 2);               // channel 4: its zone, stored before channel 2's, goes
    Midi(400, 0xE1, 0x7F, 0x7F);      // channel 2 bend +1 (8191 / 8192)
    RunTo(500);
    const double expected = std::exp2((12 + 2.0 * 8191.0 / 8192.0) / 12.0) * 16777216.0;
    EXPECT_NEAR(voice->m_step, expected, 2.0);
}

// The voice playing a note, or null.
ug_sample_player2* SoundingVoice(Ctl_Soundfont_base* doc) {
    for (ug_base* u = doc->GetUnit(); u; u = u->m_next_clone)
        if (auto* p = static_cast<ug_sample_player2*>(u); p->m_has_zone) return p;
    return nullptr;
}

// The sample's pitch correction raises the note by its cents, like fine
// tune: +100 a semitone up, -100 a semitone down, and fine tune -50
// cancels +50.
TEST_F(SoundfontPlayer, TheSampleCorrectionTunesUpByItsCents) {
    struct Case {
        int8_t correction;
        int16_t fine_tune;
        double semitones;
    };
    const Case cases[] = {{100, 0, 1.0}, {-100, 0, -1.0}, {50, -50, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "correction " << int(c.correction) << " fine tune " << c.fine_tune);
        Sf2Build b;
        const int s = b.AddSample(std::vector<int16_t>(2000, 1000), 48000, 60, 1, 0, 100, 1900);
        b.headers[static_cast<size_t>(s)].correction = c.correction;
        b.instruments.push_back(
            {"i", {{{{SFG_FINE_TUNE, c.fine_tune}, {SFG_SAMPLE_MODES, 1}, {SFG_SAMPLE_ID, static_cast<int16_t>(s)}}}}});
        b.AddSimplePreset("P", 0, 0, 0);
        Build(WriteBank("tune" + std::to_string(&c - cases) + ".sf2", b.Bytes()));
        Midi(100, 0x90, 60, 100);
        RunTo(300);
        ug_sample_player2* voice = SoundingVoice(Doc());
        ASSERT_NE(voice, nullptr);
        EXPECT_NEAR(voice->m_step, std::exp2(c.semitones / 12.0) * 16777216.0, 2.0);
    }
}

// A preset's own velocity ranges choose between its instruments: the note's
// velocity picks the zone (and changes nothing else).
TEST_F(SoundfontPlayer, APresetsVelocityRangesPickTheInstrument) {
    Sf2Build b;
    const int soft = b.AddSample(std::vector<int16_t>(2000, 1000), 48000, 60, 1, 0, 100, 1900);
    const int loud = b.AddSample(std::vector<int16_t>(2000, -2000), 48000, 60, 1, 0, 100, 1900);
    b.instruments.push_back({"soft", {{{{SFG_SAMPLE_MODES, 1}, {SFG_SAMPLE_ID, static_cast<int16_t>(soft)}}}}});
    b.instruments.push_back({"loud", {{{{SFG_SAMPLE_MODES, 1}, {SFG_SAMPLE_ID, static_cast<int16_t>(loud)}}}}});
    b.presets.push_back({"Split", 0, 0,
                         {{{test::SfRange(SFG_VEL_RANGE, 0, 79), {SFG_INSTRUMENT, 0}}},
                          {{test::SfRange(SFG_VEL_RANGE, 80, 127), {SFG_INSTRUMENT, 1}}}}});
    Build(WriteBank("velsplit.sf2", b.Bytes()));
    Midi(100, 0x90, 60, 79);
    Midi(2000, 0x80, 60, 0);
    Midi(4000, 0x90, 62, 80);
    RunTo(6000);
    EXPECT_NEAR(Heard("Left", 1000), 1000 * kUnit, 1e-5);
    EXPECT_NEAR(Heard("Left", 5000), -2000 * kUnit, 1e-5);
}

// The Bank and Patch plugs work like the menus; values outside banks
// 0..128 and presets 0..127 are ignored (they would otherwise become other
// commands, such as unloading the bank).
TEST_F(SoundfontPlayer, PlugValuesOutsideTheRangesAreIgnored) {
    const std::string path = WriteBank("plugs.sf2", PlayerBank());
    Build(path);
    Ctl_Soundfont_base* doc = Doc();
    for (const char* bad : {"-3", "129", "300", "x"}) PlugOf(doc, "Bank")->SetValueText(bad);
    for (const char* bad : {"-3", "128", "200"}) PlugOf(doc, "Patch")->SetValueText(bad);
    ASSERT_NE(doc->Bank(), nullptr);
    EXPECT_EQ(doc->FileName(), path);
    EXPECT_EQ(doc->ChoiceBank(0), 0);
    EXPECT_EQ(doc->ChoicePreset(0), 0);
    // A good value with the engine running: posted to the units (code 1);
    // the bank changes between audio blocks.
    PlugOf(doc, "Patch")->SetValueText("2");
    EXPECT_EQ(doc->ChoicePreset(0), 2);
    EXPECT_EQ(doc->Bank()->SelectedPreset(0), 0);
    RunTo(200);
    EXPECT_EQ(doc->Bank()->SelectedPreset(0), 2);
    // Unloading.
    EXPECT_TRUE(doc->OffersUnload());
    doc->OnCommand(0, Ctl_Soundfont_base::kCmdUnload);
    EXPECT_EQ(doc->Bank(), nullptr);
    EXPECT_EQ(doc->GetPatchText(-1), "");
    EXPECT_FALSE(doc->OffersUnload());
    EXPECT_EQ(doc->PanelText(0), "NOT LOADED");
}

// Without an engine the panel's choices go to the bank at once; the
// oscillator's panel has no channel row.
TEST_F(SoundfontPlayer, PanelChoicesWithoutAnEngine) {
    const std::string path = WriteBank("panel.sf2", PlayerBank());
    std::unique_ptr<CContainer> root(test::NewContainer(s_types));
    CUG* osc = Add(root.get(), FindBuiltInType("Soundfont Oscillator"), "Osc");
    auto* doc = dynamic_cast<Ctl_Soundfont_base*>(osc);
    ASSERT_NE(doc, nullptr);
    doc->SetValueText(path);
    ASSERT_NE(doc->Bank(), nullptr);
    EXPECT_EQ(doc->PanelClick(95, 3), -1);
    EXPECT_EQ(doc->PanelClick(95, 27), 2);
    doc->OnCommand(0, Ctl_Soundfont_base::kCmdMenuFirst + 1);
    EXPECT_EQ(doc->Bank()->SelectedPreset(0), 1);
    EXPECT_EQ(doc->ChoicePreset(0), 1);
    EXPECT_EQ(PlugOf(doc, "Patch")->GetValueText(), "1");
    EXPECT_EQ(doc->PanelClick(45, 5), -1);  // channel 1 off
    EXPECT_FALSE(doc->Bank()->ChannelEnabled(0));
    EXPECT_EQ(doc->PanelText(0), "CH  1 [OFF]");
    // The same path again loads nothing; a bank of its own stays.
    soundfont_bank* before = doc->Bank();
    doc->LoadFile(path);
    EXPECT_EQ(doc->Bank(), before);
}

// A document that embeds the bank plays with no file on disk.
TEST_F(SoundfontPlayer, AnEmbeddedBankPlaysWithoutTheFile) {
    class Embedded : public EmbeddedFile {
    public:
        Embedded(std::string name, test::RiffBytes bytes) : m_name(std::move(name)), m_bytes(std::move(bytes)) {}
        const std::string& GetName() const override { return m_name; }
        std::span<const uint8_t> GetBytes() const override { return m_bytes; }
        std::string Extract(const std::string&, std::filesystem::file_time_type) override { return {}; }

    private:
        std::string m_name;
        test::RiffBytes m_bytes;
    };
    std::vector<std::unique_ptr<EmbeddedFile>> files;
    files.push_back(std::make_unique<Embedded>("embedded_only.sf2", PlayerBank()));
    GetModuleDatabase()->ExtractEmbeddedPlugins(files);
    const std::string path = "/nowhere/embedded_only.sf2";
    ASSERT_FALSE(std::filesystem::exists(path));
    platform::MessageRecorder messages;
    Build(path);
    ASSERT_NE(Doc()->Bank(), nullptr) << (messages.Texts().empty() ? "" : messages.Texts().back());
    Midi(10, 0x90, 60, 100);
    RunTo(500);
    EXPECT_NEAR(Heard("Left", 400), 1000 * kUnit, 1e-5);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// Records as older documents stored them, with a marker after the record
// that a reader taking too much or too little would not find.
std::vector<uint8_t> OldSoundfontRecord(const char* class_name, int version, int type_index, const std::string& text) {
    Archive ar;
    test::WriteNewClassTag(ar, class_name, 1);
    const std::string type_id = "BI" + std::to_string(type_index);
    test::WriteCugRecordStart(ar, version, type_index, type_id);
    ar.WriteCount(0);
    test::WriteCugRecordEnd(ar, version, "SF", type_index, false, Rect{0, 0, 20, 20});
    if (std::string(class_name) == "Ctl_SamplePlay2") {
        // An integer control, then the value text.
        ar.WriteInt32(1);
        ar.WriteInt32(0);
        for (int v : {1, 2, 3, 4}) ar.WriteInt32(v);
        if (version > 60) ar.WriteString("");
        ar.WriteString(text);
    }
    ar.WriteInt32(0x5A5A5A5A);
    return ar.TakeBytes();
}

TEST_F(SoundfontPlayer, OldRecordsFollowTheVersionGates) {
    {
        const std::vector<uint8_t> bytes = OldSoundfontRecord("Cosc_sf", 94729, 114, "");
        Archive reader(bytes, DocumentClasses());
        reader.SetFileVersion(94729);
        std::unique_ptr<Cosc_sf> osc(reader.ReadObject<Cosc_sf>());
        ASSERT_NE(osc, nullptr);
        EXPECT_EQ(osc->GetPatchText(0), "");
        EXPECT_EQ(reader.ReadInt32(), 0x5A5A5A5A);
    }
    for (int version : {61, 75}) {
        SCOPED_TRACE(version);
        const std::vector<uint8_t> bytes = OldSoundfontRecord("Ctl_SamplePlay2", version, 86, "/banks/old.sf2");
        Archive reader(bytes, DocumentClasses());
        reader.SetFileVersion(version);
        std::unique_ptr<Ctl_SamplePlay2> player(reader.ReadObject<Ctl_SamplePlay2>());
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->GetDatatype(), DT_TEXT);
        EXPECT_EQ(player->GetPatchText(0), "/banks/old.sf2");
        EXPECT_EQ(reader.ReadInt32(), 0x5A5A5A5A);
        EXPECT_EQ(reader.BytesLeft(), 0u);
    }
}

}  // namespace
}  // namespace kv
