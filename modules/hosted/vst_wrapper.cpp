/*
 * Loads one plug-in library, forwards calls to it through m_host and answers its requests with the
 * help of m_owner. Load drops the previous plug-in, loads the library or a private copy of it,
 * then opens the effect and caches its program names; Unload undoes this in reverse. Two flags,
 * m_editor_open and m_wants_idle, decide what Idle sends and when the owner's idle calls may stop.
 */
#include "modules/hosted/vst_wrapper.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/messages/message_sink.h"

namespace kv {

using namespace vst2;

namespace {

std::atomic<uint32_t> g_copy_counter{0};

// Text cut at its first byte 0 or above 127, then to at most `limit` characters.
std::string CutAtHighByte(const std::string& text, size_t limit) {
    // As signed char, bytes 128 to 255 are negative, so one test stops at them and at 0.
    size_t n = 0;
    while (n < text.size() && static_cast<signed char>(text[n]) > 0) ++n;
    return text.substr(0, std::min(n, limit));
}

// "a/b/fx.so" -> "fx".
std::string FileStem(const std::string& path) {
    std::string name = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// A name of its own beside the library: "<path without extension>.<pid>-<n>.tmp".
std::string PrivateCopyName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.rfind('.');
    // A dot counts only behind the last slash: "/p.1/fx" is kept whole. "/v/fx.so" with process id
    // 41 and counter 0 gives "/v/fx.41-0.tmp".
    const std::string base = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    return base + "." + std::to_string(::getpid()) + "-" + std::to_string(g_copy_counter.fetch_add(1)) + ".tmp";
}

}  // namespace

VST_Wrapper::VST_Wrapper(VST_HostApp* owner) : m_owner(owner) { m_host.SetRequestHandler(this); }

// Unloads while the request handler is still set, so requests the plug-in makes as it closes are
// answered.
VST_Wrapper::~VST_Wrapper() {
    Unload();
    m_host.SetRequestHandler(nullptr);
}

// Returns 0 on success and 1 after reporting a failure, which leaves the path and the cached names
// empty.
int VST_Wrapper::Load(const std::string& path) {
    Unload();
    m_path.clear();
    m_program_names.clear();
    std::string chosen = path;
    if (m_owner->NeedPrivateCopy()) {
        // A second dlopen of one path answers the first handle: each load
        // gets a file of its own, and a loaded name is never written over.
        chosen = PrivateCopyName(path);
        std::error_code ec;
        std::filesystem::copy_file(path, chosen, std::filesystem::copy_options::overwrite_existing, ec);
        // Recorded only once the copy is made, so RemoveCopy deletes no file this wrapper did not
        // create.
        if (!ec) m_copy_path = chosen;
    }
    // Reset before the library is loaded, so that an idle request made during loading is kept.
    m_wants_idle = false;
    if (!m_host.Load(chosen)) {
        char text[1024];
        switch (m_host.FailedStep()) {
            case VstLoadStep::Library:
                std::snprintf(text, sizeof text, "Can't load VST Plugin(%s). (%s).", m_host.LoaderError().c_str(), chosen.c_str());
                break;
            case VstLoadStep::Entry:
                std::snprintf(text, sizeof text, "Can't open VST Plugin. (Plugin Entrypoint call failed). (%s).", chosen.c_str());
                break;
            default:
                std::snprintf(text, sizeof text, "Can't open VST Plugin. (not a vst plugin). (%s).", chosen.c_str());
                break;
        }
        RemoveCopy();
        platform::MessageBox(text, "Korvane", platform::MsgButtons::Ok);
        return 1;
    }
    // The original path, not the copy's: GetEffectName may derive the name from it.
    m_path = path;
    OpenAndCacheProgramNames();
    return 0;
}

// The editor closes while the effect still exists, and the copy is removed after the host has
// closed the library. With nothing loaded this just resets the flags and removes a leftover copy.
void VST_Wrapper::Unload() {
    if (m_host.IsLoaded()) {
        if (m_editor_open) CloseEditor();
        m_owner->StopIdle();
        m_host.Close();
    }
    m_editor_open = false;
    m_wants_idle = false;
    RemoveCopy();
}

void VST_Wrapper::RemoveCopy() {
    if (m_copy_path.empty()) return;
    std::error_code ec;
    // The error code overload does not throw, which matters because the destructor gets here too.
    std::filesystem::remove(m_copy_path, ec);
    m_copy_path.clear();
}

void VST_Wrapper::OpenAndCacheProgramNames() {
    m_host.Open();
    const int32_t count = m_host.NumPrograms();
    const int32_t current = m_host.GetProgram();
    const int32_t version = m_host.GetVstVersion();
    m_program_names.assign(static_cast<size_t>(count), std::string());
    for (int32_t i = 0; i < count; ++i) {
        std::string name;
        // Version 1 plug-ins, and those that refuse the indexed query, are switched through their
        // programs to read the names, so the current program is set again after the loop.
        if (version <= 1 || !m_host.GetProgramNameIndexed(i, name)) {
            m_host.Dispatch(effSetProgram, 0, i);
            name = m_host.GetProgramName();
        }
        m_program_names[static_cast<size_t>(i)] = std::move(name);
    }
    // A current program of 130 among 128 becomes 127, a negative one 0. With no programs the clamp
    // range would be invalid, hence the test.
    if (count > 0) m_host.Dispatch(effSetProgram, 0, std::clamp(current, 0, count - 1));
}

int32_t VST_Wrapper::GetNumParameters() {
    if (!IsLoaded()) return 0;
    // Two effects, matched by exact name, get a fixed count instead of the one they report. The
    // name can come from the file name, so renaming a library can change the result.
    const std::string name = GetEffectName();
    if (name == "GakStoar Delta") return 1000;
    if (name == "SampleTank") return 0;
    return m_host.NumParams();
}

void VST_Wrapper::SetSampleRate(float rate) { m_host.SetSampleRate(rate); }

void VST_Wrapper::SetBlockSize(int32_t frames) {
    // A size below 1 is ignored and the previous one stays in force.
    if (frames < 1) return;
    m_block_size = frames;
    m_host.SetBlockSize(frames);
}

void VST_Wrapper::Suspend() { m_host.Suspend(); }
void VST_Wrapper::Resume() { m_host.Resume(); }

void VST_Wrapper::SetProgram(int32_t program) {
    if (program < 0 || program >= GetNumPrograms()) return;
    m_host.Dispatch(effSetProgram, 0, program);
}

int32_t VST_Wrapper::GetProgram() { return static_cast<int32_t>(m_host.Dispatch(effGetProgram)); }

std::string VST_Wrapper::GetProgramName() { return IsLoaded() ? m_host.GetProgramName() : std::string(); }

// Updates the cached name along with the plug-in's, so GetCachedProgramName agrees. A current
// program outside the cache is still renamed in the plug-in. At most 50 characters are copied, and
// the zeros behind them end the text.
void VST_Wrapper::SetProgramName(const std::string& name) {
    if (!IsLoaded()) return;
    const std::string cut = name.substr(0, 50);
    const int32_t current = GetProgram();
    if (current >= 0 && current < CachedProgramCount()) m_program_names[static_cast<size_t>(current)] = cut;
    // The plug-in's buffer is its own: a full-size copy, zero-filled.
    char buffer[VstPluginHost::kTextBuffer] = {};
    std::memcpy(buffer, cut.data(), cut.size());
    m_host.Dispatch(effSetProgramName, 0, 0, buffer);
}

std::string VST_Wrapper::GetCachedProgramName(int32_t index) const {
    return index >= 0 && index < CachedProgramCount() ? m_program_names[static_cast<size_t>(index)] : std::string();
}

std::string VST_Wrapper::GetEffectName() {
    if (!IsLoaded()) return {};
    std::string name;
    // Version 1 plug-ins are not asked for a name; they, and those that return an empty one, go by
    // the file name.
    if (m_host.GetVstVersion() > 1) name = m_host.GetEffectName().substr(0, 99);
    if (name.empty()) name = FileStem(m_path);
    return name;
}

std::string VST_Wrapper::GetParameterName(int32_t index) { return CutAtHighByte(m_host.GetParamName(index), 20); }
std::string VST_Wrapper::GetParameterDisplay(int32_t index) { return m_host.GetParamDisplay(index).substr(0, 39); }
std::string VST_Wrapper::GetParameterLabel(int32_t index) { return m_host.GetParamLabel(index).substr(0, 39); }
bool VST_Wrapper::CanBeAutomated(int32_t index) { return m_host.Dispatch(effCanBeAutomated, index) != 0; }
float VST_Wrapper::GetParameter(int32_t index) { return m_host.GetParameter(index); }
void VST_Wrapper::SetParameter(int32_t index, float value) { m_host.SetParameter(index, value); }

std::vector<uint8_t> VST_Wrapper::GetChunk(bool is_program) { return m_host.GetChunk(is_program); }

void VST_Wrapper::SetChunk(std::span<const uint8_t> data, bool is_program) {
    if (data.empty()) return;
    m_host.SetChunk(data, is_program);
}

int32_t VST_Wrapper::GetVstVersion() { return IsLoaded() ? m_host.GetVstVersion() : 0; }

bool VST_Wrapper::CanDo(const std::string& text) {
    if (!IsLoaded()) return false;
    if (text == "sendVstMidiEvent" && m_host.UniqueId() == 0x524E4257) return true;  // 'RNBW'
    // Only 1 means yes; in VST 2, 0 stands for "don't know" and -1 for no.
    return m_host.CanDo(text.substr(0, 50)) == 1;
}

void VST_Wrapper::OpenEditor(void* parent) {
    if (!IsLoaded()) return;
    m_host.Dispatch(effEditOpen, 0, 0, parent);
    m_owner->WantIdle();
    m_editor_open = true;
}

// The flag falls first, so Idle sends no editor idle during the close. Idle calls go on if the
// plug-in asked for them itself.
void VST_Wrapper::CloseEditor() {
    m_editor_open = false;
    if (!m_wants_idle) m_owner->StopIdle();
    m_host.Dispatch(effEditClose);
}

VstEditorRect VST_Wrapper::GetEditorRect() {
    ERect* rect = nullptr;
    m_host.Dispatch(effEditGetRect, 0, 0, &rect);
    // A plug-in that supplies no rectangle gets 20 by 20.
    if (!rect) return {0, 0, 20, 20};
    return {rect->left, rect->top, rect->right, rect->bottom};
}

void VST_Wrapper::EditorTop() { m_host.Dispatch(effEditTop); }
void VST_Wrapper::EditorSleep() { m_host.Dispatch(effEditSleep); }

// Serves the open editor and the plug-in's own idle wish separately. The wish lasts while effIdle
// answers 1; another answer, or an unloaded plug-in, ends it.
bool VST_Wrapper::Idle() {
    if (m_editor_open) m_host.Dispatch(effEditIdle);
    if (m_wants_idle && (!IsLoaded() || m_host.Dispatch(effIdle) != 1)) m_wants_idle = false;
    return true;
}

// The return value tells whether the request was handled here; the reply itself goes into answer,
// which is 0 unless a case sets it.
bool VST_Wrapper::AnswerRequest(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt,
                                intptr_t& answer) {
    answer = 0;
    switch (opcode) {
        case audioMasterAutomate: m_owner->Automate(index, opt); return true;
        case audioMasterVersion: answer = 2; return true;
        case audioMasterIdle: m_owner->WantIdle(); return true;
        case audioMasterWantMidi: answer = 1; return true;
        case audioMasterGetTime:
            // The plug-in receives the owner's pointer itself, so the time record must outlive
            // this call.
            answer = reinterpret_cast<intptr_t>(m_owner->GetTimeInfo(static_cast<int>(value)));
            return true;
        case audioMasterProcessEvents:
            // Not taken by the owner: the host side queues it for the next block.
            return m_owner->ProcessEvents(static_cast<VstEvents*>(ptr));
        case audioMasterGetParameterQuantization: answer = 1; return true;
        // Unlike audioMasterIdle, this also sets the flag that makes Idle send effIdle.
        case audioMasterNeedIdle:
            m_wants_idle = true;
            m_owner->WantIdle();
            return true;
        case audioMasterGetSampleRate: answer = m_owner->GetSampleRate(); return true;
        case audioMasterGetBlockSize: answer = m_owner->GetBlockSize(); return true;
        case audioMasterGetVendorString:
            // The lengths here and in the product string include the terminating zero: 8 letters
            // plus 1.
            if (ptr) std::memcpy(ptr, "Vistamor", 9);
            return true;
        case audioMasterGetProductString:
            if (ptr) std::memcpy(ptr, "Korvane", 8);
            return true;
        case audioMasterGetVendorVersion: answer = 1; return true;
        case audioMasterGetLanguage: answer = 1; return true;
        default: return false;
    }
}

}  // namespace kv
