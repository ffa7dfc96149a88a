/*
 * Document side of a module that hosts a VST plug-in. It owns the plug-in wrapper and the
 * parameter table, and lends both to the engine unit by pointer. Loading a document takes two
 * steps: Serialize reads the file name and state into m_stored, and OnLoaded later loads the
 * plug-in through SetPluginFile and applies that state. While no plug-in is loaded, the stored
 * state is kept and written back. Changes made by the plug-in are flagged in Automate and reported
 * in Refresh. Several methods step through the plug-in's programs to read or write them, and
 * select the current one again afterwards.
 */
#include "modules/hosted/ctl_vst_plugin.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <system_error>

#include "base/conversions.h"
#include "document/archive/archive.h"
#include "document/file/korvane_doc_base.h"
#include "document/model/document_seam.h"
#include "document/modules/plug2.h"
#include "document/programs/atomic_file.h"
#include "engine/core/interface_object.h"
#include "engine/core/kv_audio_master.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"
#include "modules/hosted/fx_native.h"
#include "modules/hosted/ug_vst_plugin.h"
#include "platform/files/file_bytes.h"
#include "platform/canvas/canvas.h"
#include "platform/canvas/font.h"
#include "platform/messages/message_sink.h"

namespace kv {

namespace {

// Both kinds of slash count, whatever the platform, so "sub\Synth.dll" gives "Synth.dll". Text
// without a separator comes back whole, and text that ends in one gives "".
std::string AfterLastSeparator(const std::string& text) {
    const size_t at = text.find_last_of("/\\");
    return at == std::string::npos ? text : text.substr(at + 1);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    // The cast to uint8_t matters: tolower is undefined for the negative values a plain char can
    // hold.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); });
}

std::optional<std::filesystem::file_time_type> WriteTimeOf(const std::string& path) {
    std::error_code ec;
    // The error_code form does not throw, so a missing or unreadable file simply has no time.
    auto t = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return t;
}

// 256 MiB, the size limit LoadFxNative passes on when it reads a bank or program file.
constexpr size_t kMaxFxFileBytes = size_t(1) << 28;

}  // namespace

std::string Ctl_VST_Plugin::MissingPluginText(const std::string& file, const std::string& module) {
    return "Can't find VST Plugin file '" + file + "' for module '" + module +
           "': the module stays silent until the file is in the plug-in folder.";
}

namespace {

// The first found file whose name (after its last separator) is `name`,
// ASCII case ignored; "" when none.
std::string FindFoundFile(const std::string& name) {
    if (const Module_Info_List* db = GetModuleDatabase())
        for (const std::string& entry : db->GetFoundFiles())
            if (EqualNoCase(AfterLastSeparator(entry), name)) return entry;
    return {};
}

}  // namespace

const RuntimeClass Ctl_VST_Plugin::s_class{"Ctl_VST_Plugin", 1, false, &CreateSerializable<Ctl_VST_Plugin>,
                                           &CUG_with_patches::s_class};

CDocOb* Ctl_VST_Plugin::CreateForModuleType(Module_Info* type) { return new (std::nothrow) Ctl_VST_Plugin(type); }

// The wrapper receives this module as its host, whose VST_HostApp methods further down answer the
// plug-in.
Ctl_VST_Plugin::Ctl_VST_Plugin(Module_Info* type) : CUG_with_patches(type), m_wrapper(this) {}

Ctl_VST_Plugin::~Ctl_VST_Plugin() {
    // The same order as in SetPluginFile: idle calls end before the plug-in goes, and the
    // parameters go last.
    StopIdle();
    m_wrapper.Unload();
    DeleteParameterTable();
}

void Ctl_VST_Plugin::DeleteParameterTable() {
    // The table owns its entries. Empty slots are null, which delete accepts.
    for (parameter_vst* p : m_table) delete p;
    m_table.clear();
}

// Null when there is no unit yet or the unit is of another type; callers have to check.
ug_vst_plugin* Ctl_VST_Plugin::Unit() const { return dynamic_cast<ug_vst_plugin*>(m_unit); }

ug_base* Ctl_VST_Plugin::CreateUnitGenerator() {
    ug_base* unit = CUG_with_patches::CreateUnitGenerator();
    if (auto* vst = dynamic_cast<ug_vst_plugin*>(unit)) {
        // The unit gets addresses, not copies, so the module has to outlive the unit's use of
        // them. The table object stays in place when a reload refills it.
        vst->SetWrapper(&m_wrapper);
        vst->SetParameterTable(&m_table);
    }
    return unit;
}

void Ctl_VST_Plugin::ForgetUnitGenerator() { CUG_with_patches::ForgetUnitGenerator(); }

GenericIterator<generic_parameter>* Ctl_VST_Plugin::CreateParameterIterator() {
    return new DualIterator(new it_parameter_vst(m_table), CUG_with_patches::CreateParameterIterator());
}

void Ctl_VST_Plugin::Refresh() {
    CUG_with_patches::Refresh();
    // Each flagged parameter is reported once per refresh, however many times Automate marked it
    // in between.
    for (parameter_vst* p : m_table)
        if (p && p->TakeChangedByEngine()) p->NotifyValueChanged();
}

// ---- plug-in file ---------------------------------------------------------------

bool Ctl_VST_Plugin::LoadPlugin(const std::string& path) {
    // The time is taken before the load, so a file replaced while it loads still looks changed to
    // ReloadIfFileChanged. If it cannot be read, the earlier time stays.
    if (auto t = WriteTimeOf(path)) m_file_time = t;
    // On failure m_plugin_id keeps the value read from the document, so Serialize writes it back.
    if (m_wrapper.Load(path) != 0) return false;
    m_plugin_id = m_wrapper.GetUniqueId();
    DeleteParameterTable();
    const int n = m_wrapper.GetNumParameters();
    // Slot i belongs to parameter i, and two slots follow for the program name and the program
    // number. With 3 parameters, slots 0 to 2 are theirs, 3 is the name and 4 the number.
    m_table.assign(size_t(n) + 2, nullptr);
    for (int i = 0; i < n; ++i) {
        const std::string name = m_wrapper.GetParameterName(i);
        // A parameter without a usable name leaves its slot null rather than closing the gap, so
        // that an index from the plug-in or a document still finds its entry. An unnamed parameter
        // 32 gets an entry, an unnamed 33 does not; users of the table check for null.
        if (name != "invalid index" && (!name.empty() || i <= 32)) m_table[size_t(i)] = new parameter_vst(this, i);
    }
    m_table[size_t(n)] = new parameter_vst_xtra(this, parameter_vst_xtra::kProgramName);
    m_table[size_t(n) + 1] = new parameter_vst_xtra(this, parameter_vst_xtra::kProgram);
    return true;
}

void Ctl_VST_Plugin::SetPluginFile(const std::string& text) {
    Module_Info_List* db = GetModuleDatabase();
    const bool found = db && std::find(db->GetFoundFiles().begin(), db->GetFoundFiles().end(), text) !=
                                 db->GetFoundFiles().end();
    // A found entry may itself begin with '/', so the list is asked first; just an unlisted text
    // with a leading '/' is taken as a full path.
    if (!found && !text.empty() && text.front() == '/') {
        m_full_path = text;
    } else {
        // A found file: its path relative to the "dll" folder (a found entry
        // of a file directly there starts with a separator, which goes), in
        // that folder, or where embedded plug-ins were extracted. Only that
        // leading separator is dropped: dropping the text up to the first
        // one would lose the first folder of a plug-in in a sub-folder.
        const bool leading = !text.empty() && (text.front() == '/' || text.front() == '\\');
        const std::string rest = leading ? text.substr(1) : text;
        // The folder and the rest are joined as they are, so m_folder has to bring its own closing
        // separator: "plugins/" and "/Synth.dll" give "plugins/Synth.dll".
        std::string folder = db ? db->GetFileTypeByExtension("dll").m_folder : std::string();
        std::error_code ec;
        // The embedded folder is a second choice, used when the plug-in folder does not hold the
        // file.
        if (db && !db->GetEmbeddedPluginFolder().empty() && !std::filesystem::exists(folder + rest, ec)) {
            folder = db->GetEmbeddedPluginFolder();
            if (!folder.empty() && folder.back() != '/') folder += '/';
        }
        m_full_path = folder + rest;
    }
    // The old plug-in goes before the new one is tried, so after a failed load the module has no
    // plug-in and an empty table.
    StopIdle();
    m_wrapper.Unload();
    DeleteParameterTable();
    // Documents store just this name without folders, and OnLoaded looks the file up again by it.
    m_file_name = AfterLastSeparator(text);
    // An empty text unloads the plug-in and loads nothing.
    if (!text.empty()) LoadPlugin(m_full_path);
}

// Fits the number of audio plugs to the channels of the loaded plug-in. It is called again after
// each load and changes nothing when the numbers already agree.
void Ctl_VST_Plugin::CreatePlugs() {
    if (!m_wrapper.IsLoaded() || !GetType()) return;
    const std::vector<InterfaceObject>& pins = GetType()->GetPins();
    for (size_t pin = 0; pin < pins.size(); ++pin) {
        const InterfaceObject& info = pins[pin];
        if (info.m_datatype != DT_AUDIO || !(info.m_flags & IOF_DYNAMIC)) continue;
        const int want = info.m_direction == DR_OUT ? m_wrapper.GetNumOutputs() : m_wrapper.GetNumInputs();
        // The plugs of this pin are gathered first, so that no loop walks m_plugs while plugs are
        // created or deleted.
        std::vector<CPlug2*> have;
        for (CPlug2* p : m_plugs)
            if (p->GetPinIndex() == int(pin)) have.push_back(p);
        for (int i = int(have.size()); i < want; ++i) CreatePlug(int(pin), info);
        // Surplus plugs go from the end, so the first channels keep their plugs: with 3 plugs and
        // 1 channel, plug 2 goes, then plug 1.
        for (int i = int(have.size()) - 1; i >= want; --i) DeletePlug(have[size_t(i)]);
    }
    if (CPlug2* out = FindPlugByName("MIDI Out")) out->SetHidden(!m_wrapper.CanDo("sendVstMidiEvent"));
}

void Ctl_VST_Plugin::OnLoaded() {
    CUG_with_patches::OnLoaded();
    // Set by Serialize alone. ReloadIfFileChanged calls this method too, and then no stored state
    // is applied.
    if (m_pending_load) {
        m_pending_load = false;
        const std::string found = FindFoundFile(m_file_name);
        // SetPluginFile replaces m_file_name with the name of the found entry, which may differ in
        // case; the copy lets the document's spelling be put back below.
        const std::string name = m_file_name;
        // A plug-in named by a patch from outside loads only once the user
        // trusts that patch; until then the module keeps its stored state,
        // as for a plug-in file that is missing.
        DocumentContext* document = GetDocument();
        if (!found.empty()) {
            if (document && document->MayLoadNativeCode(m_file_name)) SetPluginFile(found);
        } else if (!name.empty()) {
            // Without its plug-in the module plays silence: say so, or the
            // user hears nothing and never learns why.
            platform::MessageBox(MissingPluginText(name, GetName()), "Korvane", platform::MsgButtons::Ok);
        }
        m_file_name = name;
        // Runs whether or not the plug-in was loaded; without one it returns at once and m_stored
        // stays for the next save.
        ApplyStoredState(m_read_version);
        if (m_read_version < 43) ApplyCompatibilityFixes();
    }
    CreatePlugs();
}

void Ctl_VST_Plugin::ApplyCompatibilityFixes() {
    if (!m_wrapper.IsLoaded()) return;
    CreatePlugs();
    const std::string name = m_wrapper.GetEffectName();
    SetName(name);
    // The probe answers true when the plug-in did not overwrite its output buffer, and then the
    // fix is switched on through the plug's default value.
    if (m_wrapper.CanReplacing() && TestProcessReplacing())
        if (CPlug2* plug = FindPlugByName("ProcessReplacing Fix")) plug->SetDefaultValue("1");
    // One of these names is matched by its first six characters, so longer variants of it count as
    // well; the others must match whole.
    if (name == "Model-E" || name.compare(0, 6, "Pro-52") == 0 || name == "Native Instruments B4" || name == "Mono One" ||
        name == "SampleTank")
        if (CPlug2* plug = FindPlugByName("Data Alignment Fix")) plug->SetDefaultValue("1");
}

// Runs the plug-in once on 8 samples of silence and looks whether it replaces the contents of the
// output buffer or leaves them standing.
bool Ctl_VST_Plugin::TestProcessReplacing() {
    vst2::AEffect* effect = m_wrapper.Effect();
    const int ins = m_wrapper.GetNumInputs();
    const int outs = m_wrapper.GetNumOutputs();
    if (!effect || outs <= 0 || !effect->processReplacing) return false;
    float zeros[8] = {};
    float marks[8];
    // A value far above any normal sample. A plug-in that adds silence to the buffer leaves it
    // near 1.24e8; one that replaces brings it to about 0.
    std::fill(marks, marks + 8, 1.24e8f);
    // All inputs share one buffer and all outputs another, as just the first output sample is
    // looked at. There is at least one input pointer even for a plug-in without inputs.
    std::vector<float*> in(size_t(std::max(ins, 1)), zeros);
    std::vector<float*> out(size_t(outs), marks);
    m_wrapper.SetSampleRate(44100.0f);
    m_wrapper.SetBlockSize(8);
    m_wrapper.Resume();
    m_wrapper.SetSampleRate(44100.0f);
    m_wrapper.SetBlockSize(8);
    try {
        effect->processReplacing(effect, in.data(), out.data(), 8);
    } catch (...) {
    }
    m_wrapper.Suspend();
    return marks[0] > 100.0f;
}

void Ctl_VST_Plugin::ReloadIfFileChanged() {
    if (!m_wrapper.IsLoaded()) return;
    const auto now = WriteTimeOf(m_full_path);
    // A file without a readable time, such as one missing while it is being replaced, counts as
    // unchanged and the loaded plug-in stays.
    if (!now || (m_file_time && *now == *m_file_time)) return;
    const auto system = std::chrono::file_clock::to_sys(*now);
    const std::time_t t = std::chrono::system_clock::to_time_t(system);
    std::tm local{};
    localtime_r(&t, &local);
    // Draw shows this time on the box. A negative minute means no reload has happened yet.
    m_created_minute = local.tm_min;
    m_created_hour = local.tm_hour;
    ApplicationContext* app = GetApp();
    // The engine unit holds a pointer to the wrapper, so the sound stops before the plug-in is
    // unloaded and starts again once the new one is in place.
    const bool running = app && app->IsSoundRunning();
    if (running) app->StopSound();
    StopIdle();
    m_wrapper.Unload();
    const std::string found = FindFoundFile(m_file_name);
    // A file that is no longer in the found list is loaded again from the path it had.
    SetPluginFile(found.empty() ? m_full_path : found);
    // With no stored state pending, this brings the plugs into line with the channel counts of the
    // new plug-in.
    OnLoaded();
    if (running) app->StartSound();
}

void vi_OnFileUpdate(CDocOb* object) {
    if (auto* module = dynamic_cast<Ctl_VST_Plugin*>(object)) module->ReloadIfFileChanged();
}

void Ctl_VST_Plugin::RequestControllerMapRebuild() {
    // Without a unit there is nothing to tell.
    if (m_unit) m_unit->SendUiNotify(ug_vst_plugin::kRebuildControllerMap, 0);
}

// ---- VST_HostApp ----------------------------------------------------------------

bool Ctl_VST_Plugin::ProcessEvents(vst2::VstEvents* events) {
    ug_vst_plugin* unit = Unit();
    // Events are taken just while the unit is processing on the calling thread; at other times the
    // plug-in is told false and they are dropped.
    if (!unit || !unit->IsProcessingOnThisThread()) return false;
    unit->OnEventsFromPlugin(events);
    return true;
}

vst2::VstTimeInfo* Ctl_VST_Plugin::GetTimeInfo(int flags) {
    ug_vst_plugin* unit = Unit();
    // The same rule as in ProcessEvents: outside the unit's processing the plug-in gets no time
    // info.
    if (!unit || !unit->IsProcessingOnThisThread()) return nullptr;
    ApplicationContext* app = GetApp();
    KvAudioMaster* master = app ? app->GetEngineMaster() : nullptr;
    return master ? master->GetTimeInfo(flags) : nullptr;
}

int Ctl_VST_Plugin::GetSampleRate() {
    ApplicationContext* app = GetApp();
    return app ? int(app->GetSampleRate()) : 44100;
}

int Ctl_VST_Plugin::ChooseFile(const std::string&, const std::string& extension, std::string& path) {
    ApplicationContext* app = GetApp();
    std::string chosen = path;
    // On a cancelled prompt the answer is 0 and the caller's path is left untouched.
    if (!app || !app->PromptFileName(true, extension, chosen)) return 0;
    if (const Module_Info_List* db = GetModuleDatabase()) chosen = db->GetFullPath(chosen, extension);
    path = chosen;
    return 1;
}

void Ctl_VST_Plugin::Automate(int index, float) {
    // While no plug-in is loaded the table is empty, so this turns away any index.
    if (index < 0 || size_t(index) >= m_table.size()) return;
    parameter_vst* p = m_table[size_t(index)];
    if (!p || !p->IsAutomatable()) return;
    // Any thread: the parameter's observers hear of it from the GUI refresh.
    p->MarkChangedByEngine();
    // With no unit there is nothing to queue a refresh through, so the observers are told right
    // here.
    if (m_unit)
        m_unit->QueueGuiUpdate();
    else if (p->TakeChangedByEngine())
        p->NotifyValueChanged();
}

bool Ctl_VST_Plugin::NeedPrivateCopy() {
    // Another kind of document has no such flag, and the answer is false.
    auto* doc = dynamic_cast<CKorvaneDocBase*>(GetDocument());
    return doc && doc->GetNeedPrivateCopy();
}

// ---- programs -------------------------------------------------------------------

void Ctl_VST_Plugin::OnProgramsLoaded() {
    NotifyProgramsChanged();
    // Backwards, so the program number and program name at the end of the table are reported
    // before the plug-in's own parameters.
    for (auto it = m_table.rbegin(); it != m_table.rend(); ++it)
        if (*it) (*it)->NotifyValueChanged();
}

void Ctl_VST_Plugin::OpenPanel() {
    if (m_wrapper.IsLoaded()) CUG_with_patches::OpenPanel();
}

// ---- the box on the structure ------------------------------------------------

void Ctl_VST_Plugin::Draw(OwnerDrawnWindow& window, platform::Canvas& dc) {
    // The two notes go over the normal box. Without a plug-in the box itself is not drawn, just
    // the error and any reload time.
    if (m_wrapper.IsLoaded()) CUG_with_patches::Draw(window, dc);
    const bool load_error = !m_wrapper.IsLoaded();
    const bool created = m_created_minute >= 0;
    if (!load_error && !created) return;

    const OwnerDrawnFont skin_font = window.GetSkinFont("tty");
    const platform::Font font(skin_font.face, skin_font.size);
    // The font lives in this method, so the earlier one has to be selected again before the method
    // ends.
    const platform::Font* old_font = dc.SelectFont(&font);
    const unsigned old_align = dc.SetTextAlign(platform::TA_LEFT | platform::TA_TOP);
    const platform::COLORREF old_colour = dc.SetTextColor(skin_font.colour);
    const int old_mode = dc.SetBkMode(platform::TRANSPARENT);
    if (load_error) {
        dc.SetTextColor(platform::Rgb(255, 40, 0));
        dc.TextOut(0, 20, "LOAD ERROR");
        dc.SetTextColor(skin_font.colour);
    }
    if (created) {
        char text[32];
        // The minute is padded and the hour is not: five past nine reads "CREATED 9:05".
        std::snprintf(text, sizeof text, "CREATED %d:%02d", m_created_hour, m_created_minute);
        dc.TextOut(2, 30, text);
    }
    dc.SetBkMode(old_mode);
    dc.SetTextColor(old_colour);
    dc.SetTextAlign(old_align);
    dc.SelectFont(old_font);
}

void Ctl_VST_Plugin::OnLButtonDown(OwnerDrawnWindow& window, unsigned flags, int x, int y) {
    if (m_wrapper.IsLoaded())
        CUG_with_patches::OnLButtonDown(window, flags, x, y);
    else
        window.ReleaseCapture();  // nothing to act on: the press is not kept
}

void Ctl_VST_Plugin::BuildView(CVisualOb* target) {
    if (DocumentGui* gui = GetDocumentGui()) gui->BuildView(*this, target);
}

bool Ctl_VST_Plugin::CanBuildPanel() {
    // An open plug-in editor rules out a second panel; the user is told and the panel is not
    // built.
    if (!m_wrapper.IsEditorOpen()) return true;
    platform::MessageBox(kVstPanelTwiceText, "Korvane", platform::MsgButtons::Ok);
    return false;
}

std::vector<VstMenuItem> Ctl_VST_Plugin::MenuItems() const {
    if (!m_wrapper.IsLoaded()) return {};
    return {{CMD_VST_PANEL_EDIT, "Panel Edit..."}, {0, ""},          {CMD_LOAD_BANK, "Load Bank"},
            {CMD_SAVE_BANK, "Save Bank"},         {CMD_LOAD_PROGRAM, "Load Inst"}, {CMD_SAVE_PROGRAM, "Save Inst"}};
}

void Ctl_VST_Plugin::OnCommand(int unused, int command) {
    if (command == CMD_VST_PANEL_EDIT) {
        OpenPanel();
        return;
    }
    // The range test needs the four bank and program commands to keep adjoining numbers, with
    // CMD_LOAD_BANK first and CMD_SAVE_PROGRAM last.
    if (!m_wrapper.IsLoaded() && command >= CMD_LOAD_BANK && command <= CMD_SAVE_PROGRAM) return;
    CUG_with_patches::OnCommand(unused, command);
}

void Ctl_VST_Plugin::SetProgramName(const std::string& name) {
    m_wrapper.SetProgramName(name);
    NotifyProgramsChanged();
}

void Ctl_VST_Plugin::SetProgram(int program) {
    m_wrapper.SetProgram(program);
    // The current program is part of the saved state, so choosing another one changes the
    // document.
    if (DocumentContext* doc = GetDocument()) doc->SetModifiedFlag(true);
    NotifyProgramsChanged();
    OnProgramsLoaded();
}

int32_t Ctl_VST_Plugin::GetChunk(const uint8_t*& data, bool is_program) {
    // The bytes stay in a member, so the pointer handed out holds until the next GetChunk call. An
    // empty chunk gives null and 0.
    m_chunk_buffer = m_wrapper.GetChunk(is_program);
    data = m_chunk_buffer.empty() ? nullptr : m_chunk_buffer.data();
    return int32_t(m_chunk_buffer.size());
}

int Ctl_VST_Plugin::SetChunk(const uint8_t* data, int32_t size, bool is_program) {
    // Null or empty data is ignored, and the answer is 0 either way.
    if (data && size > 0) m_wrapper.SetChunk({data, size_t(size)}, is_program);
    return 0;
}

// Copies the current program over programs first to last, both included, cut to the programs that
// exist.
void Ctl_VST_Plugin::CopyProgram(int first, int last) {
    if (!m_wrapper.IsLoaded()) return;
    const int current = GetProgram();
    const std::string name = m_wrapper.GetCachedProgramName(current);
    const int params = m_wrapper.GetNumParameters();
    // The fallback keeps the current program in memory (never a shared file).
    std::vector<float> values(size_t(std::max(params, 0)));
    // Read before any other program is selected, since the wrapper's parameter calls act on the
    // current program.
    for (int p = 0; p < params; ++p) values[size_t(p)] = m_wrapper.GetParameter(p);
    const std::vector<uint8_t> chunk = m_wrapper.ProgramsAreChunks() ? m_wrapper.GetChunk(true) : std::vector<uint8_t>{};
    int n = 1;
    for (int i = std::max(first, 0); i <= last && i < m_wrapper.GetNumPrograms(); ++i) {
        // The number also advances at the current program, which is then skipped: copying "Lead"
        // from program 2 over 1 to 3 gives "(Copy 1) Lead" and "(Copy 3) Lead".
        const std::string text = "(Copy " + std::to_string(n++) + ") " + name;
        if (i == current) continue;
        // The plug-in copies from the program selected now, so the current one must be selected
        // again at the end of each round.
        const bool copied = m_wrapper.GetVstVersion() > 1 && m_wrapper.Dispatch(vst2::effCopyProgram, i) != 0;
        m_wrapper.SetProgram(i);
        if (!copied) {
            if (!chunk.empty())
                m_wrapper.SetChunk(chunk, true);
            else
                for (int p = 0; p < params; ++p) m_wrapper.SetParameter(p, values[size_t(p)]);
        }
        m_wrapper.SetProgramName(text);
        m_wrapper.SetProgram(current);
    }
    NotifyProgramsChanged();
}

void Ctl_VST_Plugin::SaveFxNative(bool is_program, const std::string& given_path) {
    if (!m_wrapper.IsLoaded()) return;
    std::string path = given_path;
    if (OpenFxFile(path, is_program ? "fxp" : "fxb", false)) return;
    const int current = GetProgram();
    const int count = m_wrapper.GetNumPrograms();
    const int params = m_wrapper.GetNumParameters();
    std::vector<uint8_t> bytes;
    auto record = [&](int program) {
        m_wrapper.SetProgram(program);
        FxNativeProgram p;
        // Cut so that a closing zero still fits in the name field.
        p.name = m_wrapper.GetProgramName().substr(0, kFxNativeNameSize - 1);
        for (int i = 0; i < params; ++i) p.values.push_back(m_wrapper.GetParameter(i));
        AppendFxNativeProgram(bytes, GetFxId(), GetFxVersion(), p);
    };
    if (is_program) {
        record(current);
    } else {
        AppendFxNativeBankHeader(bytes, GetFxId(), GetFxVersion(), count);
        for (int i = 0; i < count; ++i) record(i);
    }
    // Put back before the file is written, so that a failed write also leaves the current program
    // selected.
    m_wrapper.SetProgram(current);
    // The whole file is built in memory first, and the disk is touched by this one call.
    switch (WriteFileAtomically(path, bytes)) {
        case AtomicWriteResult::Ok: return;
        case AtomicWriteResult::CannotCreate: platform::MessageBox(kFxCannotOpenText); return;
        default: platform::MessageBox(kFxWriteFailedText); return;
    }
}

void Ctl_VST_Plugin::LoadFxNative(bool is_program, const std::string& given_path) {
    if (!m_wrapper.IsLoaded()) return;
    std::string path = given_path;
    if (OpenFxFile(path, is_program ? "fxp" : "fxb", true)) return;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!platform::ReadFileBytes(path, kMaxFxFileBytes, "program file", bytes, error)) {
        platform::MessageBox(kFxCannotOpenText);
        return;
    }
    const int current = GetProgram();
    const int count = m_wrapper.GetNumPrograms();
    FxNativeFile file;
    // Every record is read and checked before the plug-in hears of any.
    if (!ParseFxNativeFile(bytes, !is_program, GetFxId(), is_program ? 1 : count, file)) {
        platform::MessageBox(kFxNotCompatibleText);
        return;
    }
    const int params = m_wrapper.GetNumParameters();
    for (size_t r = 0; r < file.programs.size(); ++r) {
        const FxNativeProgram& p = file.programs[r];
        // Record r of a bank goes into program r, while a single program goes into the one now
        // selected.
        if (!is_program) m_wrapper.SetProgram(int(r));
        m_wrapper.SetProgramName(p.name);
        // The shorter count rules: a record of 3 values for a plug-in with 5 parameters sets the
        // first 3.
        for (int i = 0; i < params && size_t(i) < p.values.size(); ++i) m_wrapper.SetParameter(i, p.values[size_t(i)]);
    }
    m_wrapper.SetProgram(current);
}

