#pragma once
// What the host tests share: the paths of the module libraries, a classic
// module unit that binds itself so the test root can own it, small source
// and recorder units, the journal library's record of what the engine sent,
// and a temporary folder.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/uplug.h"
#include "engine/module_host/module_info_plugin.h"
#include "engine/module_host/ug_plugin.h"
#include "tests/engine/support/test_root.h"
#include "tests/plugins/host/journal_module.h"

namespace kv::test {

namespace fs = std::filesystem;

// A classic module unit bound through its type when it is made (loading the
// type's library when needed), as the type's CreateUnit would make it. Its
// module instance is closed when the unit goes, so no instance outlives a test.
class BoundPlugin : public ug_plugin {
public:
    explicit BoundPlugin(Module_Info_Plugin* type) {
        if (type->IsLoaded() || type->LoadModuleFile()) m_bound = type->BindInstance(this);
        m_flags = type->GetUnitFlags();
    }
    ~BoundPlugin() override {
        if (HasModule()) Close();
    }
    bool m_bound = false;
};

// Streams `before` until the clock reaches switch_at, then `after`.
class StepSource : public TestUnit {
public:
    explicit StepSource(float before, float after = 0.0f, uint32_t switch_at = 0xFFFFFFFFu)
        : m_before(before), m_after(after), m_switch_at(switch_at) {}
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "", "", 0, "");
    }
    void Open() override {
        m_out = GetPlug(0)->GetSamplePtr();
        SET_PROCESS(&StepSource::ProcessStep);
        ug_base::Open();
        GetPlug(0)->TransmitState(m_clock, ST_RUN);
    }
    void ProcessStep(int offset, int n) {
        for (int i = 0; i < n; ++i)
            m_out[offset + i] = ClockBefore(m_clock + static_cast<uint32_t>(i), m_switch_at) ? m_before : m_after;
    }

    float m_before, m_after;
    uint32_t m_switch_at;
    float* m_out = nullptr;
};

// Keeps every sample its audio input receives.
class Recorder : public TestUnit {
public:
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "In", DR_IN, DT_AUDIO, "0", "", 0, "");
    }
    void Open() override {
        SET_PROCESS(&Recorder::ProcessRecord);
        ug_base::Open();
    }
    void ProcessRecord(int offset, int n) {
        const float* in = GetPlug(0)->GetSamplePtr();
        for (int i = 0; i < n; ++i) m_samples.push_back(in ? in[offset + i] : 0.0f);
    }
    std::vector<float> m_samples;
};

// A text output whose text the test sets.
class TextSource : public TestUnit {
public:
    explicit TextSource(std::string text) : m_text(std::move(text)) {}
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(&m_text, "Text", DR_OUT, DT_TEXT, "", "", 0, "");
    }
    std::string m_text;
};

// A MIDI output whose ring the test writes.
class MidiSource : public TestUnit {
public:
    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(&m_ring, "MIDI Out", DR_OUT, DT_MIDI, "", "", 0, "");
    }
    void Send(uint32_t time, int32_t message) {
        m_ring.Add(time, message);
        GetPlug(0)->WakeReceivers();
    }
    UMidiBuffer m_ring;
};

// The test's own handle on the journal library: the same mapping the engine
// loads, so its journal is the one the modules write.
class JournalLibrary {
public:
    JournalLibrary() : m_handle(dlopen(KVTEST_JOURNAL_PATH, RTLD_NOW | RTLD_LOCAL)) {
        using accessor = kvtest_journal::Journal* (*)();
        if (m_handle)
            if (auto get = reinterpret_cast<accessor>(dlsym(m_handle, "kvtest_get_journal"))) m_journal = get();
        if (m_journal) Reset();
    }
    ~JournalLibrary() {
        if (m_journal) Reset();
        if (m_handle) dlclose(m_handle);
    }
    JournalLibrary(const JournalLibrary&) = delete;
    JournalLibrary& operator=(const JournalLibrary&) = delete;

    bool Ok() const { return m_journal != nullptr; }
    kvtest_journal::Config& Config() { return m_journal->config; }
    void Reset() {
        m_journal->config = kvtest_journal::Config{};
        m_journal->count = 0;
        m_journal->overflow = false;
    }
    bool Overflowed() const { return m_journal->overflow; }
    // Instances made and not closed (the library frees them on unload).
    int32_t LiveInstances() const { return m_journal->live_instances; }
    std::vector<kvtest_journal::Entry> All() const {
        return std::vector<kvtest_journal::Entry>(m_journal->entries, m_journal->entries + m_journal->count);
    }
    // Every entry of the latest instance with this record address (an
    // instance may reuse a closed one's memory), from its `main` on.
    std::vector<kvtest_journal::Entry> Of(const void* record) const {
        std::vector<kvtest_journal::Entry> found;
        for (size_t i = 0; i < m_journal->count; ++i) {
            const kvtest_journal::Entry& e = m_journal->entries[i];
            if (e.record != record) continue;
            if (e.kind == kvtest_journal::ENTRY_MAIN) found.clear();
            found.push_back(e);
        }
        return found;
    }

private:
    void* m_handle;
    kvtest_journal::Journal* m_journal = nullptr;
};

inline kvtest_journal::PinVariables& VariablesOf(const ug_plugin* unit) {
    return *static_cast<kvtest_journal::PinVariables*>(unit->m_module_record->object);
}

class TempFolder {
public:
    TempFolder() {
        static int next = 0;
        m_path = fs::temp_directory_path() / ("kv_plugin_host_" + std::to_string(::getpid()) + "_" + std::to_string(next++));
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    // The folder with a final '/'.
    std::string Path() const { return m_path.string() + "/"; }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string path = Path() + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Copy(const std::string& from, const std::string& name) const {
        const std::string path = Path() + name;
        fs::copy_file(from, path, fs::copy_options::overwrite_existing);
        return path;
    }

private:
    fs::path m_path;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first bytes of a Windows DLL ("MZ", then a DOS stub).
inline std::string WindowsDllBytes() {
    static const char bytes[] = "MZ\x90\0\x03\0\0\0This program cannot be run in DOS mode.";
    return std::string(bytes, sizeof bytes - 1);
}

}  // namespace kv::test
