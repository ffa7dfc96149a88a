// Stored modules whose type id a damaged or hand-edited document changed:
// the container's IO module, or a module wired to it, stored with the id of
// another type or an unknown one. The plug-in loads each such patch and
// plays it through its effect record without crashing, whatever units the
// damaged ids leave unconnected or without buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/modules/cug.h"
#include "engine/registry/module_info_list.h"
#include "engine/registry/module_type_table.h"
#include "platform/messages/message_sink.h"
#include "tests/modules/support/every_module_patch.h"
#include "tests/plugin/in_process_effect.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv::damaged_types {
namespace {

using namespace vst2;

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 64;

intptr_t HostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// The type a module is stored with, as a damaged document changes it. The
// placeholder of an unknown id is a type whose id the database does not
// know.
struct StoredType : CDocOb {
    static Module_Info*& Of(CDocOb* object) { return object->*(&StoredType::m_type); }
};

class UnknownType : public Module_Info {
public:
    UnknownType() : Module_Info("Unknown", "", 0, 0, nullptr, nullptr, 0, "", -1) {}
    std::string GetId() const override { return "XX-unknown"; }
};

// Every built-in type id, and one no database knows.
std::vector<Module_Info*> EveryStoredType(UnknownType& unknown) {
    std::vector<Module_Info*> types;
    Module_Info_List* database = GetModuleDatabase();
    for (int32_t i = 0; database && i < database->BuiltInCount(); ++i) types.push_back(database->GetType(i));
    types.push_back(&unknown);
    return types;
}

class DamagedTypes : public ::testing::Test, protected test::InProcessEffect {
protected:
    static void SetUpTestSuite() { AttachModuleDatabase("/tmp/kv-damaged-types-test/"); }
    static void TearDownTestSuite() { ReleaseModuleDatabase(); }
    ~DamagedTypes() override { Close(); }

    // Loads the document as the plug-in does and plays it with host audio
    // and MIDI notes in: true when every sample played is finite or the
    // plug-in refuses the document.
    bool Play(const std::vector<uint8_t>& document, int blocks = 8) {
        const std::string path = m_dir.File("Damaged" + std::to_string(++m_count) + ".so");
        EXPECT_TRUE(test::WriteBytes(platform::DataFilePathFor(path), document));
        Close();
        m_effect = std::make_unique<KvVst>(&HostCallback, path);
        // A document the plug-in refuses is fine: it neither crashes nor plays.
        if (m_effect->constructionFailed()) return true;
        Close();
        Open(&HostCallback, path, kRate, kBlock);
        Resume();
        const int32_t outputs = m_record->numOutputs;
        test::Channels in(m_record->numInputs, kBlock, 0.25f);
        bool finite = true;
        for (int b = 0; b < blocks; ++b) {
            VstMidiEvent note{};
            note.type = kVstMidiType;
            note.byteSize = sizeof note;
            note.midiData[0] = static_cast<char>(b % 2 ? 0x80 : 0x90);
            note.midiData[1] = 60;
            note.midiData[2] = 100;
            VstEvents events{};
            events.numEvents = 1;
            events.events[0] = reinterpret_cast<VstEvent*>(&note);
            Dispatch(effProcessEvents, 0, 0, &events);
            test::Channels out(outputs, kBlock, 9.0f);
            m_record->processReplacing(m_record, in.Ptr(), out.Ptr(), kBlock);
            m_last.clear();
            for (const std::vector<float>& channel : out.data) {
                for (float s : channel) finite = finite && std::isfinite(s);
                m_last.push_back(channel.back());
            }
        }
        Suspend();
        Close();
        return finite;
    }

