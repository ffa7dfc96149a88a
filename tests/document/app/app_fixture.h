#pragma once
// The application object the way the plug-in runs it: a patch document
// made through the document API and written as the ".dat" file beside a
// library path, read back by the application's start-up, and a fake effect
// that does what the VST effect does around the application (active and
// busy flags, suspend and resume, host blocks through the VST input and
// output units).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "document/app/korvane_app_base.h"
#include "document/containers/container.h"
#include "document/file/korvane_doc_base.h"
#include "document/modules/cug.h"
#include "document/modules/line2.h"
#include "document/modules/plug2.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"
#include "engine/core/uplug.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"
#include "engine/vst_io/ug_vst_in.h"
#include "engine/vst_io/ug_vst_out.h"
#include "platform/resource/own_library.h"
#include "tests/document/modules/module_fixture.h"
#include "tests/document/support/patch_document.h"
#include "tests/engine/support/relay.h"
#include "tests/engine/support/vst_io_slots.h"
#include "tests/tools/temp_files.h"

namespace kv::test {

// ---- units of the test module types ---------------------------------------------
// (besides the shared audio Relay, as a shared end: "T Relay")

// Passes every MIDI entry it reads on unchanged (same time, same word).
class MidiRelay : public ug_base {
public:
    enum { PN_MIDI_IN, PN_MIDI_OUT };
    MidiRelay() { UseOwnProcessBlock(); }
    static ug_base* CreateInstance() { return new (std::nothrow) MidiRelay(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(&m_reader, "MIDI In", DR_IN, DT_MIDI, "", "", 0, "");
        pins.emplace_back(&m_ring, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "");
    }
    void Open() override {
        SET_PROCESS(&MidiRelay::ProcessNothing);
        ug_base::Open();
    }
    void ProcessBlock(int sample_frames) override {
        bool wrote = false;
        while (!m_reader.IsEmpty()) {
            m_ring.Add(m_reader.Next());
            wrote = true;
        }
        if (wrote) GetPlug(PN_MIDI_OUT)->WakeReceivers();
        ug_base::ProcessBlock(sample_frames);
    }
    midi_input m_reader;
    UMidiBuffer m_ring;
};

// Asks for a GUI refresh of its module every block, and sends a message in
// the block after a test asked for one (audio thread).
class Messenger : public ug_base {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) Messenger(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "In", DR_IN, DT_AUDIO, "0", "", IOF_NO_POLY, "");
    }
    void Open() override {
        SET_PROCESS(&Messenger::ProcessTick);
        ug_base::Open();
    }
    void ProcessTick(int, int) {
        QueueGuiUpdate();
        if (s_send.exchange(false)) Message("last words");
    }
    static inline std::atomic<bool> s_send{false};
};

struct AppTypes {
    Module_Info* container = nullptr;  // the built-in "Container"
    Module_Info* vca = nullptr;        // the built-in "VCA"
    Module_Info* relay = nullptr;
    Module_Info* midi_relay = nullptr;
    Module_Info* messenger = nullptr;
};

// The database with the built-in and the test types; a suite's set-up
// (ReleaseModuleDatabase in its tear-down).
inline AppTypes AttachAppTypes(const std::string& folder) {
    AttachModuleDatabase(folder);
    AppTypes t;
    t.container = FindBuiltInType("Container");
    t.vca = FindBuiltInType("VCA");
    t.relay = AddUnitType("T Relay", MTF_STRUCTURE, &Relay::CreateShared);
    t.midi_relay = AddUnitType("T MIDI Relay", MTF_STRUCTURE, &MidiRelay::CreateInstance);
    t.messenger = AddUnitType("T Messenger", MTF_STRUCTURE, &Messenger::CreateInstance);
    return t;
}

// ---- the patch document ---------------------------------------------------------

// The patch of the application tests: the plug-in container "Synth",
// modules of the test types made as plain modules, written as the ".dat"
// file beside a library path.
class PatchBuilder : public PatchDocument {
public:
    explicit PatchBuilder(const AppTypes& types) : PatchDocument(types.container, "Synth"), m_types(types) {}

    CUG* Add(Module_Info* type, const std::string& name, CContainer* where = nullptr) {
        return Place(new CUG(type), name, where);
    }