// ---- document record ------------------------------------------------------------

void Ctl_VST_Plugin::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        CUG_with_patches::Serialize(ar);
        ar.WriteString(m_file_name);
        ar.WriteInt32(m_plugin_id);
        WriteState(ar);
        if (m_wrapper.IsLoaded()) m_wrapper.SetProgram(m_wrapper.GetProgram());
        return;
    }
    const int v = ar.GetFileVersion();
    CUG_with_patches::Serialize(ar);
    // Older documents hold data here that is no longer used; it is read and dropped so that the
    // file name is found at its right place.
    if (v < 50) {
        const int32_t n = ar.ReadInt32();
        ar.CheckFits(n, 4);
        for (int32_t i = 0; i < n; ++i) (void)ar.ReadInt32();
        (void)ar.ReadBlock(16);
        if (v >= 46) {
            (void)ar.ReadInt32();
            (void)ar.ReadInt32();
        }
    }
    m_file_name = ar.ReadString();
    if (v < 55) {
        // Older documents can hold a path here, and they carry no plug-in id.
        m_file_name = AfterLastSeparator(m_file_name);
        m_plugin_id = 0;
    } else {
        m_plugin_id = ar.ReadInt32();
    }
    // The plug-in is loaded once the whole document was read (OnLoaded):
    // then the document, and its private-copy flag, are known.
    ReadState(ar, v);
    // OnLoaded runs without the archive, so the version is kept for it.
    m_read_version = v;
    m_pending_load = true;
}

