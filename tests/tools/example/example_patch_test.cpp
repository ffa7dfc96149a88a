// The example patch that the README's demo plays: read from examples/ the
// way the plug-in reads the document beside it, built into an engine,
// played with MIDI at the plug-in container's input and measured at its
// two outputs. Also: examples/ holds exactly what kv_make_example writes,
// and the demo's MIDI file reads back as the song.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "document/file/korvane_doc_base.h"
#include "modules/midi_files/smf_reader.h"
#include "tests/document/containers/container_fixture.h"
#include "tests/tools/example/spectrum.h"
#include "tests/tools/process_runner.h"
#include "tools/kv_make_example/demo_song.h"
#include "tools/kv_make_example/example_skin.h"
#include "tools/kv_make_example/subtractive_synth.h"

namespace kv {
namespace {

using test::EngineDocument;
using test::PlugOf;
using test::ReadBytes;

constexpr double kRate = 48000.0;
const std::string kExamples = std::string(KV_SOURCE_DIR) + "/examples/";

// A shared unit that records its input from clock 0 into storage sized
// before the engine runs.
class Tape : public ug_base {
public:
    static constexpr uint32_t kLength = 1u << 17;
    static ug_base* CreateInstance() { return new (std::nothrow) Tape(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "In", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "");
    }
    void Open() override {
        m_samples.assign(kLength, 0.0f);
        SET_PROCESS(&Tape::ProcessRecord);
        ug_base::Open();
    }
    void ProcessRecord(int offset, int n) {
        const float* in = GetPlug(0)->GetSamplePtr();
        for (int i = 0; i < n; ++i) {
            const uint32_t t = m_clock + static_cast<uint32_t>(i);
            if (in && t < kLength) m_samples[t] = in[offset + i];
        }
    }
    std::span<const float> Span(uint32_t from, uint32_t to) const {
        return std::span<const float>(m_samples).subspan(from, to - from);
    }
    std::vector<float> m_samples;
};

class ExamplePatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        AttachModuleDatabase("/tmp/kv-example-patch-test/");
        s_script = test::AddUnitType("T MIDI Script", MTF_STRUCTURE, &test::MidiScript::CreateInstance);
        s_tape = test::AddUnitType("T Tape", MTF_STRUCTURE, &Tape::CreateInstance);
    }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }

    // The committed example as the plug-in finds it: the ".dat" beside a
    // library of the same name.
    static std::unique_ptr<CContainer> LoadCommittedRoot() {
        CKorvaneDocVST document(nullptr);
        EXPECT_TRUE(document.LoadPluginDocument(kExamples + "subtractive_synth.so"));
        EXPECT_EQ(document.GetPluginIdText(), tools::kSynthPluginId);
        EXPECT_TRUE(document.IsSynth());
        return std::unique_ptr<CContainer>(document.ReleaseRoot());
    }

    static CUG* Add(CContainer* container, Module_Info* type, const std::string& name) {
        CUG* module = container->AddChild(new CUG(type));
        module->SetName(name);
        return module;
    }

    static Module_Info* s_script;
    static Module_Info* s_tape;
};

Module_Info* ExamplePatch::s_script = nullptr;
Module_Info* ExamplePatch::s_tape = nullptr;

// MIDI in, two audio outputs: the plugs the plug-in wires to the host.
TEST_F(ExamplePatch, ThePluginContainerShowsOneMidiInputAndTwoAudioOutputs) {
    std::unique_ptr<CContainer> root = LoadCommittedRoot();
    ASSERT_NE(root, nullptr);
    CContainer* synth = test::SubContainer(root.get(), tools::kSynthContainerName);
    ASSERT_NE(synth, nullptr);
    std::vector<std::pair<int, int>> plugs;  // direction, datatype
    for (CPlug2* plug : synth->GetPlugs())
        if (plug->GetDirection() == DR_IN || plug->GetDirection() == DR_OUT)
            plugs.emplace_back(plug->GetDirection(), plug->GetDatatype());
    EXPECT_EQ(plugs, (std::vector<std::pair<int, int>>{{DR_IN, DT_MIDI}, {DR_OUT, DT_AUDIO}, {DR_OUT, DT_AUDIO}}));
    EXPECT_EQ(PlugOf(synth, "Polyphony")->GetValueText(), std::to_string(tools::kSynthPolyphony));
}

