#include "plugin/kv_vst.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include "builtin/builtin_modules.h"
#include "builtin/panel_gui.h"
#include "document/containers/container.h"
#include "document/containers/control.h"
#include "document/file/korvane_doc_base.h"
#include "document/modules/plug2.h"
#include "engine/core/interface_object.h"
#include "engine/core/kv_audio_master.h"
#include "engine/vst_io/ug_vst_in.h"
#include "engine/vst_io/ug_vst_out.h"
#include "parameters/generic_parameter.h"
#include "platform/messages/message_sink.h"
#include "platform/resource/own_library.h"
#include "plugin/kv_vst_editor.h"

namespace kv {

namespace {

constexpr int kLatchNone = 0;
constexpr int kLatchReplacing = 1;
constexpr int kLatchAccumulating = 2;

// An address inside this library, to find the library's own path.
void OwnAddress() {}

}  // namespace

KvVst::KvVst(vst2::audioMasterCallback host, const std::string& library_path)
    : VstEffectBase(host, kInitialPrograms, 0),
      m_incoming(kHostEventCapacity),
      m_outgoing(kOutgoingEventCapacity) {
    // Every built-in module family binds its classes before the module
    // database reads the type table, and the panel GUI installs its seams
    // before any view is built (each once per library copy).
    RegisterBuiltinModules();
    InstallPanelGui();
    programsAreChunks(true);
    m_app.SetEffect(this);
    try {
        const bool loaded = library_path.empty() ? m_app.InitInstance() : m_app.InitInstance(library_path);
        if (!loaded) {
            setConstructionFailed();
            return;
        }
        Build(library_path);
    } catch (...) {
        // A host must never see an exception: the entry answers null.
        setConstructionFailed();
    }
}

void KvVst::Build(const std::string& library_path) {
    CKorvaneDocVST* document = m_app.GetDocument();
    if (document) InstallDocumentHooks(*document);
    m_plugin_container = document ? document->GetRootContainer() : nullptr;
    if (!m_plugin_container) {
        // The document reader has its own messages; a readable document
        // without a container for the host would otherwise fail silently.
        std::string path = library_path;
        if (path.empty()) path = platform::LibraryPathOf(reinterpret_cast<const void*>(&OwnAddress)).value_or("");
        platform::MessageBox(platform::LibraryTitle(path) + kMsgNoPluginContainer + path + ")", "Korvane",
                             platform::MsgButtons::Ok, platform::MsgIcon::Warning);
        setConstructionFailed();
        return;
    }

    m_plugin_container->SetCurrentProgram(0);
    setNumPrograms(m_plugin_container->HasPatchSelectModule() ? document->GetProgramCount() : 1);

    m_app.WireVstIo();

    const std::vector<generic_parameter*> parameters = m_plugin_container->CollectParameters();
    m_param_count = static_cast<int32_t>(parameters.size());
    m_params.reset(new param_info[parameters.size()]);
    m_host_touched.reset(new std::atomic<bool>[parameters.size()]);
    m_param_ids.clear();
    for (int32_t i = 0; i < m_param_count; ++i) {
        m_host_touched[i].store(false);
        m_params[i].Attach(this, parameters[i], i);
        m_param_ids.push_back(parameters[i]->GetParameterId());
    }
    setNumParams(m_param_count);

    setNumInputs(m_plugin_container->CountAudioPlugs(DR_IN));
    setNumOutputs(m_plugin_container->CountAudioPlugs(DR_OUT));

    canMono(document->GetCanMono());
    canProcessReplacing(true);
    hasVu(false);
    hasClip(false);
    isSynth(document->IsSynth());

    const int width = document->HasPanelSize() ? document->GetPanelWidth() : 0;
    const int height = document->HasPanelSize() ? document->GetPanelHeight() : 0;
    auto editor = std::make_unique<kv_vst_editor>(width, height, [this] { AppIdle(); },
                                                  [this] { m_app.RecordGuiThread(); });
    editor->SetDocumentObject(m_plugin_container);
    setEditor(std::move(editor));
    m_app.SetBeforeRootRestoreListener([this] {
        if (auto* panel = static_cast<kv_vst_editor*>(getEditor())) panel->DropPanel();
    });
    m_app.SetRootRestoredListener([this](CContainer*) { RebindToRoot(); });
    // Held back by the base until the host has the effect.
    ioChanged();

    setUniqueID(document->GetPluginId());
}

KvVst::~KvVst() {
    m_app.SetRootRestoredListener(nullptr);
    try {
        Deactivate();
    } catch (...) {
    }
    // The editor calls into the application: it goes first.
    setEditor(nullptr);
    m_app.SetEffect(nullptr);
    // Last record first, while the parameters they watch still exist.
    m_param_count = 0;
    m_params.reset();
    try {
        m_app.DeleteDocument();
    } catch (...) {
    }
}

void KvVst::RebindToRoot() {
    CKorvaneDocVST* document = m_app.GetDocument();
    if (document) InstallDocumentHooks(*document);
    m_plugin_container = document ? document->GetRootContainer() : nullptr;

    std::vector<generic_parameter*> restored;
    if (m_plugin_container) restored = m_plugin_container->CollectParameters();
    std::vector<bool> taken(restored.size(), false);
    for (int32_t i = 0; i < m_param_count; ++i) {
        generic_parameter* match = nullptr;
        for (size_t k = 0; k < restored.size() && !match; ++k) {
            if (taken[k] || restored[k]->GetParameterId() != m_param_ids[static_cast<size_t>(i)]) continue;
            taken[k] = true;
            match = restored[k];
        }
        // The restored value wins over one the host set before the undo.
        m_host_touched[i].store(false);
        m_params[i].Attach(this, match, i);
    }

    if (m_plugin_container) {
        const int program = m_plugin_container->GetCurrentProgram();
        if (ValidProgram(program)) VstEffectBase::setProgram(program);
    }
    if (auto* editor = static_cast<kv_vst_editor*>(getEditor())) editor->SetDocumentObject(m_plugin_container);
    updateDisplay();
}

// ---- programs ----

void KvVst::setProgram(int32_t program) {
    if (!ValidProgram(program) || !m_plugin_container) return;
    VstEffectBase::setProgram(program);
    m_plugin_container->SetCurrentProgram(program);
}

void KvVst::setProgramName(const char* name) {
    if (m_plugin_container && name) m_plugin_container->SetProgramName(name);
}

void KvVst::getProgramName(char* name) {
    if (m_plugin_container) copyText(name, m_plugin_container->GetProgramName());
}

bool KvVst::getProgramNameIndexed(int32_t /*category*/, int32_t index, char* text) {
    if (!ValidProgram(index) || !m_plugin_container) return false;
    copyText(text, m_plugin_container->GetProgramName(index));
    return true;
}

bool KvVst::copyProgram(int32_t destination) {
    if (!ValidProgram(destination) || !m_plugin_container) return false;
    m_plugin_container->CopyProgram(destination, destination);
    return true;
}

int32_t KvVst::getChunk(void** data, bool isPreset) {
    if (!m_plugin_container || !data) return 0;
    // The chunk is written from the document: it must hold what the host
    // and the engine set, even when no idle has run since (many hosts call
    // none while the editor is closed).
    BringDocumentUpToDate();
    const uint8_t* bytes = nullptr;
    const int32_t size = m_plugin_container->GetChunk(bytes, isPreset);
    if (size <= 0 || !bytes) return 0;
    *data = const_cast<uint8_t*>(bytes);
    return size;
}

int32_t KvVst::setChunk(void* data, int32_t byteSize, bool isPreset) {
    if (!m_plugin_container || !data || byteSize <= 0) return 0;
    // A running engine would get each restored value through the 8-slot
    // request ring, which drops what does not fit; a new engine reads them
    // all from the document instead.
    const bool was_active = m_active.load();
    if (was_active) Deactivate();
    m_restoring_chunk.store(true);
    int result = 0;
    try {
        result = m_plugin_container->SetChunk(static_cast<const uint8_t*>(data), byteSize, isPreset);
    } catch (...) {
        m_restoring_chunk.store(false);
        if (was_active) resume();
        throw;
    }
    m_restoring_chunk.store(false);
    if (was_active) resume();
    // Program names may have changed.
    updateDisplay();
    return result;
}

// ---- parameters ----

param_info* KvVst::Record(int32_t index) const {
    if (index < 0 || index >= m_param_count || !m_params) return nullptr;
    return &m_params[index];
}

generic_parameter* KvVst::Parameter(int32_t index) const {
    param_info* record = Record(index);
    return record ? record->GetParameter() : nullptr;
}

void KvVst::setParameter(int32_t index, float value) {
    param_info* record = Record(index);
    if (!record || !record->SetFromHost(value)) return;
    m_host_touched[index].store(true);
    {
        BusyScope busy(m_busy);
        if (m_active.load()) {
            // The engine exists until this call ends: suspend waits for it.
            if (KvAudioMaster* master = m_app.GetEngineMaster()) {
                master->RequestHostParameterHook();
                return;
            }
        }
    }
    // No engine: the parameter takes the value at once, on the GUI thread.
    // From another thread (a host automating from its audio thread) the
    // document is not touched there: the value waits, cached, for the next
    // idle, suspend or resume.
    if (m_app.IsGuiThread() && m_host_touched[index].exchange(false)) record->ApplyNow();
}

float KvVst::getParameter(int32_t index) {
    param_info* record = Record(index);
    return record ? record->GetValue() : 0.0f;
}

bool KvVst::canParameterBeAutomated(int32_t index) {
    generic_parameter* parameter = Parameter(index);
    return parameter && parameter->IsAutomatable();
}

void KvVst::getParameterName(int32_t index, char* text) {
    if (generic_parameter* parameter = Parameter(index)) copyText(text, parameter->GetName());
}

void KvVst::getParameterLabel(int32_t index, char* label) {
    if (generic_parameter* parameter = Parameter(index)) copyText(label, parameter->GetUnitLabel());
}

void KvVst::getParameterDisplay(int32_t index, char* text) {
    if (generic_parameter* parameter = Parameter(index))
        copyText(text, parameter->NormalisedToText(m_params[index].GetValue()));
}

void KvVst::setParameterAutomated(int index, float value) {
    if (m_restoring_chunk.load()) return;
    automateHost(index, value);
}

void KvVst::ApplyPendingParameters() {
    if (m_param_count > 0) kv::ApplyPendingParameters(std::span<param_info>(m_params.get(), m_param_count));
}

void KvVst::SyncHostParameters() {
    for (int32_t i = 0; i < m_param_count; ++i)
        if (m_host_touched[i].exchange(false) || m_params[i].IsDirty()) m_params[i].ApplyNow();
}

void KvVst::BringDocumentUpToDate() {
    if (!m_active.load()) {
        SyncHostParameters();
        return;
    }
    // The engine runs; nothing here waits for the audio thread, and the
    // refresh queue (whose lock the audio thread takes to queue) is left to
    // the idle. First the values the units took, from the host or from MIDI
    // controllers, whose refresh waits in the queue: each such control reads
    // its unit's value directly, as its queued refresh will again. Then the
    // host values the audio thread has not handed to a unit yet, and those
    // of parameters no unit hands back, are stored in the document quietly:
    // the record stays dirty, so the audio thread still delivers the value.
    for (int32_t i = 0; i < m_param_count; ++i) {
        auto* control = dynamic_cast<CControl*>(m_params[i].GetParameter());
        if (control && control->m_queued.load()) control->Refresh();
    }
    for (int32_t i = 0; i < m_param_count; ++i) {
        param_info& record = m_params[i];
        if (record.IsDirty() || (m_host_touched[i].load() && !record.HandsValuesToUnit())) record.StoreInDocument();
    }
}

// ---- names and properties ----

bool KvVst::getEffectName(char* name) {
    if (!m_plugin_container) return false;
    copyText(name, m_plugin_container->GetName());
    return true;
}

bool KvVst::getVendorString(char* text) {
    copyText(text, kVendor);
    return true;
}

intptr_t KvVst::vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) {
    auto* editor = static_cast<kv_vst_editor*>(getEditor());
    if (editor == nullptr) return 0;
    if (index == kPanelPngRequest) {
        const char* path = static_cast<const char*>(ptr);
        if (path == nullptr || *path == '\0' || !(opt >= 1.0f && opt <= float(kv_vst_editor::kMaxScale))) return 0;
        std::string error;
        // The answer is all the caller gets: it names the file it asked for.
        return editor->RenderPanelPng(path, int(opt), error) ? 1 : 0;
    }
    if (index == kDisplayScaleRequest) {
        return (opt >= 1.0f && opt <= float(kv_vst_editor::kMaxScale) && editor->SetScale(int(opt))) ? 1 : 0;
    }
    return VstEffectBase::vendorSpecific(index, value, ptr, opt);
}

