#pragma once
// A small stand-in for the engine's classic module host, for tests of module
// libraries: loads a library with dlopen, binds instances through `main`,
// routes host requests the way the engine does (by the record's host
// pointer, or to the instance being bound while `main` runs), records every
// request and answers it from a few settable values. It speaks only the
// engine's copy of the interface declarations.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/module_host/classic_module_abi.h"

namespace kv::test {

// A dlopen'ed library (RTLD_NOW | RTLD_LOCAL), closed by the destructor.
class ModuleLibrary {
public:
    explicit ModuleLibrary(const std::string& path);
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    bool Loaded() const { return m_handle != nullptr; }
    const std::string& Error() const { return m_error; }
    void* Symbol(const char* name) const;
    module_main Main() const { return reinterpret_cast<module_main>(Symbol("main")); }

private:
    void* m_handle = nullptr;
    std::string m_error;
};

// Names of the symbols a shared object defines in its dynamic symbol table
// (nm -D --defined-only). Empty with `ok` false when nm cannot run.
std::vector<std::string> ExportedSymbols(const std::string& path, bool* ok);

struct HostCall {
    module_record* record;
    int32_t opcode;
    int32_t index;
    intptr_t value;
    void* pointer;
    float opt;
};

// One module instance and the answers its host requests get.
class TestModuleHost {
public:
    TestModuleHost() = default;
    ~TestModuleHost();
    TestModuleHost(const TestModuleHost&) = delete;
    TestModuleHost& operator=(const TestModuleHost&) = delete;

    // Calls `main` with the test callback. Returns the record whether or not
    // its magic is accepted; it is bound (host_ptr = this) only when accepted.
    module_record* Bind(module_main main);
    bool Bound() const { return m_bound; }
    module_record* Record() const { return m_record; }

    int32_t Dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr,
                     float opt = 0.0f);
    void Process(int32_t bufferOffset, int32_t sampleFrames);
    // Builds an event frame on the stack and sends MOD_ADD_EVENT.
    void AddEvent(uint32_t time, int32_t type, int32_t value1, intptr_t value2, intptr_t pointer);
    // MOD_CLOSE; the instance is gone afterwards. Returns the answer.
    int32_t Close();

    // Lists pins with MOD_GET_PIN_PROPERTIES until the module answers 0 or
    // kMaxModulePins pins are listed, the way the engine does.
    std::vector<pin_description> ListPins();

    // Answers.
    uint32_t m_sample_clock = 0;
    uint32_t m_block_start_clock = 0;
    int32_t m_pin_count = 0;
    int32_t m_input_count = 0;
    int32_t m_output_count = 0;
    std::map<int, float*> m_pin_buffers;
    std::set<int> m_connected_pins;

    // Every request made through this host, in order.
    std::vector<HostCall> m_calls;
    std::vector<int32_t> CalledOpcodes() const;

    static intptr_t Callback(module_record* record, int32_t opcode, int32_t index, intptr_t value,
                             void* pointer, float opt);

private:
    intptr_t OnHostCallback(const HostCall& call);

    module_record* m_record = nullptr;
    bool m_bound = false;
    bool m_closed = false;
};

// Measured from the rising zero crossings of a signal, with linear
// interpolation between samples; 0 with fewer than two crossings.
double MeasureFrequencyHz(const std::vector<float>& signal, double sample_rate, size_t skip = 0);
float PeakLevel(const std::vector<float>& signal, size_t skip = 0);

}  // namespace kv::test
