#pragma once
// The document module of "VST Plugin": one VST 2 plug-in hosted inside a
// patch. It owns the plug-in (VST_Wrapper) and answers its requests
// (VST_HostApp), turns each plug-in parameter into a parameter of the
// module (then "Program Name" and "Program"), keeps the plug-in's programs
// and chunk in the document, makes its audio plugs match the plug-in's
// channels and gives its unit (ug_vst_plugin) the plug-in.
//
// Plug-ins are found among the document's embedded files, extracted into the
// folder of file type "dll"; SetPluginFile also takes an absolute path.
//
// GUI thread; the plug-in's time-info and MIDI requests come on the audio
// thread and go straight to the unit; Automate from any thread only marks.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document/containers/cug_with_patches.h"
#include "document/modules/hosted_plugin_module.h"
#include "modules/hosted/parameter_vst.h"
#include "modules/hosted/vst_wrapper.h"

namespace kv {

class ug_vst_plugin;

// Context-menu command of the module: open its panel.
inline constexpr int CMD_VST_PANEL_EDIT = 34922;
inline constexpr const char* kVstPanelTwiceText = "Can't open VST Panel twice";

struct VstMenuItem {
    int command;  // 0: a separator
    const char* text;
};

class Ctl_VST_Plugin : public CUG_with_patches, public VST_HostApp, public HostedPluginModule {
public:
    // "Ctl_VST_Plugin", schema 1.
    static const RuntimeClass s_class;
    static CDocOb* CreateForModuleType(Module_Info* type);

    explicit Ctl_VST_Plugin(Module_Info* type = nullptr);
    ~Ctl_VST_Plugin() override;
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }

    void Serialize(Archive& ar) override;
    void RestoreOpenViews(int) override {}
    // After the document was read: loads the plug-in the record names and
    // applies the stored state; then CreatePlugs. A plug-in file that is in
    // no plug-in folder is named in a message (MissingPluginText).
    void OnLoaded() override;
    // The message for a stored plug-in file that was not found: names the
    // file and the module.
    static std::string MissingPluginText(const std::string& file, const std::string& module);
    // CMD_VST_PANEL_EDIT opens the panel while loaded; the rest as CUG_with_patches.
    void OnCommand(int unused, int command) override;
    bool IdleUpdate() override { return m_wrapper.Idle(); }
    ug_base* CreateUnitGenerator() override;
    void ForgetUnitGenerator() override;
    GenericIterator<generic_parameter>* CreateParameterIterator() override;
    // Notifies each parameter that the engine marked changed.
    void Refresh() override;

    // The extra menu items, shown only while loaded (empty otherwise).
    std::vector<VstMenuItem> MenuItems() const;
    // The module's own view, built by the panel GUI: its properties, or
    // its panel (the plug-in's editor, or its parameter list without one),
    // unless the editor is open already.
    void BuildView(CVisualOb* target) override;
    // Whether a new panel may be built: false (after "Can't open VST Panel
    // twice") while the plug-in's editor is open.
    bool CanBuildPanel();

    // ---- the box on the structure (hasOwnerDrawn) ----

    // While loaded, the program box; otherwise "LOAD ERROR" at (0, 20) in
    // RGB(255, 40, 0). After a reload of a changed file, "CREATED h:mm" at
    // (2, 30). In the skin font "tty"; the canvas's font, colours and
    // modes are restored.
    void Draw(OwnerDrawnWindow& window, platform::Canvas& dc) override;
    // The program box's clicks, only while loaded.
    void OnLButtonDown(OwnerDrawnWindow& window, unsigned flags, int x, int y) override;