    platform::MessageRecorder m_messages;
    std::vector<float> m_last;  // the last sample of each output played
    test::TempDir m_dir{"kv-damaged-types-"};
    int m_count = 0;
};

// The patch of every module type, intact, loads and plays.
TEST_F(DamagedTypes, ThePatchOfEveryModulePlaysIntact) {
    std::vector<uint8_t> document;
    {
        test::PluginPatch patch("Every");
        const std::vector<CUG*> modules = test::AddEveryModule(patch);
        ASSERT_GT(modules.size(), 80u);
        document = patch.Write();
    }
    EXPECT_TRUE(Play(document));
    // Only the file units' default files, which the test folder lacks, are
    // reported.
    for (const std::string& text : m_messages.Texts())
        EXPECT_TRUE(text.find("Wavefile") != std::string::npos || text.find("korvan.mid") != std::string::npos ||
                    text.find("popcorn") != std::string::npos)
            << text;
}

// The container's IO module stored with each type id in turn, over a patch
// holding every unit type, each input fed by the host: the units whose
// inputs the damaged IO module leaves without buffers stay silent.
TEST_F(DamagedTypes, AnIoModuleStoredAsAnotherTypePlays) {
    UnknownType unknown;
    const std::vector<Module_Info*> stored_types = EveryStoredType(unknown);
    ASSERT_EQ(stored_types.size(), static_cast<size_t>(kBuiltInTypeCount) + 1);
    for (Module_Info* stored : stored_types) {
        SCOPED_TRACE("IO module stored as " + stored->GetId() + " (" + stored->GetName() + ")");
        std::vector<uint8_t> document;
        {
            test::PluginPatch patch("Every");
            const std::vector<CUG*> modules = test::AddEveryModule(patch);
            ASSERT_GT(modules.size(), 80u);
            StoredType::Of(patch.plugin->GetIoModule()) = stored;
            document = patch.Write();
        }
        EXPECT_TRUE(Play(document));
    }
}

// Modules wired to the IO module stored with each type id in turn: the ids
// that give them no unit leave the IO module's plugs unwired, and loading
// those plugs' values adds plugs to the IO module while its plugs are
// walked (one to eight of them, so that the list may outgrow its storage).
TEST_F(DamagedTypes, ModulesWiredToTheIoModuleStoredAsAnotherTypePlay) {
    UnknownType unknown;
    for (Module_Info* stored : EveryStoredType(unknown)) {
        SCOPED_TRACE("stored as " + stored->GetId() + " (" + stored->GetName() + ")");
        for (const int shapers : {1, 4, 8}) {
            std::vector<uint8_t> document;
            {
                test::PluginPatch patch("Wired");
                CUG* player = patch.Add("MIDI Player", "Player");
                patch.ToHost(player, "MIDI Out");
                StoredType::Of(player) = stored;
                for (int i = 0; i < shapers; ++i) {
                    CUG* shaper = patch.Add("WaveShaper", "Shaper " + std::to_string(i));
                    patch.ToHost(shaper, "Signal Out");
                    StoredType::Of(shaper) = stored;
                }
                document = patch.Write();
            }
            EXPECT_TRUE(Play(document, 2)) << shapers << " shapers";
        }
    }
}

// A container that holds a note source is built as an engine context of
// its own, so its IO unit is the one that hands out fixed values inside it.
// Modules of an unknown type wired to that IO module leave its audio inputs
// without live wires: each takes a fixed value, which adds a plug to the IO
// unit while the IO unit's own plugs are being walked. With one MIDI input
// and three audio inputs the list is full when the first value comes, so it
// moves part-way through the walk. The note source is an intact "Midi to
// CV" beside an unknown-type player, or the player itself stored with the
// "Midi to CV" id; 1 to 8 unit-less modules cover the list's growth steps.
TEST_F(DamagedTypes, UnitlessModulesWiredToANoteSourceContainersIoModulePlay) {
    UnknownType unknown;
    for (const bool player_is_the_note_source : {false, true}) {
        for (int shapers = 1; shapers <= 8; ++shapers) {
            std::vector<uint8_t> document;
            {
                test::PluginPatch patch("Wired");
                if (!player_is_the_note_source) patch.Add("Midi to CV", "Voices");
                CUG* player = patch.Add("MIDI Player", "Player");
                patch.ToHost(player, "MIDI Out");
                StoredType::Of(player) = player_is_the_note_source ? FindBuiltInType("Midi to CV") : &unknown;
                for (int i = 0; i < shapers; ++i) {
                    CUG* shaper = patch.Add("WaveShaper", "Shaper " + std::to_string(i));
                    patch.ToHost(shaper, "Signal Out");
                    StoredType::Of(shaper) = &unknown;
                }
                document = patch.Write();
            }
            EXPECT_TRUE(Play(document, 2)) << shapers << " unit-less modules, the player "
                                           << (player_is_the_note_source ? "is" : "is not") << " the note source";
        }
    }
}

// The types the engine makes inside a container for itself, stored in a
// document: the module plays no part, and the rest of the patch plays
// without a false refusal.
TEST_F(DamagedTypes, AStoredEngineOnlyTypeLeavesThePatchPlaying) {
    for (const char* type : {"VoiceMonitor", "Notesource"}) {
        SCOPED_TRACE(type);
        for (const bool wired : {false, true}) {
            std::vector<uint8_t> document;
            {
                test::PluginPatch patch("Inside");
                patch.AddAudioThrough(1);
                CUG* inside = patch.Add(type, "Inside");
                CUG* through = nullptr;
                for (CUG* module : patch.plugin->GetChildModules())
                    if (module->GetName() == "Through 1") through = module;
                ASSERT_NE(through, nullptr);
                if (wired)
                    for (CPlug2* plug : std::vector<CPlug2*>(inside->GetPlugs()))
                        if (plug->GetDirection() == DR_OUT && plug->GetDatatype() == DT_AUDIO)
                            EXPECT_NE(plug->ConnectTo(test::PlugOf(through, "In")),
                                      nullptr);
                document = patch.Write();
            }
            m_messages.Clear();
            ASSERT_TRUE(Play(document));
            EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{});
            ASSERT_FALSE(m_last.empty());
            EXPECT_EQ(m_last[0], 0.25f);
        }
    }
}

}  // namespace
}  // namespace kv::damaged_types