bool KvVst::getProductString(char* text) {
    CKorvaneDocVST* document = m_app.GetDocument();
    if (!document) return false;
    copyText(text, document->GetProduct());
    return true;
}

bool KvVst::getOutputProperties(int32_t index, vst2::VstPinProperties* properties) {
    if (!m_plugin_container || !properties || index < 0) return false;
    *properties = vst2::VstPinProperties{};
    // The same plugs, in the same order, as the output count the host got.
    CPlug2* found = m_plugin_container->FindAudioPlug(DR_OUT, index);
    if (!found) return false;
    CKorvaneDocVST* document = m_app.GetDocument();
    const bool pairs = document && document->HasStereoPairs();
    properties->flags = (numOutputs() >= 2 && numOutputs() % 2 == 0 && pairs)
                            ? (vst2::kVstPinIsActive | vst2::kVstPinIsStereo)
                            : vst2::kVstPinIsActive;
    const std::string name = found->GetName();
    copyText(properties->label, name, sizeof properties->label);
    copyText(properties->shortLabel, name, sizeof properties->shortLabel);
    return true;
}

int32_t KvVst::canDo(const char* text) {
    if (!text || !m_plugin_container) return 0;
    if (std::strcmp(text, "receiveVstMidiEvent") == 0) return m_plugin_container->FindMidiInPlug() ? 1 : -1;
    if (std::strcmp(text, "sendVstMidiEvent") == 0) return m_plugin_container->FindMidiOutPlug() ? 1 : -1;
    return 0;
}