// The document carries the skin its knobs need: skin "default" with the
// "knob_med" film strip (100 frames of 32 x 32, each drawn) and the fonts of
// the titles and readouts.
TEST_F(ExamplePatch, TheDocumentStoresTheKnobsSkin) {
    CKorvaneDocVST document(nullptr);
    ASSERT_TRUE(document.LoadPluginDocument(kExamples + "subtractive_synth.so"));
    EXPECT_NE(document.GetHasSkins(), 0);
    const std::vector<stored_skin>& skins = document.GetStoredSkins();
    ASSERT_EQ(skins.size(), 1u);
    EXPECT_EQ(skins[0].m_name, "default");
    ASSERT_EQ(skins[0].m_pictures.size(), 1u);
    const stored_picture& knob = *skins[0].m_pictures[0];
    EXPECT_EQ(knob.m_name, "knob_med");
    EXPECT_EQ(knob.m_width, tools::kKnobSize);
    EXPECT_EQ(knob.m_height, tools::kKnobSize * tools::kKnobFrames);
    EXPECT_EQ(knob.m_frame_width, tools::kKnobSize);
    EXPECT_EQ(knob.m_frame_height, tools::kKnobSize);
    EXPECT_EQ(knob.m_last_frame, tools::kKnobFrames - 1);
    EXPECT_TRUE(knob.m_had_pixels);
    ASSERT_EQ(knob.m_pixels.size(), static_cast<size_t>(knob.m_width) * static_cast<size_t>(knob.m_height));
    // Every frame is drawn, its corners are transparent, and the pointer
    // turns: neighbouring frames differ.
    const size_t frame_words = static_cast<size_t>(tools::kKnobSize) * tools::kKnobSize;
    for (int f = 0; f < tools::kKnobFrames; ++f) {
        const auto first = knob.m_pixels.begin() + static_cast<std::ptrdiff_t>(f * frame_words);
        EXPECT_EQ(*first & 0xFF, 0xFFu) << f;  // the top-left corner: transparent
        EXPECT_TRUE(std::any_of(first, first + static_cast<std::ptrdiff_t>(frame_words),
                                [](uint32_t w) { return (w & 0xFF) == 0; }))
            << f;
        if (f > 0) {
            EXPECT_FALSE(std::equal(first, first + static_cast<std::ptrdiff_t>(frame_words),
                                    first - static_cast<std::ptrdiff_t>(frame_words)))
                << f;
        }
    }
    std::vector<std::string> categories;
    for (const stored_font_category& c : skins[0].m_font_categories) categories.push_back(c.m_category);
    EXPECT_EQ(categories, (std::vector<std::string>{"control_label", "control_edit"}));
}

// Two keys struck together sound on two voices with their own pitches;
// nothing sounds before the first note or once the release has ended; both
// outputs carry the same signal, within full scale.
TEST_F(ExamplePatch, TwoNotesAtOnceSoundAtTheirPitchesBetweenSilences) {
    EngineDocument e;
    {
        std::unique_ptr<CContainer> root = LoadCommittedRoot();
        ASSERT_NE(root, nullptr);
        CContainer* synth = test::SubContainer(root.get(), tools::kSynthContainerName);
        ASSERT_NE(synth, nullptr);
        CUG* script = Add(root.get(), s_script, "Script");
        CUG* left = Add(root.get(), s_tape, "Left");
        CUG* right = Add(root.get(), s_tape, "Right");
        ASSERT_NE(PlugOf(script, "MIDI Out")->ConnectTo(synth->GetPlug(0)), nullptr);
        ASSERT_NE(synth->GetPlug(1)->ConnectTo(PlugOf(left, "In")), nullptr);
        ASSERT_NE(synth->GetPlug(2)->ConnectTo(PlugOf(right, "In")), nullptr);
        e.SetRoot(std::move(root));
    }
    ASSERT_NE(e.Build(), nullptr);
    CContainer* synth = test::SubContainer(e.root.get(), tools::kSynthContainerName);
    auto* voices = dynamic_cast<ug_container*>(synth->GetUnit());
    auto* script = static_cast<test::MidiScript*>(test::Child(e.root.get(), "Script")->GetUnit());
    auto* left = static_cast<Tape*>(test::Child(e.root.get(), "Left")->GetUnit());
    auto* right = static_cast<Tape*>(test::Child(e.root.get(), "Right")->GetUnit());
    ASSERT_TRUE(voices && script && left && right);
    ASSERT_EQ(voices->VoiceCount(), tools::kSynthPolyphony);

    constexpr uint32_t kOn = 4800;      // 0.1 s
    constexpr uint32_t kOff = 33600;    // 0.7 s
    constexpr uint32_t kEnd = 72000;    // 1.5 s
    constexpr int kLow = 57;            // 220 Hz
    constexpr int kHigh = 64;           // 329.6 Hz
    script->Send(kOn, test::NoteOnWord(0, kLow, 100));
    script->Send(kOn, test::NoteOnWord(0, kHigh, 100));
    script->Send(kOff, test::NoteOffWord(0, kLow));
    script->Send(kOff, test::NoteOffWord(0, kHigh));
    e.Start();
    e.RunTo(kOn + 9600);
    int sounding = 0;
    for (int v = 0; v < voices->VoiceCount(); ++v) {
        const Voice* voice = voices->GetVoice(v);
        if (voice->IsSounding() && (voice->Key() == kLow || voice->Key() == kHigh)) ++sounding;
    }
    EXPECT_EQ(sounding, 2);
    e.RunTo(kEnd);

    EXPECT_EQ(test::Peak(left->Span(0, kOn)), 0.0f);
    // Held part, after the filter envelope's decay.
    const std::vector<double> peaks =
        test::StrongestPeaks(left->Span(kOn + 9600, kOn + 9600 + 16384), kRate, 60.0, 2000.0, 2);
    ASSERT_EQ(peaks.size(), 2u);
    std::vector<double> sorted = peaks;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NEAR(sorted[0], test::KeyHz(kLow), 1.5);
    EXPECT_NEAR(sorted[1], test::KeyHz(kHigh), 1.5);

    const float peak = test::Peak(left->Span(0, kEnd));
    EXPECT_GT(peak, 0.05f);
    EXPECT_LE(peak, 1.0f);
    // The release (4 V: about 0.16 s from full scale) is over 0.3 s later.
    EXPECT_LT(test::Peak(left->Span(kOff, kOff + 2400)), peak);
    EXPECT_GT(test::Peak(left->Span(kOff, kOff + 2400)), 0.0f);
    EXPECT_EQ(test::Peak(left->Span(kOff + 14400, kEnd)), 0.0f);
    EXPECT_TRUE(std::equal(left->m_samples.begin(), left->m_samples.begin() + kEnd, right->m_samples.begin()));
}

