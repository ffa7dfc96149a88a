#pragma once
// One VST 2 plug-in library hosted inside a patch: loads it by path, opens
// it, keeps its program names, and is the only way the system sends
// dispatcher calls to it. The plug-in's requests of its host go to the
// owner (VST_HostApp) where the owner has something to say, and are
// answered here otherwise.
//
// Built on the host side of kv_host (vst2::VstPluginHost): the entry is
// "VSTPluginMain" or "main", the magic is checked before any call, no
// exception crosses the boundary and text buffers are zeroed and larger than
// the interface's limits. Its lock-free effect table, with the plug-in being
// loaded on this thread, is the list through which the one static host
// callback finds the wrapper a request belongs to.
//
// Threads: load, unload, program, parameter-text, editor and idle calls on
// the GUI thread; the plug-in's requests arrive on whatever thread it calls
// from and are answered without locks.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/vst2/vst2.h"
#include "platform/vst2/vst_plugin_host.h"

namespace kv {

// What a hosted plug-in asks of the module that owns it.
class VST_HostApp {
public:
    virtual ~VST_HostApp() = default;
    virtual void WantIdle() = 0;
    virtual void StopIdle() = 0;
    // MIDI the plug-in sends; true when it was taken (on the audio thread
    // during the plug-in's processing), false to leave it to the wrapper's
    // queue, read at the next block.
    virtual bool ProcessEvents(vst2::VstEvents* events) = 0;
    virtual vst2::VstTimeInfo* GetTimeInfo(int flags) = 0;
    virtual int GetSampleRate() = 0;
    virtual int GetBlockSize() = 0;
    virtual int ChooseFile(const std::string& title, const std::string& extension, std::string& path) = 0;
    virtual void Automate(int index, float value) = 0;
    virtual bool NeedPrivateCopy() = 0;
};

// A plug-in editor's rectangle as left, top, right, bottom.
struct VstEditorRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

class VST_Wrapper : private vst2::VstHostRequests {
public:
    // The owner is never null and outlives the wrapper.
    explicit VST_Wrapper(VST_HostApp* owner);
    ~VST_Wrapper() override;
    VST_Wrapper(const VST_Wrapper&) = delete;
    VST_Wrapper& operator=(const VST_Wrapper&) = delete;

    // 0 on success, 1 on failure (after exactly one message box: "Can't load
    // VST Plugin(<loader text>). (<path>).", "Can't open VST Plugin. (Plugin
    // Entrypoint call failed). (<path>)." or "Can't open VST Plugin. (not a
    // vst plugin). (<path>)."). An open editor and a loaded plug-in are
    // closed first. With the owner's NeedPrivateCopy the library is copied
    // to a name of its own beside it and that copy is loaded (and removed at
    // unload); m_path keeps the given path.
    int Load(const std::string& path);
    // Closes an open editor (telling the owner), then the plug-in and its
    // library; m_path is kept.
    void Unload();

    bool IsLoaded() const { return m_host.IsLoaded(); }
    const std::string& GetPath() const { return m_path; }
    // The private copy being loaded; "" without one.
    const std::string& GetLoadedCopy() const { return m_copy_path; }
    vst2::AEffect* Effect() const { return m_host.Effect(); }

    int32_t GetFlags() const { return m_host.Flags(); }
    bool CanReplacing() const { return (GetFlags() & vst2::effFlagsCanReplacing) && Effect() && Effect()->processReplacing; }
    bool HasEditor() const { return (GetFlags() & vst2::effFlagsHasEditor) != 0; }
    bool ProgramsAreChunks() const { return (GetFlags() & vst2::effFlagsProgramChunks) != 0; }
    int32_t GetNumInputs() const { return m_host.NumInputs(); }
    int32_t GetNumOutputs() const { return m_host.NumOutputs(); }
    int32_t GetNumPrograms() const { return m_host.NumPrograms(); }
    int32_t GetUniqueId() const { return m_host.UniqueId(); }
    int32_t GetVersion() const { return m_host.Version(); }
    // numParams, except for two outside plug-ins known to report it wrongly.
    int32_t GetNumParameters();

    void SetSampleRate(float rate);
    // Also the size answered to audioMasterGetBlockSize from then on.
    void SetBlockSize(int32_t frames);
    int32_t LastBlockSize() const { return m_block_size; }
    void Suspend();
    void Resume();
    void SetProgram(int32_t program);
    int32_t GetProgram();
    std::string GetProgramName();
    // The cached name of the current program is replaced too; the text sent
    // is cut to 50 characters (and to the interface's buffer).
    void SetProgramName(const std::string& name);
    // "" for an index outside the cached list.
    std::string GetCachedProgramName(int32_t index) const;
    int32_t CachedProgramCount() const { return static_cast<int32_t>(m_program_names.size()); }
    // The plug-in's name; its file name without folder and extension when
    // it gives none.
    std::string GetEffectName();
    // Ends at the first byte 0 or above 127, at most 20 characters.
    std::string GetParameterName(int32_t index);
    std::string GetParameterDisplay(int32_t index);
    std::string GetParameterLabel(int32_t index);
    bool CanBeAutomated(int32_t index);
    float GetParameter(int32_t index);
    void SetParameter(int32_t index, float value);
    // Copies of the plug-in's chunk; empty when it gives none.
    std::vector<uint8_t> GetChunk(bool is_program);
    // An empty chunk is not passed on.
    void SetChunk(std::span<const uint8_t> data, bool is_program);
    int32_t GetVstVersion();
    bool CanDo(const std::string& text);

    void OpenEditor(void* parent);
    void CloseEditor();
    bool IsEditorOpen() const { return m_editor_open; }
    VstEditorRect GetEditorRect();
    void EditorTop();
    void EditorSleep();
    // Editor idle while it is open; plug-in idle while it asked for it.
    bool Idle();
    bool WantsIdle() const { return m_wants_idle; }

    // MIDI the plug-in sent outside the owner's taking (from another
    // thread, or while no unit ran), appended to out (reserved by the
    // caller: no allocation while it has room).
    void TakeQueuedMidi(std::vector<vst2::VstMidiEvent>& out) { m_host.TakeMidiOutput(out); }

    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return m_host.Dispatch(opcode, index, value, ptr, opt);
    }

private:
    bool AnswerRequest(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt,
                       intptr_t& answer) override;
    void OpenAndCacheProgramNames();
    void RemoveCopy();

    VST_HostApp* m_owner;
    vst2::VstPluginHost m_host;
    std::string m_path;
    std::string m_copy_path;
    std::vector<std::string> m_program_names;
    int32_t m_block_size = 96;
    bool m_wants_idle = false;
    bool m_editor_open = false;
};

}  // namespace kv