// ---- set-up and life cycle ----

void KvVst::setSampleRate(float sampleRate) {
    // Outside kMinSampleRate..kMaxSampleRate (NaN included) no unit is
    // made for it: the previous rate is kept.
    if (!(sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate) || sampleRate == getSampleRate()) return;
    VstEffectBase::setSampleRate(sampleRate);
    // resume begins with the same stop suspend makes.
    if (m_active.load()) resume();
}

void KvVst::setBlockSize(int32_t blockSize) {
    if (blockSize < 1) return;
    VstEffectBase::setBlockSize(blockSize);
    m_host_block_size = blockSize;
}

void KvVst::WaitWhileBusy() const {
    while (m_busy.load() != 0) std::this_thread::yield();
}

void KvVst::Deactivate() {
    m_active.store(false);
    WaitWhileBusy();
    m_app.StopEngine();
    SyncHostParameters();
}

void KvVst::suspend() { Deactivate(); }

void KvVst::resume() {
    Deactivate();
    CKorvaneDocVST* document = m_app.GetDocument();
    if (!document || !m_plugin_container) return;
    m_app.SetSampleRate(getSampleRate());
    m_incoming.Clear();
    if (m_plugin_container->FindMidiInPlug()) wantEvents(1);
    const bool running = m_app.StartEngine(document->GetRoot());
    needIdle();
    m_replacing_mode.store(true);
    m_latched_mode = kLatchNone;
    if (running) m_active.store(true);
}