    // ---- programs (CUG_with_patches) ----
    void OnProgramsLoaded() override;
    bool KeepsProgramsAsChunk() override { return m_wrapper.IsLoaded() && m_wrapper.ProgramsAreChunks(); }
    void OpenPanel() override;
    void CopyProgram(int first, int last) override;
    void SaveFxNative(bool is_program, const std::string& path) override;
    void LoadFxNative(bool is_program, const std::string& path) override;
    int32_t GetFxId() override { return m_wrapper.GetUniqueId(); }
    int32_t GetFxVersion() override { return m_wrapper.GetVersion(); }
    void SetProgramName(const std::string& name) override;
    std::string GetProgramName() override { return m_wrapper.GetProgramName(); }
    int GetProgramCount() override { return m_wrapper.GetNumPrograms(); }
    int32_t GetChunk(const uint8_t*& data, bool is_program) override;
    int SetChunk(const uint8_t* data, int32_t size, bool is_program) override;
    void ActivateEditor(bool active) { active ? m_wrapper.EditorTop() : m_wrapper.EditorSleep(); }
    void SetProgram(int program);
    int GetProgram() { return m_wrapper.GetProgram(); }
    std::string GetProgramNameAt(int index) const { return m_wrapper.GetCachedProgramName(index); }

    // ---- the plug-in file ----
    // A file name among the found files ("<folder>/<name>.dll"), or an
    // absolute path: unloads, then loads it. "" leaves the module empty.
    void SetPluginFile(const std::string& text) override;
    // After insertion: the plugs, the title, and the two options the
    // plug-in needs.
    void ApplyCompatibilityFixes() override;
    // True when the plug-in's replacing call leaves its outputs untouched.
    bool TestProcessReplacing();
    // Loads the plug-in again when its file changed since it was loaded.
    void ReloadIfFileChanged();
    // Audio plugs to the plug-in's channel counts; "MIDI Out" hidden unless
    // the plug-in sends MIDI.
    void CreatePlugs();
    void RequestControllerMapRebuild();

    VST_Wrapper& Wrapper() { return m_wrapper; }
    bool IsLoaded() const { return m_wrapper.IsLoaded(); }
    const std::string& GetFileName() const { return m_file_name; }
    const std::string& GetFullPath() const { return m_full_path; }
    int32_t GetPluginId() const { return m_plugin_id; }
    const std::vector<parameter_vst*>& ParameterTable() const { return m_table; }
    int GetCreatedHour() const { return m_created_hour; }
    int GetCreatedMinute() const { return m_created_minute; }
    ug_vst_plugin* Unit() const;

    // ---- VST_HostApp ----
    void WantIdle() override { StartIdleUpdates(); }
    void StopIdle() override { StopIdleUpdates(); }
    bool ProcessEvents(vst2::VstEvents* events) override;
    vst2::VstTimeInfo* GetTimeInfo(int flags) override;
    int GetSampleRate() override;
    int GetBlockSize() override { return m_wrapper.LastBlockSize(); }
    int ChooseFile(const std::string& title, const std::string& extension, std::string& path) override;
    void Automate(int index, float value) override;
    bool NeedPrivateCopy() override;

private:
    bool LoadPlugin(const std::string& path);
    void DeleteParameterTable();
    // The stored state of a module whose plug-in is not loaded, written back as read.
    struct StoredState {
        bool chunk_flag = false;
        int32_t parameters = 0;
        int32_t programs = 1;
        int32_t current = 0;
        std::vector<uint8_t> chunk;
        std::vector<std::string> names;
        std::vector<float> values;
        std::vector<int32_t> assignments;
    };
    void WriteState(Archive& ar);
    void ReadState(Archive& ar, int version);
    void ApplyStoredState(int version);

    VST_Wrapper m_wrapper;
    std::string m_file_name;
    int32_t m_plugin_id = 0;
    std::string m_full_path;
    std::optional<std::filesystem::file_time_type> m_file_time;
    int m_created_minute = -1;
    int m_created_hour = -1;
    std::vector<parameter_vst*> m_table;  // owned; n + 2 entries, some null
    StoredState m_stored;
    int m_read_version = 0;
    bool m_pending_load = false;  // read, loaded at OnLoaded
};

// The document's file-update visitor (CKorvaneDocBase::SetFileUpdateVisitor):
// a hosted plug-in module reloads its plug-in when the file changed.
void vi_OnFileUpdate(CDocOb* object);

}  // namespace kv
