#pragma once
// The plug-in side of the VST 2 interface: a base class that owns the effect
// record a host sees, turns the host's dispatcher opcodes and its process and
// parameter calls into virtual operations under their usual VST 2 names, and
// offers the host's services (automation, time, events, I/O changes) as
// typed calls. An effect derives from it and overrides what it supports;
// every operation it does not override answers as a VST 2 host expects of
// an effect that lacks it (0, false, an empty text).
//
// The C side: the record's dispatcher, process, processReplacing,
// setParameter and getParameter are static functions that find the object
// through AEffect::object, check that the record is ours (magic, object,
// record address) and answer 0 otherwise. No exception leaves them: a
// throwing operation answers 0 (an empty text, no effect), and a throwing
// processReplacing leaves silence in the host's outputs.
//
// Texts: the base gives each text operation a zeroed scratch buffer of
// kTextScratch bytes and copies the text into the host's buffer cut to the
// byte count given below, always terminated:
//   program names        24 bytes (23 characters), the interface's limit;
//   parameter name, label and display
//                        32 bytes (31 characters): the interface documents
//                        8, which cuts most names, while the Linux hosts we
//                        know give 64 bytes or more;
//   effect name          32 bytes;  vendor and product  64 bytes;
//   pin labels           64 and 8 bytes.
// Indices and numbers reach the operations as the host sent them (a 64-bit
// value outside the int32 range is saturated, never wrapped into range):
// range checks and other policies belong to the derived effect.
//
// Host calls before the host knows the effect: the entry returns the record
// only after the constructor, so a host cannot place calls the constructor
// makes. ioChanged, updateDisplay, wantEvents and needIdle made before the
// host's first dispatcher call are queued and sent at that call (once
// each); other host calls made then answer 0 without reaching the host.
//
// Threads: the dispatcher comes on the host's GUI thread, except
// effProcessEvents (audio thread); process, processReplacing on the audio
// thread; setParameter and getParameter on any thread. Each override states
// which thread may call it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/vst2/vst2.h"
#include "platform/vst2/vst_editor.h"
#include "platform/vst2/vst_time_info.h"

namespace kv::vst2 {

class VstEffectBase {
public:
    static constexpr size_t kTextScratch = 256;
    static constexpr size_t kProgramNameBytes = kVstMaxProgNameLen;
    static constexpr size_t kParamTextBytes = 32;
    static constexpr size_t kEffectNameBytes = kVstMaxEffectNameLen;
    static constexpr size_t kVendorBytes = kVstMaxVendorStrLen;
    static constexpr size_t kProductBytes = kVstMaxProductStrLen;
    static constexpr int32_t kVstVersion = 2400;

    // host: the callback the entry received (may be null in tests: every
    // host call then answers 0). The record starts with the given program
    // and parameter counts, no channels, no flags, unique id 0, version 1,
    // 44100 Hz and 1024-frame blocks.
    VstEffectBase(audioMasterCallback host, int32_t num_programs, int32_t num_params);
    virtual ~VstEffectBase();
    VstEffectBase(const VstEffectBase&) = delete;
    VstEffectBase& operator=(const VstEffectBase&) = delete;

    // The record handed to the host; its object field points back here.
    AEffect* getAeffect() { return &m_effect; }
    // The effect behind a record, or null when the record is not one of ours.
    static VstEffectBase* fromEffect(AEffect* effect);

    // Set by a constructor that could not build the effect; the entry then
    // deletes it and answers null.
    bool constructionFailed() const { return m_construction_failed; }

    // ---- Record fields (construction, or GUI thread followed by ioChanged) ----
    void setNumPrograms(int32_t n) { m_effect.numPrograms = n; }
    void setNumParams(int32_t n) { m_effect.numParams = n; }
    void setNumInputs(int32_t n) { m_effect.numInputs = n; }
    void setNumOutputs(int32_t n) { m_effect.numOutputs = n; }
    void setUniqueID(int32_t id) { m_effect.uniqueID = id; }
    void setVersion(int32_t version) { m_effect.version = version; }
    void setInitialDelay(int32_t frames) { m_effect.initialDelay = frames; }
    void isSynth(bool on = true) { setFlag(effFlagsIsSynth, on); }
    void programsAreChunks(bool on = true) { setFlag(effFlagsProgramChunks, on); }
    void canProcessReplacing(bool on = true) { setFlag(effFlagsCanReplacing, on); }
    void canMono(bool on = true) { setFlag(effFlagsCanMono, on); }
    void hasVu(bool on = true) { setFlag(effFlagsHasVu, on); }
    void hasClip(bool on = true) { setFlag(effFlagsHasClip, on); }
    void noSoundInStop(bool on = true) { setFlag(effFlagsNoSoundInStop, on); }
    int32_t numPrograms() const { return m_effect.numPrograms; }
    int32_t numParams() const { return m_effect.numParams; }
    int32_t numInputs() const { return m_effect.numInputs; }
    int32_t numOutputs() const { return m_effect.numOutputs; }
    int32_t flags() const { return m_effect.flags; }