void Ctl_VST_Plugin::WriteState(Archive& ar) {
    if (!m_wrapper.IsLoaded()) {
        // The state as it was read, so that a document opened without its
        // plug-in loses nothing when it is saved again.
        const StoredState& s = m_stored;
        ar.WriteInt32(s.chunk_flag ? 1 : 0);
        ar.WriteInt32(s.parameters);
        ar.WriteInt32(s.programs);
        ar.WriteInt32(s.current);
        if (s.chunk_flag) {
            ar.WriteInt32(int32_t(s.chunk.size()));
            ar.WriteBytes(s.chunk.data(), s.chunk.size());
        }
        for (int32_t i = 0; i < s.programs; ++i) {
            // Missing names and values are filled in, so the record always matches the counts
            // written before it.
            ar.WriteString(size_t(i) < s.names.size() ? s.names[size_t(i)] : std::string());
            if (!s.chunk_flag)
                for (int32_t k = 0; k < s.parameters; ++k) {
                    // Values lie program after program: with 5 parameters, parameter 3 of program
                    // 2 is at 2 x 5 + 3 = 13.
                    const size_t at = size_t(i) * size_t(s.parameters) + size_t(k);
                    float value = at < s.values.size() ? s.values[at] : 0.0f;
                    uint32_t w;
                    // The bits of the float are copied, not its number, so the value comes back
                    // exactly.
                    std::memcpy(&w, &value, 4);
                    ar.WriteUInt32(w);
                }
        }
        ar.WriteInt32(int32_t(s.assignments.size()));
        for (int32_t a : s.assignments) ar.WriteInt32(a);
        return;
    }
    const bool chunk_flag = m_wrapper.ProgramsAreChunks();
    const int32_t p = m_wrapper.GetNumParameters();
    // A plug-in that reports no programs is still saved as one, with its parameters.
    // ApplyStoredState compares with the same minimum.
    const int32_t k = std::max(m_wrapper.GetNumPrograms(), 1);
    const int32_t current = m_wrapper.GetProgram();
    ar.WriteInt32(chunk_flag ? 1 : 0);
    ar.WriteInt32(p);
    ar.WriteInt32(k);
    ar.WriteInt32(current);
    if (chunk_flag) {
        const std::vector<uint8_t> chunk = m_wrapper.GetChunk(false);
        ar.WriteInt32(int32_t(chunk.size()));
        ar.WriteBytes(chunk.data(), chunk.size());
    }
    for (int32_t i = 0; i < k; ++i) {
        ar.WriteString(m_wrapper.GetCachedProgramName(i));
        if (chunk_flag) continue;
        // Parameters can be read just for the selected program, so each is selected in turn and
        // the current one again after the loop.
        m_wrapper.SetProgram(i);
        for (int32_t j = 0; j < p; ++j) {
            const float value = m_wrapper.GetParameter(j);
            uint32_t w;
            std::memcpy(&w, &value, 4);
            ar.WriteUInt32(w);
        }
    }
    m_wrapper.SetProgram(current);
    ar.WriteInt32(int32_t(m_table.size()));
    for (parameter_vst* entry : m_table) {
        // Controller in the high half, NRPN in the low: controller 7 with NRPN 5 gives 0x00070005.
        // A null slot writes 0 to keep the positions.
        const int32_t word = entry ? int32_t(uint32_t(entry->GetMidiController()) << 16 | (uint32_t(entry->GetMidiNrpn()) & 0xFFFF)) : 0;
        ar.WriteInt32(word);
    }
}

