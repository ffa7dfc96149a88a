/*
 * Loads a module library, plays the host towards one module and measures the signals it makes.
 * Bind runs the module's main and keeps the record it returns; Dispatch and Process then call the
 * module through that record until Close gives it up. Requests from the module arrive in the
 * static Callback, which finds the instance, logs the call and answers from values the instance
 * holds. The instance being bound is kept in one variable shared by all hosts, so only one Bind
 * may run at a time.
 */
#include "tests/plugins/classic_test_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kv::test {

namespace {
// The instance whose `main` is running: requests made before its record is
// bound come here, as the engine routes them to the unit being bound.
TestModuleHost* g_binding = nullptr;
}  // namespace

// RTLD_NOW resolves every function at load, so a missing one is reported here and not at its first
// call.
ModuleLibrary::ModuleLibrary(const std::string& path) {
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* error = dlerror();
        m_error = error ? error : "unknown dlopen error";
    }
}

ModuleLibrary::~ModuleLibrary() {
    if (m_handle)
        dlclose(m_handle);
}

void* ModuleLibrary::Symbol(const char* name) const {
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

// An empty list can mean no exports or a failed run, and ok tells them apart.
std::vector<std::string> ExportedSymbols(const std::string& path, bool* ok) {
    std::vector<std::string> names;
    *ok = false;
    const std::string command = "nm -D --defined-only '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        // "<address> <type> <name>"
        char address[64], type[8], name[900];
        // Each width is one less than its buffer, leaving room for the terminating zero. Lines
        // without all three parts are passed over.
        if (std::sscanf(line, "%63s %7s %899s", address, type, name) == 3)
            names.push_back(name);
    }
    *ok = pclose(pipe) == 0;
    return names;
}

TestModuleHost::~TestModuleHost() {
    if (g_binding == this)
        g_binding = nullptr;
}

// A record that is null or has a wrong magic is still returned, but stays unbound and gets no
// host_ptr.
module_record* TestModuleHost::Bind(module_main main) {
    g_binding = this;
    m_record = main(&TestModuleHost::Callback);
    g_binding = nullptr;
    if (m_record && IsModuleMagic(m_record->magic)) {
        m_record->host_ptr = this;
        m_bound = true;
    }
    return m_record;
}

// Needs a record, so it may be called only after Bind returned one and before Close.
int32_t TestModuleHost::Dispatch(int32_t opcode, int32_t index, int32_t value, void* pointer, float opt) {
    return m_record->dispatcher(m_record, opcode, index, value, pointer, opt);
}

void TestModuleHost::Process(int32_t bufferOffset, int32_t sampleFrames) {
    m_record->process(m_record, bufferOffset, sampleFrames);
}

void TestModuleHost::AddEvent(uint32_t time, int32_t type, int32_t value1, intptr_t value2,
                              intptr_t pointer) {
    // The frame lives on the stack, so its address is good only during this call.
    module_event_frame frame{time, type, value1, value2, reinterpret_cast<void*>(pointer), nullptr};
    Dispatch(MOD_ADD_EVENT, 0, 0, &frame);
}

int32_t TestModuleHost::Close() {
    const int32_t answer = Dispatch(MOD_CLOSE);
    m_closed = true;
    // A module may free its record while closing, so the pointer is dropped and not read again.
    m_record = nullptr;
    return answer;
}

// Asks for index 0, 1, 2 and so on until the module answers 0: an answer of 0 at index 3 gives
// three pins.
std::vector<pin_description> TestModuleHost::ListPins() {
    std::vector<pin_description> pins;
    for (int index = 0; index < kMaxModulePins; ++index) {
        pin_description description;
        // Fields the module leaves alone then read as zero.
        std::memset(&description, 0, sizeof description);
        if (Dispatch(MOD_GET_PIN_PROPERTIES, index, 0, &description) == 0)
            break;
        pins.push_back(description);
    }
    return pins;
}

std::vector<int32_t> TestModuleHost::CalledOpcodes() const {
    std::vector<int32_t> opcodes;
    for (const HostCall& call : m_calls)
        opcodes.push_back(call.opcode);
    return opcodes;
}

intptr_t TestModuleHost::Callback(module_record* record, int32_t opcode, int32_t index, intptr_t value,
                                  void* pointer, float opt) {
    TestModuleHost* host = nullptr;
    // During main the record may be null or have no host_ptr yet; g_binding covers both cases.
    if (record && record->host_ptr)
        host = static_cast<TestModuleHost*>(record->host_ptr);
    else
        host = g_binding;
    if (!host)
        return 0;
    const HostCall call{record, opcode, index, value, pointer, opt};
    // Logged before it is answered, so requests that get 0 are listed too.
    host->m_calls.push_back(call);
    return host->OnHostCallback(call);
}

intptr_t TestModuleHost::OnHostCallback(const HostCall& call) {
    switch (call.opcode) {
    case HOST_IS_PIN_CONNECTED:
        return m_connected_pins.count(call.index) ? 1 : 0;
    case HOST_GET_SAMPLE_CLOCK:
        return static_cast<intptr_t>(m_sample_clock);
    case HOST_GET_INPUT_COUNT:
        return m_input_count;
    case HOST_GET_OUTPUT_COUNT:
        return m_output_count;
    case HOST_GET_PIN_BUFFER: {
        auto it = m_pin_buffers.find(call.index);
        // A pin without a buffer gets 0, a null address.
        return it == m_pin_buffers.end() ? 0 : reinterpret_cast<intptr_t>(it->second);
    }
    case HOST_GET_BLOCK_START_CLOCK:
        return static_cast<intptr_t>(m_block_start_clock);
    case HOST_SLEEP:
        return 1;
    case HOST_GET_PIN_COUNT:
        return m_pin_count;
    default:
        // Pin status, text and MIDI requests are only recorded; unknown ones answer 0.
        return 0;
    }
}

// Counts upward zero crossings after skip; fewer than two give 0.
double MeasureFrequencyHz(const std::vector<float>& signal, double sample_rate, size_t skip) {
    double first = -1.0, last = -1.0;
    long crossings = 0;
    for (size_t i = skip + 1; i < signal.size(); ++i) {
        const double a = signal[i - 1], b = signal[i];
        if (a < 0.0 && b >= 0.0) {
            // Places the crossing between two samples along a straight line: a = -0.25 and b =
            // 0.75 give 0.25 of a sample after i - 1.
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (crossings == 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0.0;
    // Crossings enclose one period fewer than their count: at 100, 200 and 300 with a rate of
    // 48000, 2 * 48000 / 200 = 480 Hz.
    return static_cast<double>(crossings - 1) * sample_rate / (last - first);
}

// Gives 0 when skip reaches past the end.
float PeakLevel(const std::vector<float>& signal, size_t skip) {
    float peak = 0.0f;
    for (size_t i = skip; i < signal.size(); ++i)
        peak = std::max(peak, std::fabs(signal[i]));
    return peak;
}

}  // namespace kv::test
