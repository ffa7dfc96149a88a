#pragma once
// Module types with small pin lists, registered in the module database for
// the tests of modules, plugs and wires, and a document with a root
// container to put modules in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/notifier.h"
#include "document/model/document_classes.h"
#include "document/modules/cug.h"
#include "document/modules/line2.h"
#include "document/modules/plug2.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"
#include "tests/document/support/module_plugs.h"
#include "tests/document/support/test_container.h"
#include "tests/document/support/test_document_context.h"

namespace kv::test {

inline InterfaceObject Pin(const std::string& name, int direction, int type, const std::string& default_text = "",
                           const std::string& choices = "", int flags = 0, const std::string& notes = "") {
    return InterfaceObject(nullptr, name, direction, type, default_text, choices, flags, notes);
}

// IOF_RENAMEABLE | IOF_AUTODUPLICATE | IOF_DYNAMIC: the spare pin of a
// container and its IO module.
inline constexpr int kSpareFlags = 0x4C;

// The pin lists of the test types.
inline std::vector<InterfaceObject> SourcePins() {
    return {
        Pin("Audio Out", DR_OUT, DT_AUDIO),
        Pin("Double Out", DR_OUT, DT_DOUBLE),
        Pin("List Out", DR_OUT, DT_ENUM),
        Pin("MIDI Out", DR_OUT, DT_MIDI),
        Pin("Value Out", DR_OUT, DT_DOUBLE, "7", "", IOF_VALUE_OUTPUT),
    };
}

inline std::vector<InterfaceObject> SinkPins() {
    return {
        Pin("Audio In", DR_IN, DT_AUDIO, "0"),
        Pin("Double In", DR_IN, DT_DOUBLE, "1.5", "", 0, "the double"),
        Pin("List In", DR_IN, DT_ENUM, "1", "a,b,c"),
        Pin("Other List In", DR_IN, DT_ENUM, "0", "x,y"),
        Pin("MIDI In", DR_IN, DT_MIDI),
        Pin("Text In", DR_IN, DT_TEXT, "hello"),
        Pin("File In", DR_IN, DT_TEXT, "a.wav", "wav", IOF_FILENAME),
        Pin("Hidden In", DR_IN, DT_AUDIO, "0", "", IOF_HIDE_UNCONNECTED),
        Pin("Setting", DR_PARAMETER, DT_DOUBLE, "3"),
    };
}

// An auto-duplicating, renameable input between two ordinary pins.
inline std::vector<InterfaceObject> AdderPins() {
    return {
        Pin("Level", DR_IN, DT_DOUBLE, "2"),
        Pin("Input", DR_IN, DT_AUDIO, "0", "", IOF_AUTODUPLICATE | IOF_RENAMEABLE),
        Pin("Out", DR_OUT, DT_AUDIO),
    };
}

inline std::vector<InterfaceObject> SparePins() { return {Pin("Spare", DR_CONTAINER_IO, DT_AUDIO, "0", "", kSpareFlags)}; }

struct TestTypes {
    Module_Info* source = nullptr;
    Module_Info* sink = nullptr;
    Module_Info* adder = nullptr;
    Module_Info* container = nullptr;
    Module_Info* io = nullptr;
};

// Registers a type with the given pins in the database; its unit is made
// by the creator (null: none).
inline Module_Info* AddTestType(const std::string& name, int32_t flags, std::vector<InterfaceObject> pins,
                                unit_creator create_unit = nullptr) {
    auto type = std::make_unique<Module_Info>(name, "Test", 0, 0, nullptr, create_unit, flags, "", 0);
    type->Pins() = std::move(pins);
    Module_Info* raw = type.get();
    GetModuleDatabase()->AddType(std::move(type));
    return raw;
}

// Registers a type whose pins its unit lists (the creator makes the unit).
inline Module_Info* AddUnitType(const std::string& name, int32_t flags, unit_creator create) {
    auto type = std::make_unique<Module_Info>(name, "Test", 0, 0, nullptr, create, flags, "", 0);
    type->FillPinList();
    Module_Info* raw = type.get();
    GetModuleDatabase()->AddType(std::move(type));
    return raw;
}

// The database with the built-in types and the test types, for a suite.
inline TestTypes AttachTestDatabase(const char* folder) {
    AttachModuleDatabase(folder);
    TestTypes types;
    types.source = AddTestType("T Source", MTF_PANEL | MTF_STRUCTURE, SourcePins());
    types.sink = AddTestType("T Sink", MTF_STRUCTURE, SinkPins());
    types.adder = AddTestType("T Adder", MTF_STRUCTURE, AdderPins());
    types.container = AddTestType("Container", 0x103, SparePins());
    types.io = AddTestType("T IO", 0x106, SparePins());
    return types;
}

struct Notice {
    int code;
    intptr_t data;
    friend bool operator==(const Notice&, const Notice&) = default;
};

struct NoticeRecorder : Notifiable {
    // A name notice's text lives only during the call: keep a copy of it.
    void OnNotify(Notifier*, int code, intptr_t data) override {
        seen.push_back({code, data});
        if (code == NC_NAME_CHANGED && data) names.push_back(*reinterpret_cast<const std::string*>(data));
    }
    int Count(int code) const {
        int n = 0;
        for (const Notice& notice : seen) n += notice.code == code;
        return n;
    }
    std::vector<Notice> seen;
    std::vector<std::string> names;
};

inline intptr_t Data(const void* p) { return reinterpret_cast<intptr_t>(p); }

// A document whose root is a test container; modules are added to it.
struct TestPatch {
    explicit TestPatch(const TestTypes& types)
        : root(types.container, types.io, &doc.document) {
        doc.document.m_root = nullptr;
    }
    template <class T>
    T* Add(T* module) {
        return root.AddChild(module);
    }
    CUG* Add(Module_Info* type) { return root.AddChild(new CUG(type)); }
    // A sub-container inside the root.
    TestContainer* AddContainer(const TestTypes& types) {
        return root.AddChild(new TestContainer(types.container, types.io));
    }

    TestDocumentWithApp doc;
    TestContainer root;
};

inline std::vector<std::string> PlugNames(const CUG* module) {
    std::vector<std::string> names;
    for (CPlug2* plug : module->GetPlugs()) names.push_back(plug->GetName());
    return names;
}

}  // namespace kv::test
