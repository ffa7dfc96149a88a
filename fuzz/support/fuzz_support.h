#pragma once
// What the fuzz targets share: a scratch folder, a quiet message sink, a
// patch with host parameters made through the document API, and the effect
// built in this process from a document the way the plug-in's entry builds
// it, driven through its effect record the way a host drives it.
//
// No test framework here: the targets run under libFuzzer and under the
// replay driver, and a fault must show as a sanitizer report or a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/vst2/vst2.h"

namespace kv {
class KvVst;
}

namespace kv::fuzz {

using Bytes = std::vector<uint8_t>;

// A folder of its own under /dev/shm (or the temp folder), removed with all
// it holds at exit.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string File(const std::string& name) const { return m_path + "/" + name; }
    const std::string& Path() const { return m_path; }
    // Removes everything inside, keeping the folder.
    void Empty() const;

private:
    std::string m_path;
};

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes);

// Messages go nowhere and answer their default button: a fuzz run shows
// thousands of damaged documents.
void SilenceMessages();

// The host callback of the targets: version 2400, nothing else.
intptr_t HostCallback(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

// A patch with host parameters of the kinds the built-in types offer
// (sliders wired out to the host, a list entry, a button), as the document
// file's bytes. Attaches the module database from `folder` for the while.
Bytes ParameterPatch(const std::string& folder);

// The effect on the document `document`, written as name.dat beside the
// copy path name.so in `folder`, opened and given rate and block size as a
// host does before the first resume. Null when the effect refuses the
// document.
class Effect {
public:
    static constexpr float kRate = 48000.0f;
    static constexpr int32_t kBlock = 64;

    static std::unique_ptr<Effect> Open(const ScratchFolder& folder, const std::string& name,
                                        std::span<const uint8_t> document);
    ~Effect();

    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    // Resume, a note on, `blocks` blocks, a note off, one more block,
    // suspend. Skips the blocks when the effect asks for absurd channel
    // counts.
    void Play(int blocks);
    KvVst& Get() { return *m_effect; }
    vst2::AEffect* Record() { return m_record; }

private:
    Effect() = default;
    std::unique_ptr<KvVst> m_effect;
    vst2::AEffect* m_record = nullptr;
};

// The effect on ParameterPatch in a scratch folder of its own, with the bank
// chunk it gives before any input, which targets restore after an input
// that changed the effect so no input depends on the one before. Traps when
// the effect cannot be made: the target would test nothing.
struct ParameterEffect {
    ParameterEffect(const std::string& prefix, const std::string& name);
    void RestoreInitialChunk();

    ScratchFolder folder;
    std::unique_ptr<Effect> effect;
    Bytes initial;
};

}  // namespace kv::fuzz
