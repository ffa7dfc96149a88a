#pragma once
// The plug-in the way a user makes it and a host loads it: a patch document
// built through the document API from built-in module types, written as the
// ".dat" file beside a renamed copy of kv_vst.so (or embedded into the copy),
// and the copy loaded through its exported entry by the host-side wrapper.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/containers/container.h"
#include "document/file/korvane_doc_base.h"
#include "document/modules/cug.h"
#include "document/modules/plug2.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"
#include "platform/resource/embed_resource.h"
#include "platform/resource/own_library.h"
#include "platform/vst2/vst2.h"
#include "platform/vst2/vst_plugin_host.h"
#include "tests/document/support/patch_document.h"
#include "tests/tools/process_runner.h"

namespace kv::test {

using Bytes = std::vector<uint8_t>;

inline Module_Info* BuiltIn(const std::string& name) {
    Module_Info* type = FindBuiltInType(name);
    EXPECT_NE(type, nullptr) << "no built-in type " << name;
    return type;
}

// A patch of built-in module types, each made as its type makes its module.
// The module database must be attached.
class PluginPatch : public PatchDocument {
public:
    explicit PluginPatch(const std::string& name = "Synth") : PatchDocument(BuiltIn("Container"), name) {}

    CUG* Add(const std::string& type, const std::string& name) {
        CDocOb* made = BuiltIn(type)->CreateDocObject();
        CUG* module = made ? dynamic_cast<CUG*>(made) : nullptr;
        if (!module) {
            delete made;
            module = new CUG(BuiltIn(type));
        }
        return Place(module, name);
    }

    // Audio channels in to out through a unit that passes them unchanged
    // (an adder of one input), and host MIDI back to the host.
    void AddAudioThrough(int channels) {
        for (int c = 0; c < channels; ++c) {
            CUG* through = Add("Float Adder", "Through " + std::to_string(c + 1));
            FromHost(through, "In");
            ToHost(through, "Out");
        }
    }
    void AddMidiThrough() {
        CUG* through = Add("MIDI Adder2", "MIDI Through");
        FromHost(through, "In");
        ToHost(through, "Out");
    }
};

// Two host channels and host MIDI straight through, and the slider "Level"
// out to the host on a third channel (host parameter 0 moves it): the patch
// the tests that hammer host blocks play. Made with the module database
// attached from `database_folder` for the while.
inline Bytes ThroughAndSliderPatch(const std::string& name, const std::string& database_folder) {
    AttachModuleDatabase(database_folder);
    Bytes document;
    {
        PluginPatch patch(name);
        patch.AddAudioThrough(2);
        patch.AddMidiThrough();
        CUG* slider = patch.Add("Slider", "Level");
        patch.ToHost(slider, "Signal Out");
        document = patch.Write();
    }
    ReleaseModuleDatabase();
    return document;
}

// Copies of the built plug-in in a folder of their own.
class PluginFolder {
public:
    // A copy named name.so with the document as name.dat beside it; the path.
    std::string Install(const std::string& name, const Bytes& document) {
        const std::string path = Copy(name);
        EXPECT_TRUE(WriteBytes(platform::DataFilePathFor(path), document));
        return path;
    }
    // A copy named name.so with the document in its patch section.
    std::string InstallEmbedded(const std::string& name, const Bytes& document) {
        const std::string path = Copy(name);
        const std::string doc_path = m_dir.File(name + ".kvdoc");
        EXPECT_TRUE(WriteBytes(doc_path, document));
        std::string error;
        EXPECT_TRUE(platform::EmbedPatchResource(doc_path, path, "", &error)) << error;
        std::filesystem::remove(doc_path);
        return path;
    }
    // A copy without any document.
    std::string Copy(const std::string& name) {
        const std::string path = m_dir.File(name + ".so");
        std::filesystem::copy_file(KV_VST_PLUGIN, path, std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    std::string File(const std::string& name) const { return m_dir.File(name); }
    const std::string& Path() const { return m_dir.Path(); }

private:
    TempDir m_dir;
};

// A host's planar buffers.
struct Channels {
    Channels(int count, int frames, float fill = 0.0f)
        : data(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(frames), fill)) {
        for (auto& c : data) pointers.push_back(c.data());
    }
    float** Ptr() { return pointers.empty() ? nullptr : pointers.data(); }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

// A loaded copy, opened and set up the way hosts do before the first resume.
inline void OpenPlugin(vst2::VstPluginHost& host, const std::string& path, float rate = 48000.0f,
                       int32_t block = 64) {
    ASSERT_TRUE(host.Load(path)) << host.Error();
    host.Open();
    host.SetSampleRate(rate);
    host.SetBlockSize(block);
}

// Calls a copy's entry with a host callback of the test's own; the library
// stays loaded until the object goes.
class RawEntry {
public:
    explicit RawEntry(const std::string& path) : m_lib(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (m_lib) m_entry = reinterpret_cast<vst2::VstPluginMainProc>(::dlsym(m_lib, "VSTPluginMain"));
    }
    ~RawEntry() {
        if (m_lib) ::dlclose(m_lib);
    }
    RawEntry(const RawEntry&) = delete;
    RawEntry& operator=(const RawEntry&) = delete;
    bool Loaded() const { return m_entry != nullptr; }
    vst2::AEffect* Call(vst2::audioMasterCallback host) { return m_entry ? m_entry(host) : nullptr; }

private:
    void* m_lib;
    vst2::VstPluginMainProc m_entry = nullptr;
};

}  // namespace kv::test
