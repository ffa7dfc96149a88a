#pragma once
// Panel controls in a real document: the built-in "Slider", "Container" and
// "Patch Select" types, a few test module types whose pins a control can be
// wired to, a document whose root is a container made the way the insert
// menu makes it, and an engine built from that document through the real
// master (the way sound start builds it) with a recorder unit that keeps
// every sample of its input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "document/containers/container.h"
#include "document/containers/control.h"
#include "document/containers/param_info.h"
#include "document/model/document_classes.h"
#include "document/modules/line2.h"
#include "document/modules/plug2.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"
#include "engine/graph/ug_container.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"
#include "modules/controls/ctl_slider.h"
#include "modules/controls/ug_slider.h"
#include "tests/document/modules/module_fixture.h"
#include "tests/document/support/test_document_context.h"
#include "tests/engine/support/test_engine_app.h"

namespace kv::test {

// Records its input by absolute clock time (NaN where nothing was
// recorded). Its input carries the range (100, 0, 5, -5) that a slider
// wired to it takes.
class RecorderUnit : public ug_base {
public:
    static constexpr uint32_t kLength = 1u << 16;
    static ug_base* CreateInstance() { return new (std::nothrow) RecorderUnit(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Level In", DR_IN, DT_AUDIO, "2.5", "100,0,5,-5", IOF_NO_POLY, "the level");
    }
    void Open() override {
        m_samples.assign(kLength, std::numeric_limits<float>::quiet_NaN());
        SET_PROCESS(&RecorderUnit::ProcessRecord);
        ug_base::Open();
    }
    void ProcessRecord(int offset, int n) {
        const float* in = GetPlug(0)->GetSamplePtr();
        for (int i = 0; i < n; ++i) {
            const uint32_t t = m_clock + static_cast<uint32_t>(i);
            if (t < kLength && in) m_samples[t] = in[offset + i];
        }
    }
    float At(uint32_t time) const { return time < m_samples.size() ? m_samples[time] : std::nanf(""); }

    std::vector<float> m_samples;
};

// The module types of the control tests.
struct ControlTypes {
    Module_Info* slider = nullptr;        // the built-in "Slider"
    Module_Info* container = nullptr;     // the built-in "Container"
    Module_Info* patch_select = nullptr;  // the built-in "Patch Select"
    // A control type without an "Ignore Program Change" pin.
    Module_Info* plain_control = nullptr;
    // Inputs to wire controls to: "Cutoff" (double, range 100,0,5,-5,
    // default "3.5", notes "the cutoff"), "Tuning" (double, flag 0x2,
    // default "1"), "MIDI In".
    Module_Info* target = nullptr;
    Module_Info* recorder = nullptr;  // RecorderUnit, with a unit
};

inline std::vector<InterfaceObject> PlainControlPins() {
    return {
        Pin("Value Out", DR_OUT, DT_AUDIO),
        Pin("MIDI Controller ID", DR_PARAMETER, DT_ENUM, "-1"),
    };
}

inline std::vector<InterfaceObject> TargetPins() {
    return {
        Pin("Cutoff", DR_IN, DT_AUDIO, "3.5", "100,0,5,-5", 0, "the cutoff"),
        Pin("Tuning", DR_IN, DT_AUDIO, "1", "", IOF_IGNORE_PROGRAM_CHANGE, "the tuning"),
        Pin("MIDI In", DR_IN, DT_MIDI),
    };
}

// For a suite's set-up (ReleaseModuleDatabase in its tear-down).
inline ControlTypes AttachControlTypes(const char* folder) {
    AttachModuleDatabase(folder);
    ControlTypes t;
    t.slider = FindBuiltInType("Slider");
    t.container = FindBuiltInType("Container");
    t.patch_select = FindBuiltInType("Patch Select");
    t.plain_control = AddTestType("T Plain Control", MTF_PANEL | MTF_STRUCTURE, PlainControlPins());
    t.target = AddTestType("T Target", MTF_STRUCTURE, TargetPins());
    t.recorder = AddUnitType("T Recorder", MTF_STRUCTURE, &RecorderUnit::CreateInstance);
    return t;
}

// Observes a control's parameter notifier.
inline void ObserveParameter(CControl* control, Notifiable* observer) {
    static_cast<generic_parameter*>(control)->AddNotifiable(observer);
}

// A document whose root is a container with its IO module.
struct ControlDocument {
    explicit ControlDocument(const ControlTypes& t)
        : root(static_cast<CContainer*>(CContainer::CreateForModuleType(t.container))), types(t) {
        root->SetDocument(&doc.document);
        doc.document.m_root = root.get();
    }
    Ctl_Slider* AddSlider() { return root->AddChild(static_cast<Ctl_Slider*>(types.slider->CreateDocObject())); }
    CUG* Add(Module_Info* type) { return root->AddChild(new CUG(type)); }
    // A slider whose "Ignore Program Change" is off: one value per program.
    Ctl_Slider* AddProgramSlider() {
        Ctl_Slider* slider = AddSlider();
        slider->FindPlugByName("Ignore Program Change")->SetDefaultValue("0");
        return slider;
    }