    // The effect owns its editor; the editor flag follows its presence. An
    // editor that uses the derived effect's members must be reset
    // (setEditor(nullptr)) in the derived destructor.
    void setEditor(std::unique_ptr<VstEditor> editor);
    VstEditor* getEditor() const { return m_editor.get(); }

    float getSampleRate() const { return m_sample_rate; }
    int32_t getBlockSize() const { return m_block_size; }
    int32_t getCurProgram() const { return m_cur_program; }

    // ---- Host services (any thread unless said) ----
    // audioMasterVersion: the host's VST version, 0 from a host too old to answer.
    intptr_t getMasterVersion();
    // setParameter (index, value), then tells the host (audioMasterAutomate).
    void setParameterAutomated(int32_t index, float value);
    // Only tells the host that a parameter took a value (audioMasterAutomate).
    void automateHost(int32_t index, float value);
    bool beginEdit(int32_t index);
    bool endEdit(int32_t index);
    // The record's channel counts, delay or flags changed (GUI thread).
    bool ioChanged();
    // Program or parameter names changed (GUI thread).
    bool updateDisplay();
    // The effect wants MIDI events (deprecated call that old hosts still read).
    bool wantEvents(int32_t filter = 1);
    // The effect wants effIdle calls (deprecated).
    bool needIdle();
    // The host's transport, or null; filter: the VstTimeInfoFlags wanted (audio thread).
    VstTimeInfo* getTimeInfo(int32_t filter);
    // Events for the host: the record must stay valid until the call returns (audio thread).
    bool sendVstEventsToHost(VstEvents* events);
    // Asks the host to resize the editor's window (GUI thread).
    bool sizeWindow(int32_t width, int32_t height);
    // audioMasterCanDo: 1 yes, -1 no, 0 unknown.
    intptr_t canHostDo(const char* text);

    // Copies text into dst, cut to bytes - 1 characters and terminated; for
    // overrides that write into the scratch buffers.
    static void copyText(char* dst, std::string_view text, size_t bytes = kTextScratch);

    // ---- Operations the host reaches (override what the effect supports) ----
    // The whole dispatcher; an override can answer opcodes of its own and
    // pass the rest to VstEffectBase::dispatcher. effClose does not come
    // here: it calls close() and deletes the effect.
    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    // effOpen, effClose (the object is deleted right after close returns).
    virtual void open() {}
    virtual void close() {}

    // Programs (GUI thread).
    // Default: selects program when 0 <= program < numPrograms.
    virtual void setProgram(int32_t program);
    virtual int32_t getProgram() { return m_cur_program; }
    virtual void setProgramName(const char* name) { (void)name; }
    virtual void getProgramName(char* name) { (void)name; }
    virtual bool getProgramNameIndexed(int32_t category, int32_t index, char* text) {
        (void)category, (void)index, (void)text;
        return false;
    }
    virtual bool copyProgram(int32_t destination) {
        (void)destination;
        return false;
    }
    virtual bool beginSetProgram() { return false; }
    virtual bool endSetProgram() { return false; }

    // Parameters. setParameter and getParameter: any thread.
    virtual void setParameter(int32_t index, float value) { (void)index, (void)value; }
    virtual float getParameter(int32_t index) {
        (void)index;
        return 0.0f;
    }
    virtual void getParameterLabel(int32_t index, char* label) { (void)index, (void)label; }
    virtual void getParameterDisplay(int32_t index, char* text) { (void)index, (void)text; }
    virtual void getParameterName(int32_t index, char* text) { (void)index, (void)text; }
    virtual bool canParameterBeAutomated(int32_t index) {
        (void)index;
        return true;
    }
    // text null: does the effect parse texts at all.
    virtual bool string2parameter(int32_t index, char* text) {
        (void)index, (void)text;
        return false;
    }

    // State chunk (GUI thread). getChunk points *data at bytes that stay
    // valid until the next getChunk and answers their count (0: none).
    virtual int32_t getChunk(void** data, bool isPreset) {
        (void)data, (void)isPreset;
        return 0;
    }
    virtual int32_t setChunk(void* data, int32_t byteSize, bool isPreset) {
        (void)data, (void)byteSize, (void)isPreset;
        return 0;
    }

    // Set-up and life cycle (GUI thread). The defaults store the value.
    virtual void setSampleRate(float sampleRate) { m_sample_rate = sampleRate; }
    virtual void setBlockSize(int32_t blockSize) { m_block_size = blockSize; }
    // effMainsChanged 0 and 1.
    virtual void suspend() {}
    virtual void resume() {}
    virtual int32_t startProcess() { return 0; }
    virtual int32_t stopProcess() { return 0; }
    virtual bool setBypass(bool onOff) {
        (void)onOff;
        return false;
    }
    // effIdle (deprecated, still sent by some hosts).
    virtual int32_t fxIdle() { return 0; }