void Ctl_VST_Plugin::ReadState(Archive& ar, int v) {
    // Filled as a local and moved at the end, so a record that fails halfway leaves m_stored as it
    // was.
    StoredState s;
    s.chunk_flag = ar.ReadInt32() != 0;
    s.parameters = ar.ReadInt32();
    s.programs = ar.ReadInt32();
    s.current = ar.ReadInt32();
    if (s.parameters < 0 || s.programs < 0) throw ArchiveException(ArchiveException::BadCount, "bad VST plug-in state");
    auto read_chunk = [&ar]() {
        const int32_t size = ar.ReadInt32();
        if (size < 0) throw ArchiveException(ArchiveException::BadCount, "bad VST plug-in chunk");
        return ar.ReadBlock(size_t(size));  // a size beyond the bytes left fails here
    };
    // From version 39 a single bank chunk stands ahead of the names.
    if (v > 38 && s.chunk_flag) s.chunk = read_chunk();
    ar.CheckFits(s.programs, 4);
    // The product is formed in 64 bits, as two counts of 100000 would already overflow 32.
    // Checking here stops a bad count before the vectors grow.
    if (!s.chunk_flag) ar.CheckFits(int64_t(s.programs) * s.parameters, 4);
    for (int32_t i = 0; i < s.programs; ++i) {
        s.names.push_back(ar.ReadString());
        if (!s.chunk_flag) {
            for (int32_t k = 0; k < s.parameters; ++k) {
                const uint32_t w = ar.ReadUInt32();
                float value;
                std::memcpy(&value, &w, 4);
                s.values.push_back(value);
            }
        } else if (v < 39) {
            // Older documents: one bank chunk per program; the last one stands.
            s.chunk = read_chunk();
        }
    }
    if (v > 41) {
        const int32_t n = ar.ReadInt32();
        ar.CheckFits(n, 4);
        for (int32_t i = 0; i < n; ++i) s.assignments.push_back(ar.ReadInt32());
    }
    m_stored = std::move(s);
}

