#pragma once
// The effect built in the test's own process from its static library, the
// way the entry builds it, and driven through its effect record the way a
// host drives it: for tests that must reach what a loaded copy keeps to
// itself (the application, its command manager, a running unit).
// Needs kv_vst_effect linked.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/containers/container.h"
#include "document/modules/cug.h"
#include "platform/vst2/vst2.h"
#include "plugin/kv_vst.h"
#include "tests/plugin/vst_effect_fixture.h"

namespace kv::test {

class InProcessEffect {
public:
    // A new effect for the copy at `path` (its patch beside it or in it),
    // opened and given the sample rate and block size, as hosts do before
    // the first resume. The former effect, if any, goes first.
    void Open(vst2::audioMasterCallback host, const std::string& path, float rate, int32_t block) {
        Close();
        m_effect = std::make_unique<KvVst>(host, path);
        ASSERT_FALSE(m_effect->constructionFailed());
        m_record = m_effect->getAeffect();
        m_block = block;
        Dispatch(vst2::effOpen);
        Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate);
        Dispatch(vst2::effSetBlockSize, 0, block);
    }
    // Sliders "Alpha" (host parameter 0) and "Beta" (1), Lo 0 V and Hi 10 V,
    // each to its own host output, and what `more` adds: the patch written
    // beside the copy path name.so in `folder`, and an effect opened on it.
    // The module database must be attached.
    void OpenAlphaBeta(vst2::audioMasterCallback host, const TempDir& folder, const std::string& name, float rate,
                       int32_t block, const std::function<void(PluginPatch&)>& more = {}) {
        Close();
        PluginPatch patch(name);
        for (const char* slider_name : {"Alpha", "Beta"}) {
            CUG* slider = patch.Add("Slider", slider_name);
            patch.ToHost(slider, "Signal Out");
            slider->SetName(slider_name);
        }
        if (more) more(patch);
        const std::string path = folder.File(name + ".so");
        ASSERT_TRUE(WriteBytes(platform::DataFilePathFor(path), patch.Write()));
        ASSERT_NO_FATAL_FAILURE(Open(host, path, rate, block));
        ASSERT_EQ(m_record->numParams, 2);
        ASSERT_EQ(m_record->numOutputs, 2);
    }
    void Close() {
        m_effect.reset();
        m_record = nullptr;
    }

    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return m_record->dispatcher(m_record, opcode, index, value, ptr, opt);
    }
    void Resume() { Dispatch(vst2::effMainsChanged, 0, 1); }
    void Suspend() { Dispatch(vst2::effMainsChanged, 0, 0); }
    void SetParameter(int32_t index, float value) { m_record->setParameter(m_record, index, value); }
    float GetParameter(int32_t index) { return m_record->getParameter(m_record, index); }
    // The text an opcode writes to the host's buffer.
    std::string Text(int32_t opcode, int32_t index = 0) {
        char text[256] = {};
        Dispatch(opcode, index, 0, text);
        return text;
    }
    // `count` blocks without inputs.
    void Blocks(int count) {
        Channels in(0, m_block), out(m_record->numOutputs, m_block);
        for (int b = 0; b < count; ++b) m_record->processReplacing(m_record, in.Ptr(), out.Ptr(), m_block);
    }
    // The last sample of each output after enough blocks for slider ramps to
    // end; the buffers start at 9 so an output left unwritten shows.
    std::vector<float> Settled() {
        Channels in(0, m_block), out(m_record->numOutputs, m_block, 9.0f);
        for (int b = 0; b < 40; ++b) m_record->processReplacing(m_record, in.Ptr(), out.Ptr(), m_block);
        std::vector<float> last;
        for (const std::vector<float>& channel : out.data) last.push_back(channel[static_cast<size_t>(m_block) - 1]);
        return last;
    }
    KvVst& Effect() { return *m_effect; }
    // The plug-in container's module of that name, or null.
    CUG* Module(const std::string& name) {
        for (CUG* module : m_effect->GetPluginContainer()->GetChildModules())
            if (module->GetName() == name) return module;
        return nullptr;
    }

protected:
    std::unique_ptr<KvVst> m_effect;
    vst2::AEffect* m_record = nullptr;
    int32_t m_block = 0;
};

}  // namespace kv::test