// examples/ holds exactly what the tool writes today, so the committed files
// never drift from the code that makes them.
TEST(ExampleFiles, AreWhatKvMakeExampleWrites) {
    test::TempDir dir;
    const test::ProcessResult run = test::RunProcess({KV_MAKE_EXAMPLE_PATH, dir.Path()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const char* name : {"subtractive_synth.dat", "demo.mid"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> made = ReadBytes(dir.File(name));
        ASSERT_FALSE(made.empty());
        EXPECT_TRUE(made == ReadBytes(kExamples + name))
            << "examples/" << name << " is stale: regenerate it with kv_make_example examples";
    }
}

TEST(ExampleFiles, TheToolRefusesAMissingFolder) {
    test::TempDir dir;
    const test::ProcessResult run = test::RunProcess({KV_MAKE_EXAMPLE_PATH, dir.File("no/such/folder")});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    EXPECT_EQ(test::RunProcess({KV_MAKE_EXAMPLE_PATH}).exit_code, 2);
}

// The demo's MIDI file, read by our reader and by midicsv: the notes of the
// song at their times, the first alone, chords of up to four keys, five
// seconds long.
TEST(ExampleFiles, TheDemoMidiFileHoldsTheSong) {
    SmfFile file;
    std::string error;
    ASSERT_TRUE(SmfReader::ReadFile(kExamples + "demo.mid", file, error)) << error;
    EXPECT_EQ(file.Format(), 0);
    EXPECT_DOUBLE_EQ(file.Seconds(file.End()), 5.0);

    struct Heard {
        uint64_t tick;
        int status, key;
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
    for (const SmfMessage& m : file.Messages()) heard.push_back({m.time.tick, m.status, m.data1});
    std::vector<Heard> expected;
    for (const tools::DemoNote& n : tools::DemoNotes()) {
        expected.push_back({n.tick, 0x90, n.key});
        expected.push_back({n.tick + n.length, 0x80, n.key});
    }
    std::stable_sort(expected.begin(), expected.end(), [](const Heard& a, const Heard& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.status < b.status;
    });
    EXPECT_EQ(heard, expected);

    int held = 0, most = 0;
    for (const SmfMessage& m : file.Messages()) {
        held += m.status == 0x90 ? 1 : -1;
        most = std::max(most, held);
    }
    EXPECT_EQ(most, 4);
    ASSERT_GE(file.Messages().size(), 2u);
    EXPECT_EQ(file.Messages()[1].status, 0x80);  // the first note ends before the next starts
    EXPECT_DOUBLE_EQ(file.Seconds(file.Messages()[0].time), 0.5);

    const test::ProcessResult csv = test::RunProcess({"midicsv", kExamples + "demo.mid"});
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    size_t note_ons = 0;
    for (size_t at = csv.out.find("Note_on_c"); at != std::string::npos; at = csv.out.find("Note_on_c", at + 1))
        ++note_ons;
    EXPECT_EQ(note_ons, tools::DemoNotes().size());
    EXPECT_NE(csv.out.find("Tempo, 500000"), std::string::npos);
}

}  // namespace
}  // namespace kv