void Ctl_VST_Plugin::ApplyStoredState(int v) {
    if (!m_wrapper.IsLoaded()) return;  // kept, and written back as read
    const StoredState& s = m_stored;
    const int32_t programs = m_wrapper.GetNumPrograms();
    // Values and chunk are used just when program count, parameter count and storage form all
    // agree. A bank saved with 16 programs for a plug-in that now has 32 still passes on its 16
    // names.
    const bool mismatch = std::max(programs, 1) != s.programs || m_wrapper.ProgramsAreChunks() != s.chunk_flag ||
                          m_wrapper.GetNumParameters() != s.parameters;
    // The chunk covers the whole bank, so it goes in before the names, which would otherwise be
    // overwritten.
    if (!mismatch && s.chunk_flag) SetChunk(s.chunk.data(), int32_t(s.chunk.size()), false);
    for (int32_t i = 0; i < s.programs; ++i) {
        // Names apply only to programs the plug-in has.
        if (i < programs) {
            m_wrapper.SetProgram(i);
            m_wrapper.SetProgramName(s.names[size_t(i)]);
        }
        // Outside the test above on purpose of the minimum of one: a plug-in with no programs
        // still gets its one stored set of values.
        if (!mismatch && !s.chunk_flag)
            for (int32_t k = 0; k < s.parameters; ++k)
                m_wrapper.SetParameter(k, s.values[size_t(i) * size_t(s.parameters) + size_t(k)]);
    }
    // Documents from version 42 to 63 carry assignments too, but they are read and not applied.
    if (v > 63)
        for (size_t i = 0; i < s.assignments.size() && i < m_table.size(); ++i) {
            if (!m_table[i]) continue;
            // The high half signed, so an unassigned -1 survives.
            m_table[i]->SetMidiController(int16_t(uint32_t(s.assignments[i]) >> 16));
            m_table[i]->SetMidiNrpn(s.assignments[i] & 0xFFFF);
        }
    // A stored program 20 for a plug-in with 16 becomes 15.
    if (programs > 0) m_wrapper.SetProgram(std::clamp(s.current, 0, programs - 1));
    // The plug-in holds the state from here on, and WriteState asks it directly.
    m_stored = StoredState{};
}

}  // namespace kv