int32_t KvVst::fxIdle() {
    vst2::VstEditor* editor = getEditor();
    if (editor && !editor->isOpen()) AppIdle();
    return 1;
}

void KvVst::AppIdle() {
    if (!m_active.load()) SyncHostParameters();
    m_app.OnIdle();
}

void KvVst::ClearInputUnit(ug_vst_in* unit) {
    if (m_in == unit) m_in = nullptr;
}

void KvVst::ClearOutputUnit(ug_vst_out* unit) {
    if (m_out == unit) m_out = nullptr;
}

const vst2::VstTimeInfo* KvVst::GetHostTimeInfo(int32_t request_flags) { return getTimeInfo(request_flags); }

// ---- audio ----

int32_t KvVst::processEvents(vst2::VstEvents* events) {
    if (!events) return 0;
    BusyScope busy(m_busy);
    if (!m_active.load()) return 1;
    const int32_t count = events->numEvents;
    for (int32_t i = 0; i < count; ++i) {
        const vst2::VstEvent* event = events->slots()[i];
        // Past kHostEventCapacity the list drops the newest; the input unit
        // clamps each offset into the block.
        if (event && event->type == vst2::kVstMidiType) m_incoming.Add(*event);
    }
    return 1;
}

void KvVst::process(float** inputs, float** outputs, int32_t sampleFrames) {
    m_replacing_mode.store(false);
    BusyScope busy(m_busy);
    if (!m_active.load()) return;
    RunBlock(inputs, outputs, sampleFrames, false);
}

