/*
 * Makes scratch folders, a patch with host parameters, and a plug-in effect that the fuzz targets
 * drive in their own process. ParameterPatch builds a document in memory and returns its bytes.
 * Effect::Open writes such bytes to disk and constructs the effect from the path. From then on,
 * calls go through the effect record, by way of Dispatch or directly for audio. ParameterEffect
 * joins these steps and keeps the first bank chunk as the state to return to.
 */
#include "fuzz/support/fuzz_support.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "builtin/builtin_modules.h"
#include "document/containers/container.h"
#include "document/file/korvane_doc_base.h"
#include "document/modules/cug.h"
#include "document/modules/plug2.h"
#include "engine/registry/module_info.h"
#include "engine/registry/module_info_list.h"
#include "platform/messages/message_sink.h"
#include "platform/resource/own_library.h"
#include "plugin/kv_vst.h"

namespace kv::fuzz {

namespace {

std::string TempRoot() {
    std::error_code error;
    // With the error code passed, a missing /dev/shm gives false instead of throwing. An empty
    // TMPDIR counts as unset.
    if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& prefix) {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string. If
    // it fails, m_path stays empty and the destructor removes nothing.
    std::string pattern = TempRoot() + "/" + prefix + "-XXXXXX";
    if (::mkdtemp(pattern.data())) m_path = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code error;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, error);
}

void ScratchFolder::Empty() const {
    std::error_code error;
    // A folder that can't be opened gives the end iterator, so the loop body doesn't run.
    for (const auto& entry : std::filesystem::directory_iterator(m_path, error))
        std::filesystem::remove_all(entry.path(), error);
}

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
    // An existing file of that name is replaced. If the open fails, the write does nothing and the
    // result is false.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

void SilenceMessages() {
    platform::SetMessageSink(
        [](const platform::MessageRequest& request) { return platform::DefaultAnswer(request.buttons); });
}

intptr_t HostCallback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

Bytes ParameterPatch(const std::string& folder) {
    RegisterBuiltinModules();
    AttachModuleDatabase(folder);
    Bytes bytes;
    {
        // The inner scope destroys the document before the module database is released below; the
        // bytes are declared outside it to outlive both.
        CKorvaneDocVST document(nullptr);
        if (document.NewDocument() && document.GetRoot()) {
            CContainer* root = document.GetRoot();
            auto* plugin = static_cast<CContainer*>(CContainer::CreateForModuleType(FindBuiltInType("Container")));
            root->AddChild(plugin);
            plugin->SetName("Params");
            auto add = [&](const char* type_name, const char* name) -> CUG* {
                Module_Info* type = FindBuiltInType(type_name);
                CDocOb* made = type ? type->CreateDocObject() : nullptr;
                auto* module = made ? dynamic_cast<CUG*>(made) : nullptr;
                // Until AddChild the object has no owner, so one that isn't a CUG is deleted here.
                // An unknown type name also ends here, with null.
                if (!module) {
                    delete made;
                    return nullptr;
                }
                plugin->AddChild(module);
                module->SetName(name);
                return module;
            };
            for (const char* name : {"Cutoff", "Resonance", "Volume"}) {
                CUG* slider = add("Slider", name);
                CPlug2* out = slider ? slider->FindPlugByName("Signal Out") : nullptr;
                // Looked up again for each slider, because the plug found on the previous pass may
                // already be wired.
                CPlug2* spare = plugin->GetIoModule()->FindLastContainerIOPlug();
                if (out && spare) out->ConnectTo(spare);
            }
            add("List Entry", "Wave");
            add("Button", "Hold");
            bytes = document.WriteDocumentBytes();
        }
    }
    ReleaseModuleDatabase();
    return bytes;
}

std::unique_ptr<Effect> Effect::Open(const ScratchFolder& folder, const std::string& name,
                                     std::span<const uint8_t> document) {
    const std::string path = folder.File(name + ".so");
    // The constructor below gets only a path, so the document must be on disk first. Nothing is
    // written at the .so path itself.
    if (!WriteFile(platform::DataFilePathFor(path), document)) return nullptr;
    std::unique_ptr<Effect> effect(new Effect);
    effect->m_effect = std::make_unique<KvVst>(&HostCallback, path);
    if (effect->m_effect->constructionFailed()) return nullptr;
    // Dispatch goes through this record, so it must be set before the first opcode is sent.
    effect->m_record = effect->m_effect->getAeffect();
    effect->Dispatch(vst2::effOpen);
    effect->Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, kRate);
    effect->Dispatch(vst2::effSetBlockSize, 0, kBlock);
    return effect;
}

