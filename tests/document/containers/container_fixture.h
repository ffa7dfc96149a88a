#pragma once
// Containers made the way the document makes them (the built-in "Container"
// type, which brings its IO module), module types with running units for
// engine builds, a document with its application and engine master, and
// the archive round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "document/containers/container.h"
#include "document/model/document_classes.h"
#include "document/modules/line2.h"
#include "document/modules/plug2.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/uplug.h"
#include "engine/graph/ug_container.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"
#include "tests/document/modules/module_fixture.h"
#include "tests/document/support/test_document_context.h"
#include "tests/engine/support/test_engine_app.h"
#include "tests/engine/voices/notes_fixture.h"

namespace kv::test {

using Bytes = std::vector<std::uint8_t>;

struct ContainerTypes {
    Module_Info* container = nullptr;  // the built-in "Container"
    Module_Info* io = nullptr;         // the built-in "IO Mod"
    Module_Info* source = nullptr;     // pins of the module tests, no unit
    Module_Info* sink = nullptr;
    Module_Info* midi_script = nullptr;  // MidiScript: writes MIDI at set times
    Module_Info* probe = nullptr;        // SharedSink: records its input
    Module_Info* oscillator = nullptr;   // the built-in units
    Module_Info* midi_to_cv = nullptr;
    Module_Info* vca = nullptr;
};

// The database with the built-in and the test types; for a suite's set-up
// (ReleaseModuleDatabase in its tear-down).
inline ContainerTypes AttachContainerTypes(const char* folder) {
    AttachModuleDatabase(folder);
    ContainerTypes t;
    t.container = FindBuiltInType("Container");
    t.io = FindBuiltInType("IO Mod");
    t.source = AddTestType("T Source", MTF_PANEL | MTF_STRUCTURE, SourcePins());
    t.sink = AddTestType("T Sink", MTF_STRUCTURE, SinkPins());
    t.midi_script = AddUnitType("T MIDI Script", MTF_STRUCTURE, &MidiScript::CreateInstance);
    t.probe = AddUnitType("T Probe", MTF_STRUCTURE, &SharedSink::CreateInstance);
    t.oscillator = FindBuiltInType("Oscillator");
    t.midi_to_cv = FindBuiltInType("Midi to CV");
    t.vca = FindBuiltInType("VCA");
    return t;
}

// Adds a module of `type` named `name` to `container`: the type's own
// document object, or a plain module for a type whose objects are none.
inline CUG* AddModuleOfType(CContainer* container, Module_Info* type, const std::string& name) {
    CDocOb* made = type->CreateDocObject();
    CUG* module = made ? dynamic_cast<CUG*>(made) : nullptr;
    if (!module) {
        delete made;
        module = new CUG(type);
    }
    container->AddChild(module);
    module->SetName(name);
    return module;
}

// A container as the insert menu makes it: with its IO module.
inline CContainer* NewContainer(const ContainerTypes& t) {
    return static_cast<CContainer*>(CContainer::CreateForModuleType(t.container));
}

inline Bytes Store(Serializable* object) {
    Archive writer;
    writer.WriteObject(object);
    return writer.TakeBytes();
}

// Reads a root container back as the document reader does: the whole
// stream, then the after-load step.
inline std::unique_ptr<CContainer> LoadRoot(const Bytes& bytes, DocumentContext* document = nullptr,
                                            int version = kCurrentFileVersion) {
    Archive reader(bytes, DocumentClasses());
    reader.SetFileVersion(version);
    std::unique_ptr<CContainer> root(reader.ReadObject<CContainer>());
    EXPECT_EQ(reader.BytesLeft(), 0u);
    if (root) {
        root->SetDocument(document);
        root->OnLoaded();
    }
    return root;
}

// The sub-container of a container by name; fails the test when none.
inline CContainer* SubContainer(const CContainer* parent, const std::string& name) {
    for (CUG* module : parent->GetChildModules())
        if (auto* sub = dynamic_cast<CContainer*>(module); sub && sub->GetName() == name) return sub;
    ADD_FAILURE() << "no container " << name;
    return nullptr;
}

// The child module of that name; fails the test when none.
inline CUG* Child(const CContainer* parent, const std::string& name) {
    for (CUG* module : parent->GetChildModules())
        if (module->GetName() == name) return module;
    ADD_FAILURE() << "no module " << name;
    return nullptr;
}

// A document whose root container builds and runs an engine through the
// real master, the way sound start does.
struct EngineDocument {
    EngineDocument() : master(&engine_app) {
        master.CalcSubBlockSize(96);
        document.m_app = &app;
        app.m_document = &document;
        app.m_master = &master;
    }
    // The document forgets its units before the engine graph goes, and the
    // graph goes before its master.
    ~EngineDocument() {
        Teardown();
        root.reset();
    }
    EngineDocument(const EngineDocument&) = delete;
    EngineDocument& operator=(const EngineDocument&) = delete;

    void SetRoot(std::unique_ptr<CContainer> container) {
        root = std::move(container);
        root->SetDocument(&document);
    }
    // Stores the root and reads it back in its place.
    void Reload() {
        const Bytes bytes = Store(root.get());
        root.reset();
        root = LoadRoot(bytes, &document);
    }
    // Units, then polyphony, execution order and voices.
    ug_container* Build() {
        unit = static_cast<ug_container*>(root->CreateUnitGenerator());
        if (unit) root->PrepareEngine();
        return unit;
    }
    void Start() {
        master.Start(unit);
        master.SetRunning(true);
    }
    // Runs in host blocks of at most 64 samples until the clock reaches time.
    void RunTo(uint32_t time) {
        while (ClockBefore(master.SampleClock(), time))
            master.Process(static_cast<int>(std::min<uint32_t>(time - master.SampleClock(), 64)));
    }
    void Teardown() {
        if (root) root->ForgetUnitGenerator();
        delete unit;
        unit = nullptr;
    }

    TestEngineApp engine_app;
    KvAudioMaster master;
    TestDocument document;
    TestApplication app;
    std::unique_ptr<CContainer> root;
    ug_container* unit = nullptr;
};

// The units whose output plugs feed the input.
inline std::vector<ug_base*> SourcesOf(const UPlug* input) {
    std::vector<ug_base*> sources;
    for (const plug_connection* c : input->m_connections)
        if (c->m_target == input) sources.push_back(c->m_source->m_owner);
    return sources;
}

inline bool HoldsUnit(const Voice* voice, const ug_base* unit) {
    for (const ug_base* u : voice->Units())
        if (u == unit) return true;
    return false;
}

// Rising zero crossings per second over [from, to) of a recording.
inline double MeasuredFrequency(const Recording& r, uint32_t from, uint32_t to, double sample_rate) {
    int crossings = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    for (uint32_t t = from + 1; t < to; ++t) {
        if (r.At(t - 1) < 0.0f && r.At(t) >= 0.0f) {
            if (crossings == 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * sample_rate / static_cast<double>(last - first);
}

inline float PeakOf(const Recording& r, uint32_t from, uint32_t to) {
    float peak = 0.0f;
    for (uint32_t t = from; t < to; ++t) peak = std::max(peak, std::fabs(r.At(t)));
    return peak;
}

}  // namespace kv::test