    TestDocumentWithApp doc;
    std::unique_ptr<CContainer> root;
    const ControlTypes& types;
};

// Reports of the host records: (index, value) in order.
struct FakeHost : HostAutomation {
    struct Report {
        int index;
        float value;
        bool operator==(const Report&) const = default;
    };
    void setParameterAutomated(int index, float value) override { reports.push_back({index, value}); }
    std::vector<Report> reports;
};

// The engine application: the master's host-parameter hook applies the
// records' pending host values, as the effect does.
class HostEngineApp : public TestEngineApp {
public:
    void ApplyHostParameters() override {
        TestEngineApp::ApplyHostParameters();
        ApplyPendingParameters(m_records);
    }
    std::span<param_info> m_records;
};

// A document that builds and runs its engine through the real master.
struct EngineControlDocument {
    explicit EngineControlDocument(const ControlTypes& t, float sample_rate = 48000.0f)
        : master(&engine_app),
          root(static_cast<CContainer*>(CContainer::CreateForModuleType(t.container))),
          types(t) {
        engine_app.m_sample_rate = sample_rate;
        master.CalcSubBlockSize(64);
        document.m_app = &app;
        app.m_document = &document;
        app.m_master = &master;
        root->SetDocument(&document);
        document.m_root = root.get();
    }
    // The document forgets its units before the engine graph goes, and the
    // graph goes before its master.
    ~EngineControlDocument() {
        if (root) root->ForgetUnitGenerator();
        delete unit;
        root.reset();
    }
    EngineControlDocument(const EngineControlDocument&) = delete;
    EngineControlDocument& operator=(const EngineControlDocument&) = delete;

    Ctl_Slider* AddSlider() { return root->AddChild(static_cast<Ctl_Slider*>(types.slider->CreateDocObject())); }
    CUG* Add(Module_Info* type) { return root->AddChild(new CUG(type)); }

    // Units, polyphony, execution order and voices; then the master opens
    // the graph and the engine runs.
    void Start() {
        unit = static_cast<ug_container*>(root->CreateUnitGenerator());
        ASSERT_NE(unit, nullptr);
        root->PrepareEngine();
        master.Start(unit);
        master.SetRunning(true);
    }
    // Host blocks of at most 64 samples until the clock reaches time.
    void RunTo(uint32_t time) {
        while (ClockBefore(master.SampleClock(), time))
            master.Process(static_cast<int>(std::min<uint32_t>(time - master.SampleClock(), 64)));
    }
    uint32_t Clock() const { return master.SampleClock(); }
    // What the editor's idle does: the refresh queue is drained.
    void Idle() { engine_app.Idle(); }

    HostEngineApp engine_app;
    KvAudioMaster master;
    TestDocument document;
    TestApplication app;
    std::unique_ptr<CContainer> root;
    ug_container* unit = nullptr;
    const ControlTypes& types;
};

}  // namespace kv::test