// Defined here, where KvVst is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
Effect::~Effect() = default;

intptr_t Effect::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return m_record->dispatcher(m_record, opcode, index, value, ptr, opt);
}

void Effect::Play(int blocks) {
    const int32_t inputs = m_record->numInputs;
    const int32_t outputs = m_record->numOutputs;
    // A negative count would turn into a huge size_t in the vectors below. This returns before the
    // resume, so no notes or suspend are sent either.
    if (inputs < 0 || outputs < 0 || inputs > 256 || outputs > 256) return;
    std::vector<std::vector<float>> in(static_cast<size_t>(inputs), std::vector<float>(kBlock, 0.25f));
    std::vector<std::vector<float>> out(static_cast<size_t>(outputs), std::vector<float>(kBlock, 0.0f));
    std::vector<float*> in_ptr, out_ptr;
    for (auto& c : in) in_ptr.push_back(c.data());
    for (auto& c : out) out_ptr.push_back(c.data());

    auto send = [&](uint8_t status, uint8_t data1, uint8_t data2) {
        vst2::VstMidiEvent event{};
        event.type = vst2::kVstMidiType;
        event.byteSize = sizeof(event);
        // Must stay below kBlock. With 4 blocks of 64 frames, the note on falls at frame 3 and the
        // note off at 4 * 64 + 3 = 259.
        event.deltaFrames = 3;
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(data1);
        event.midiData[2] = static_cast<char>(data2);
        vst2::VstEvents events{};
        events.numEvents = 1;
        // Both structures live on this stack frame, so they are valid only during the Dispatch
        // call.
        events.events[0] = reinterpret_cast<vst2::VstEvent*>(&event);
        Dispatch(vst2::effProcessEvents, 0, 0, &events);
    };
    auto block = [&] {
        m_record->processReplacing(m_record, in_ptr.empty() ? nullptr : in_ptr.data(),
                                   out_ptr.empty() ? nullptr : out_ptr.data(), kBlock);
    };

    Dispatch(vst2::effMainsChanged, 0, 1);
    send(0x90, 60, 100);
    for (int b = 0; b < blocks; ++b) block();
    send(0x80, 60, 0);
    block();
    Dispatch(vst2::effMainsChanged, 0, 0);
}

// The folder is declared before the effect, so it is made first and removed only after the effect
// is destroyed.
ParameterEffect::ParameterEffect(const std::string& prefix, const std::string& name) : folder(prefix) {
    SilenceMessages();
    effect = Effect::Open(folder, name, ParameterPatch(folder.Path()));
    if (!effect || !effect->Get().GetPluginContainer()) __builtin_trap();
    void* chunk = nullptr;
    const intptr_t size = effect->Dispatch(vst2::effGetChunk, 0, 0, &chunk);
    if (size <= 0 || !chunk) __builtin_trap();
    // Copied, so the saved state doesn't depend on how long the effect keeps its own buffer.
    initial.assign(static_cast<uint8_t*>(chunk), static_cast<uint8_t*>(chunk) + size);
}

void ParameterEffect::RestoreInitialChunk() {
    // Index 0 selects the bank, as in the effGetChunk call that filled the saved bytes; 1 would
    // mean a single program.
    effect->Dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(initial.size()), initial.data());
}

}  // namespace kv::fuzz