    // Relays "Left" and "Right" fed by the host's two audio channels and
    // "Midi" by the host's MIDI, wired in in that order; what goes back to
    // the host is the test's to wire.
    struct HostRelays {
        CUG* left;
        CUG* right;
        CUG* midi;
    };
    HostRelays AddHostRelays() {
        const HostRelays relays{Add(m_types.relay, "Left"), Add(m_types.relay, "Right"),
                                Add(m_types.midi_relay, "Midi")};
        FromHost(relays.left, "In");
        FromHost(relays.right, "In");
        FromHost(relays.midi, "MIDI In");
        return relays;
    }

    // Writes the document as the ".dat" file beside the library path.
    void WriteBeside(const std::string& library_path) {
        ASSERT_TRUE(WriteBytes(platform::DataFilePathFor(library_path), Write()));
    }

private:
    const AppTypes& m_types;
};

// ---- the fake effect ----------------------------------------------------------

// What KvVst does around its application: construction order, the
// active/busy handshake, suspend and resume, and the host block through
// the VST input and output units.
class FakeEffect : public AppEffect, public VstIoSlots {
public:
    FakeEffect() {
        m_sent.reserve(4096);
        m_app.SetEffect(this);
    }
    ~FakeEffect() {
        Suspend();
        m_app.DeleteDocument();
    }

    bool Start(const std::string& library_path) {
        if (!m_app.InitInstance(library_path)) return false;
        if (!m_app.GetDocument()->GetRootContainer()) return false;
        m_app.WireVstIo();
        return true;
    }

    // ---- AppEffect ----
    int GetBlockSize() override { return m_block_size; }
    void Suspend() override {
        ++m_suspends;
        WaitIdle();
        m_app.StopEngine();
    }
    void Resume() override {
        ++m_resumes;
        WaitIdle();
        m_app.SetSampleRate(m_rate);
        m_replacing = true;
        CKorvaneDocVST* document = m_app.GetDocument();
        const bool running = document && m_app.StartEngine(document->GetRoot());
        m_active.store(running);
    }
    void ApplyPendingParameters() override { m_parameter_applies.fetch_add(1); }
    VstIoHost* GetVstIoHost() override { return this; }
    const vst2::VstTimeInfo* GetHostTimeInfo(int32_t) override { return nullptr; }

    // processReplacing: nothing while inactive (the host's buffers keep what
    // they held); the patch's MIDI for the host is kept in m_sent.
    void Block(const std::vector<const float*>& inputs, const std::vector<float*>& outputs, int frames,
               std::span<const HostMidiEvent> events = {}) {
        m_busy.store(true);
        if (m_active.load()) {
            HandToUnits(inputs, outputs, frames, events);
            m_app.GetEngineMaster()->Process(frames);
            if (m_out && m_out->CollectMidiForHost(frames) > 0) {
                for (const host_midi_message& m : m_out->HostMidi())
                    m_sent.push_back({m.m_delta_frames, m.m_data[0] | (m.m_data[1] << 8) | (m.m_data[2] << 16)});
            }
        }
        m_busy.store(false);
    }
    // A block with no host channels.
    void Block(int frames) { Block({}, {}, frames); }

    bool IsActive() const { return m_active.load(); }
    CKorvaneAppVST& App() { return m_app; }

    int m_block_size = 64;
    float m_rate = 48000.0f;
    int m_suspends = 0;
    int m_resumes = 0;
    std::atomic<int> m_parameter_applies{0};
    std::vector<HostMidiEvent> m_sent;

private:
    // Processing off, then wait for the audio call in progress.
    void WaitIdle() {
        m_active.store(false);
        while (m_busy.load()) std::this_thread::yield();
    }

    std::atomic<bool> m_active{false};
    std::atomic<bool> m_busy{false};
    CKorvaneAppVST m_app;
};

// The wires inside a container.
inline std::vector<CLine2*> WiresOf(const CContainer* container) {
    std::vector<CLine2*> wires;
    for (CDocOb* child : container->GetChildren())
        if (auto* wire = dynamic_cast<CLine2*>(child)) wires.push_back(wire);
    return wires;
}

// The child module of that name, searched through nested containers.
inline CUG* FindModule(const CContainer* container, const std::string& name) {
    for (CUG* module : container->GetChildModules()) {
        if (module->GetName() == name) return module;
        if (auto* sub = dynamic_cast<CContainer*>(module))
            if (CUG* found = FindModule(sub, name)) return found;
    }
    return nullptr;
}

}  // namespace kv::test