void KvVst::processReplacing(float** inputs, float** outputs, int32_t sampleFrames) {
    BusyScope busy(m_busy);
    if (!m_active.load()) {
        // A host plays whatever its buffers hold: inactive blocks are silent.
        silenceOutputs(outputs, sampleFrames);
        return;
    }
    RunBlock(inputs, outputs, sampleFrames, true);
}

void KvVst::RunBlock(float** inputs, float** outputs, int32_t frames, bool replacing) {
    KvAudioMaster* master = m_app.GetEngineMaster();
    if (!master) {
        if (replacing) silenceOutputs(outputs, frames);
        return;
    }
    if (m_latched_mode == kLatchNone) m_latched_mode = m_replacing_mode.load() ? kLatchReplacing : kLatchAccumulating;
    if (replacing) {
        // The output unit writes its own channels; the rest must not keep
        // what the host left there. An output unit that adds (the host's
        // first call after resume was the accumulating one) adds into silence.
        const int32_t covered = m_out && m_latched_mode == kLatchReplacing ? m_out->ChannelCount() : 0;
        silenceOutputs(outputs, frames, covered);
    }

    if (m_out) m_out->SetHostBuffers(outputs, numOutputs());
    if (m_in) {
        m_in->SetHostBuffers(inputs, numInputs());
        if (!m_incoming.Empty()) {
            for (int32_t i = 0; i < m_incoming.Size(); ++i) {
                const vst2::VstMidiEvent midi = m_incoming.MidiAt(i);
                const auto b0 = static_cast<uint8_t>(midi.midiData[0]);
                const auto b1 = static_cast<uint8_t>(midi.midiData[1]);
                const auto b2 = static_cast<uint8_t>(midi.midiData[2]);
                m_in->AddHostMidi(midi.deltaFrames, b0 | (b1 << 8) | (b2 << 16), frames);
            }
            m_in->WakeMidiReceivers();
        }
    }
    m_incoming.Clear();

    master->Process(frames);

    if (m_out && m_out->CollectMidiForHost(frames) > 0) SendMidiToHost();
}

void KvVst::SendMidiToHost() {
    m_outgoing.Clear();
    for (const host_midi_message& m : m_out->HostMidi())
        m_outgoing.AddMidi(std::max<int32_t>(0, m.m_delta_frames), m.m_data[0], m.m_data[1], m.m_data[2]);
    if (!m_outgoing.Empty()) sendVstEventsToHost(m_outgoing.Events());
}

}  // namespace kv