    // Audio (audio thread). processEvents: the record is valid only during the call.
    virtual int32_t processEvents(VstEvents* events) {
        (void)events;
        return 0;
    }
    // Accumulating: adds into the outputs.
    virtual void process(float** inputs, float** outputs, int32_t sampleFrames) {
        (void)inputs, (void)outputs, (void)sampleFrames;
    }
    // Replacing: writes the outputs. Default: silence.
    virtual void processReplacing(float** inputs, float** outputs, int32_t sampleFrames);

    // Names and properties (GUI thread).
    virtual bool getEffectName(char* name) {
        (void)name;
        return false;
    }
    virtual bool getVendorString(char* text) {
        (void)text;
        return false;
    }
    virtual bool getProductString(char* text) {
        (void)text;
        return false;
    }
    virtual int32_t getVendorVersion() { return 0; }
    virtual int32_t getVstVersion() { return kVstVersion; }
    // Default: synth when the synth flag is set, else unknown.
    virtual int32_t getPlugCategory();
    // The record arrives zeroed; true when filled.
    virtual bool getInputProperties(int32_t index, VstPinProperties* properties) {
        (void)index, (void)properties;
        return false;
    }
    virtual bool getOutputProperties(int32_t index, VstPinProperties* properties) {
        (void)index, (void)properties;
        return false;
    }
    // 1 can, -1 cannot, 0 does not know.
    virtual int32_t canDo(const char* text) {
        (void)text;
        return 0;
    }
    virtual int32_t getGetTailSize() { return 0; }
    virtual intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) {
        (void)index, (void)value, (void)ptr, (void)opt;
        return 0;
    }

protected:
    void setConstructionFailed() { m_construction_failed = true; }
    // Sends a host request now; 0 without a host or before the host knows the effect.
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    // Writes silence to the output channels from first_channel (below 0:
    // from 0) to numOutputs - 1; null buffers are skipped, and nothing is
    // written for null outputs or frames <= 0.
    void silenceOutputs(float** outputs, int32_t frames, int32_t first_channel = 0) const;

private:
    enum DeferredCall : uint32_t {
        kDeferIoChanged = 1u << 0,
        kDeferUpdateDisplay = 1u << 1,
        kDeferWantEvents = 1u << 2,
        kDeferNeedIdle = 1u << 3,
    };

    void setFlag(int32_t flag, bool on) { m_effect.flags = on ? (m_effect.flags | flag) : (m_effect.flags & ~flag); }
    bool deferOrCall(DeferredCall which, int32_t opcode, intptr_t value);
    void goLive();
    bool audioPointersValid(float** inputs, float** outputs) const;

    static intptr_t dispatcherEntry(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float opt) noexcept;
    static void processEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames) noexcept;
    static void processReplacingEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames) noexcept;
    static void setParameterEntry(AEffect* effect, int32_t index, float value) noexcept;
    static float getParameterEntry(AEffect* effect, int32_t index) noexcept;

    AEffect m_effect{};
    audioMasterCallback m_host;
    std::unique_ptr<VstEditor> m_editor;
    float m_sample_rate = 44100.0f;
    int32_t m_block_size = 1024;
    int32_t m_cur_program = 0;
    bool m_construction_failed = false;
    // False until the host's first dispatcher call: the host cannot know the
    // effect before that, so notifications wait in m_deferred.
    std::atomic<bool> m_live{false};
    std::atomic<uint32_t> m_deferred{0};
    std::atomic<int32_t> m_deferred_want_filter{1};
};

// The factory the entry calls: a new effect, or null when it cannot be made.
using VstEffectFactory = VstEffectBase* (*)(audioMasterCallback host);

// What the exported entry does: asks the host for its version (opcode
// audioMasterVersion, every other argument 0) and answers null when it says
// 0; makes one effect through the factory and answers its record, or null
// (deleting the effect) when the factory gives none, throws or the effect's
// constructor reports failure. Never throws.
AEffect* VstPluginEntry(audioMasterCallback host, VstEffectFactory factory) noexcept;

}  // namespace kv::vst2

// Defines the plug-in's exported entry points in the one source file of the
// plug-in library that uses it: "VSTPluginMain", and "main" (the same
// function under the name older hosts look up; C++ reserves main, so the
// symbol gets it through an assembler name). FACTORY: a function or
// captureless lambda taking the host callback and returning a new
// VstEffectBase-derived effect.
#define KV_VST2_PLUGIN_ENTRY(FACTORY)                                                                        \
    extern "C" __attribute__((visibility("default"))) ::kv::vst2::AEffect* VSTPluginMain(                  \
        ::kv::vst2::audioMasterCallback host) {                                                            \
        return ::kv::vst2::VstPluginEntry(host, FACTORY);                                                  \
    }                                                                                                      \
    extern "C" __attribute__((visibility("default"), alias("VSTPluginMain"))) ::kv::vst2::AEffect*         \
    kv_vst2_plugin_main(::kv::vst2::audioMasterCallback host) __asm__("main")
