/*
 * Loads a VST 2 plug-in library, drives its effect through the dispatcher and the record's
 * function pointers, and answers the requests the plug-in sends back. Load finds the entry point,
 * checks the record and registers it in a global table; the static callback uses that table to
 * reach the right host object. MIDI and automation coming from the plug-in collect in fixed arrays
 * until the Take calls empty them. The usual order is Load, Open, rate and block size, Resume,
 * StartProcess, then audio; Close undoes it.
 */
#include "platform/vst2/vst_plugin_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace kv::vst2 {
namespace {

// Plug-ins call back with their effect pointer; a fixed table maps it to its
// host without a lock, so requests from the audio thread never wait.
constexpr size_t kMaxHosts = 256;
// A slot is free while host is null. The host field claims the slot, and the effect field is what
// lookups match.
struct HostSlot {
    std::atomic<AEffect*> effect{nullptr};
    std::atomic<VstPluginHost*> host{nullptr};
};
HostSlot g_hosts[kMaxHosts];

// The host whose plug-in entry is running on this thread: plug-ins ask for
// the host version from inside the entry, before their record is known.
thread_local VstPluginHost* t_loading = nullptr;

// The compare-exchange lets just one thread claim a free slot. The effect is stored after the
// host, so a lookup that matches the effect finds the host already in place. False means all 256
// slots are taken.
bool Register(AEffect* effect, VstPluginHost* host) {
    for (HostSlot& s : g_hosts) {
        VstPluginHost* expected = nullptr;
        if (s.host.compare_exchange_strong(expected, host)) {
            s.effect.store(effect, std::memory_order_release);
            return true;
        }
    }
    return false;
}

// The effect is cleared before the host, the reverse of Register: otherwise the slot could be
// claimed again while it still matched the old effect.
void Unregister(VstPluginHost* host) {
    for (HostSlot& s : g_hosts) {
        if (s.host.load(std::memory_order_acquire) == host) {
            s.effect.store(nullptr, std::memory_order_release);
            s.host.store(nullptr, std::memory_order_release);
        }
    }
}

// A null or unregistered effect falls back to the host loading on this thread, which is null
// outside Load's call to the entry.
VstPluginHost* Find(AEffect* effect) {
    if (effect) {
        for (HostSlot& s : g_hosts) {
            if (s.effect.load(std::memory_order_acquire) == effect) return s.host.load(std::memory_order_acquire);
        }
    }
    return t_loading;
}

// Catches everything so that no exception travels back into the plug-in's code. With no host to
// ask, only the version gets a real answer, since a plug-in told 0 there usually refuses to load.
intptr_t HostCallbackEntry(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    try {
        VstPluginHost* host = Find(effect);
        if (!host) return opcode == audioMasterVersion ? VstPluginHost::kHostVersion : 0;
        return host->HostCallback(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

// Copies a text into a plug-in's buffer of the interface's size.
void PutText(void* ptr, const std::string& text, size_t limit) {
    // The limit counts the terminator: 24 bytes hold at most 23 characters, and longer texts are
    // cut.
    if (!ptr || limit == 0) return;
    size_t n = std::min(text.size(), limit - 1);
    std::memcpy(ptr, text.data(), n);
    static_cast<char*>(ptr)[n] = '\0';
}

// True when sym lies in the object that handle loaded (and not in one of its
// dependencies, which dlsym also searches).
bool SymbolInLibrary(void* handle, void* sym) {
    link_map* lib = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &lib) != 0 || !lib) return false;
    Dl_info info;
    // The loader keeps one link_map per loaded object, so comparing the two pointers tells whether
    // the symbol's owner is this library.
    link_map* owner = nullptr;
    if (!::dladdr1(sym, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || !owner) return false;
    return owner == lib;
}

// dlerror forgets its message once read and may return null, which a std::string cannot be built
// from.
std::string DlError() {
    const char* e = ::dlerror();
    return e ? e : "unknown error";
}

}  // namespace

VstPluginHost::VstPluginHost(std::string vendor, std::string product)
    : m_vendor(std::move(vendor)),
      m_product(std::move(product)),
      m_midi_out(new VstMidiEvent[kMidiOutCapacity]),
      m_automation(new VstAutomation[kAutomationCapacity]) {}

VstPluginHost::~VstPluginHost() { Close(); }

bool VstPluginHost::Load(const std::string& path) {
    // One object holds one plug-in at a time, so the previous one is closed even if the new load
    // then fails.
    Close();
    m_error.clear();
    m_loader_error.clear();
    m_failed_step = VstLoadStep::Loaded;
    m_path = path;
    ::dlerror();
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call, and RTLD_LOCAL keeps
    // the plug-in's symbols from being used to resolve those of libraries loaded later.
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        m_loader_error = DlError();
        m_error = path + ": cannot load: " + m_loader_error;
        m_failed_step = VstLoadStep::Library;
        return false;
    }
    VstPluginMainProc entry = nullptr;
    std::string lookup_error;
    for (const char* name : {"VSTPluginMain", "main"}) {
        ::dlerror();
        void* sym = ::dlsym(lib, name);
        if (!sym) {
            lookup_error = DlError();
            continue;
        }
        // A match found in a dependency does not count, and the search goes on with the next name.
        if (!SymbolInLibrary(lib, sym)) continue;
        entry = reinterpret_cast<VstPluginMainProc>(sym);
        break;
    }
    if (!entry) {
        m_error = path + ": no VST 2 entry point (VSTPluginMain or main): " + lookup_error;
        m_failed_step = VstLoadStep::Entry;
        ::dlclose(lib);
        return false;
    }

    AEffect* effect = nullptr;
    // The earlier value is put back afterwards, so a plug-in whose entry loads another plug-in on
    // the same thread gets its own host again.
    VstPluginHost* outer = t_loading;
    t_loading = this;
    try {
        effect = entry(&HostCallbackEntry);
    } catch (...) {
        effect = nullptr;
    }
    t_loading = outer;

    if (!effect) {
        m_error = path + ": the plug-in's entry point returned no effect";
        m_failed_step = VstLoadStep::Effect;
        ::dlclose(lib);
        return false;
    }
    // The magic is checked before any function pointer in the record is used.
    if (effect->magic != kEffectMagic) {
        char buf[96];
        std::snprintf(buf, sizeof buf, ": not a VST 2 plug-in (magic 0x%08X is not 'VstP')", uint32_t(effect->magic));
        m_error = path + buf;
        m_failed_step = VstLoadStep::Effect;
        ::dlclose(lib);
        return false;
    }
    if (!effect->dispatcher) {
        m_error = path + ": the plug-in's effect has no dispatcher";
        m_failed_step = VstLoadStep::Effect;
        ::dlclose(lib);
        return false;
    }
    if (!Register(effect, this)) {
        // The effect cannot be told apart from others in callbacks; close it
        // properly so that it does not leak.
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        ::dlclose(lib);
        m_error = path + ": too many plug-ins loaded at once";
        m_failed_step = VstLoadStep::Effect;
        return false;
    }
    // The members are set only after every check has passed, so a failed Load leaves the object
    // closed. effOpen is not sent here; that is left to Open.
    m_library = lib;
    m_effect = effect;
    return true;
}

void VstPluginHost::Close() {
    if (m_effect) {
        // The order matters: processing stops first, then effClose lets the plug-in delete its
        // effect while its callbacks can still find this host. Only then is the slot released, and
        // the library is unloaded last because the plug-in's code lives in it.
        if (m_resumed) Suspend();
        Dispatch(effClose);
        Unregister(this);
        m_effect = nullptr;
    }
    if (m_library) {
        ::dlclose(m_library);
        m_library = nullptr;
    }
    m_resumed = false;
}

// Answers 0 both without an effect and after an exception, so callers cannot tell these from a
// plug-in that answered 0.
intptr_t VstPluginHost::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (!m_effect) return 0;
    try {
        return m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

void VstPluginHost::Open() { Dispatch(effOpen); }

void VstPluginHost::SetSampleRate(float rate) {
    // Written as a negation so that NaN is rejected too. A valid rate is kept even with no plug-in
    // loaded, because the transport arithmetic divides by it.
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    m_sample_rate = rate;
    Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

void VstPluginHost::SetBlockSize(int32_t frames) {
    if (frames < 1) return;
    m_block_size = frames;
    Dispatch(effSetBlockSize, 0, frames);
}

void VstPluginHost::Resume() {
    // The m_resumed guard here and in Suspend means a repeated call sends no second
    // effMainsChanged.
    if (!m_effect || m_resumed) return;
    Dispatch(effMainsChanged, 0, 1);
    m_resumed = true;
}

void VstPluginHost::Suspend() {
    if (!m_effect || !m_resumed) return;
    // Processing ends before the mains go off, so the plug-in sees effStopProcess ahead of
    // effMainsChanged 0.
    StopProcess();
    Dispatch(effMainsChanged, 0, 0);
    m_resumed = false;
}

void VstPluginHost::StartProcess() {
    if (m_processing || !m_effect) return;
    Dispatch(effStartProcess);
    m_processing = true;
}

void VstPluginHost::StopProcess() {
    if (!m_processing) return;
    Dispatch(effStopProcess);
    m_processing = false;
}

// The counts are read from the live record each time, as a plug-in may change them. Negative ones
// become 0 because they bound loops and index checks.
int32_t VstPluginHost::NumPrograms() const { return m_effect ? std::max(m_effect->numPrograms, 0) : 0; }
int32_t VstPluginHost::NumParams() const { return m_effect ? std::max(m_effect->numParams, 0) : 0; }
int32_t VstPluginHost::NumInputs() const { return m_effect ? std::max(m_effect->numInputs, 0) : 0; }
int32_t VstPluginHost::NumOutputs() const { return m_effect ? std::max(m_effect->numOutputs, 0) : 0; }
int32_t VstPluginHost::Flags() const { return m_effect ? m_effect->flags : 0; }
int32_t VstPluginHost::UniqueId() const { return m_effect ? m_effect->uniqueID : 0; }
int32_t VstPluginHost::Version() const { return m_effect ? m_effect->version : 0; }
int32_t VstPluginHost::InitialDelay() const { return m_effect ? m_effect->initialDelay : 0; }
// Needs the flag as well as the function pointer; without either, ProcessReplacing falls back to
// the accumulating call.
bool VstPluginHost::CanReplacing() const {
    return m_effect && (m_effect->flags & effFlagsCanReplacing) && m_effect->processReplacing;
}

// The buffer starts zeroed, so an opcode the plug-in ignores gives an empty string, and the forced
// last zero ends a text that fills the buffer.
std::string VstPluginHost::GetText(int32_t opcode, int32_t index) {
    char buf[kTextBuffer] = {};
    Dispatch(opcode, index, 0, buf);
    buf[kTextBuffer - 1] = '\0';
    return buf;
}

bool VstPluginHost::ValidParam(int32_t index) const { return index >= 0 && index < NumParams(); }

int32_t VstPluginHost::GetProgram() { return int32_t(Dispatch(effGetProgram)); }

void VstPluginHost::SetProgram(int32_t program) {
    // With 16 programs, 0 to 15 pass. The change is sent between a begin and an end call so that
    // the plug-in can treat it as one step.
    if (program < 0 || program >= NumPrograms()) return;
    Dispatch(effBeginSetProgram);
    Dispatch(effSetProgram, 0, program);
    Dispatch(effEndSetProgram);
}

std::string VstPluginHost::GetProgramName() { return GetText(effGetProgramName, 0); }

void VstPluginHost::SetProgramName(const std::string& name) {
    char buf[kVstMaxProgNameLen] = {};
    PutText(buf, name, sizeof buf);
    Dispatch(effSetProgramName, 0, 0, buf);
}

// On false, name keeps its old content; only an answer of exactly 1 counts as success.
bool VstPluginHost::GetProgramNameIndexed(int32_t index, std::string& name) {
    if (index < 0 || index >= NumPrograms()) return false;
    char buf[kTextBuffer] = {};
    // value: the category, -1 for all
    if (Dispatch(effGetProgramNameIndexed, index, -1, buf) != 1) return false;
    buf[kTextBuffer - 1] = '\0';
    name = buf;
    return true;
}

float VstPluginHost::GetParameter(int32_t index) {
    // ValidParam also covers a missing effect: NumParams is then 0, no index passes, and m_effect
    // is not dereferenced.
    if (!ValidParam(index) || !m_effect->getParameter) return 0.0f;
    try {
        return m_effect->getParameter(m_effect, index);
    } catch (...) {
        return 0.0f;
    }
}

void VstPluginHost::SetParameter(int32_t index, float value) {
    if (!ValidParam(index) || !m_effect->setParameter) return;
    try {
        m_effect->setParameter(m_effect, index, value);
    } catch (...) {
    }
}

std::string VstPluginHost::GetParamName(int32_t index) { return ValidParam(index) ? GetText(effGetParamName, index) : ""; }
std::string VstPluginHost::GetParamLabel(int32_t index) { return ValidParam(index) ? GetText(effGetParamLabel, index) : ""; }
std::string VstPluginHost::GetParamDisplay(int32_t index) {
    return ValidParam(index) ? GetText(effGetParamDisplay, index) : "";
}
bool VstPluginHost::CanBeAutomated(int32_t index) { return ValidParam(index) && Dispatch(effCanBeAutomated, index) == 1; }

std::vector<uint8_t> VstPluginHost::GetChunk(bool is_preset) {
    void* data = nullptr;
    // The plug-in owns these bytes and may reuse them at the next request, so they are copied at
    // once. Index 1 asks for the current program, 0 for the whole bank. An empty result stands for
    // no chunk as well as for a copy that could not be allocated.
    intptr_t size = Dispatch(effGetChunk, is_preset ? 1 : 0, 0, &data);
    if (size <= 0 || !data) return {};
    const uint8_t* p = static_cast<const uint8_t*>(data);
    try {
        return std::vector<uint8_t>(p, p + size);
    } catch (...) {
        return {};
    }
}

intptr_t VstPluginHost::SetChunk(std::span<const uint8_t> data, bool is_preset) {
    if (!m_effect) return 0;
    // The interface passes a non-const pointer: give the plug-in its own copy.
    std::vector<uint8_t> copy;
    try {
        copy.assign(data.begin(), data.end());
    } catch (...) {
        return 0;
    }
    // The copy lives until this call returns, so the plug-in must take what it needs before then.
    return Dispatch(effSetChunk, is_preset ? 1 : 0, intptr_t(copy.size()), copy.data());
}

std::string VstPluginHost::GetEffectName() { return GetText(effGetEffectName, 0); }
std::string VstPluginHost::GetVendorString() { return GetText(effGetVendorString, 0); }
std::string VstPluginHost::GetProductString() { return GetText(effGetProductString, 0); }
int32_t VstPluginHost::GetVendorVersion() { return int32_t(Dispatch(effGetVendorVersion)); }
int32_t VstPluginHost::GetVstVersion() { return int32_t(Dispatch(effGetVstVersion)); }
int32_t VstPluginHost::GetPlugCategory() { return int32_t(Dispatch(effGetPlugCategory)); }

intptr_t VstPluginHost::CanDo(const std::string& text) {
    char buf[kTextBuffer] = {};
    PutText(buf, text, sizeof buf);
    return Dispatch(effCanDo, 0, 0, buf);
}

intptr_t VstPluginHost::ProcessEvents(VstEvents* events) {
    // An empty list is not sent, which saves the plug-in a call in blocks without events.
    if (!events || events->numEvents <= 0) return 0;
    return Dispatch(effProcessEvents, 0, 0, events);
}

void VstPluginHost::ProcessReplacing(float** inputs, float** outputs, int32_t frames) {
    if (!m_effect || frames <= 0) return;
    try {
        if (CanReplacing()) {
            m_effect->processReplacing(m_effect, inputs, outputs, frames);
        } else if (m_effect->process) {
            // process adds into the outputs, so they are cleared first to give the same result as
            // a replacing call.
            for (int32_t c = 0; c < NumOutputs(); ++c) std::fill(outputs[c], outputs[c] + frames, 0.0f);
            m_effect->process(m_effect, inputs, outputs, frames);
        } else {
            for (int32_t c = 0; c < NumOutputs(); ++c) std::fill(outputs[c], outputs[c] + frames, 0.0f);
        }
    } catch (...) {
    }
}

void VstPluginHost::SetTempo(double bpm) {
    // A tempo of 0 or below must not get through, since FillTimeInfo divides by it. Setting the
    // same tempo again is not reported as a transport change.
    if (!(bpm > 0.0) || !std::isfinite(bpm) || bpm == m_tempo) return;
    m_tempo = bpm;
    m_transport_changed = true;
}

void VstPluginHost::SetPlaying(bool playing) {
    if (playing == m_playing) return;
    m_playing = playing;
    m_transport_changed = true;
}

// Moves the position whether or not playing is set, so the caller decides when time runs. Frames
// over rate gives seconds, times tempo over 60 gives quarters: 22050 frames at 44100 Hz and 120
// bpm add 0.5 * 2 = 1 quarter.
void VstPluginHost::AdvanceTransport(int32_t frames) {
    if (frames <= 0) return;
    m_sample_pos += frames;
    m_ppq_pos += double(frames) / m_sample_rate * m_tempo / 60.0;
}

// Builds the answer to audioMasterGetTime from the transport state. A position of 9.5 quarters
// lies in the bar that starts at floor(9.5 / 4) * 4 = 8.
void VstPluginHost::FillTimeInfo() {
    VstTimeInfo t{};
    t.samplePos = m_sample_pos;
    t.sampleRate = m_sample_rate;
    t.ppqPos = m_ppq_pos;
    t.tempo = m_tempo;
    // Always 4/4: a bar is four quarters.
    t.barStartPos = std::floor(m_ppq_pos / 4.0) * 4.0;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    // Samples to the next of 24 MIDI clocks per quarter note.
    double clocks = m_ppq_pos * 24.0;
    // At 48000 Hz and 120 bpm a clock lasts 48000 * 60 / (120 * 24) = 1000 samples. Position
    // 0.03125 is clock 0.75, so the next one is 0.25 * 1000 = 250 samples away; exactly on a clock
    // the result is 0.
    double samples_per_clock = m_sample_rate * 60.0 / (m_tempo * 24.0);
    t.samplesToNextClock = int32_t((std::ceil(clocks) - clocks) * samples_per_clock);
    t.flags = kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid | kVstClockValid;
    if (m_playing) t.flags |= kVstTransportPlaying;
    if (m_transport_changed) t.flags |= kVstTransportChanged;
    // The change is reported once: the next fill leaves the flag out unless tempo or playing
    // changed again.
    m_transport_changed = false;
    m_time = t;
}

// Appends to out without clearing it, and returns how many events were dropped for lack of room
// since the last call.
size_t VstPluginHost::TakeMidiOutput(std::vector<VstMidiEvent>& out) {
    // The count can stand above the capacity for a moment, because the callback raises it before
    // it checks for room.
    size_t n = std::min(m_midi_out_count.load(std::memory_order_acquire), kMidiOutCapacity);
    out.insert(out.end(), m_midi_out.get(), m_midi_out.get() + n);
    m_midi_out_count.store(0, std::memory_order_release);
    return m_midi_out_dropped.exchange(0);
}

std::vector<VstAutomation> VstPluginHost::TakeAutomations() {
    // This count is not lowered when the array is full, so it can stay above the capacity; the
    // minimum keeps the copy inside the array.
    size_t n = std::min(m_automation_count.load(std::memory_order_acquire), kAutomationCapacity);
    std::vector<VstAutomation> out(m_automation.get(), m_automation.get() + n);
    m_automation_count.store(0, std::memory_order_release);
    return out;
}

intptr_t VstPluginHost::HostCallback(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // The request handler, when set, sees each opcode first, and its answer replaces the built-in
    // one below.
    if (m_requests) {
        intptr_t answer = 0;
        if (m_requests->AnswerRequest(opcode, index, value, ptr, opt, answer)) return answer;
    }
    switch (opcode) {
        case audioMasterAutomate: {
            // fetch_add hands each caller a slot of its own, so automation from two threads at
            // once does not write to the same entry.
            size_t slot = m_automation_count.fetch_add(1, std::memory_order_acq_rel);
            if (slot < kAutomationCapacity) m_automation[slot] = VstAutomation{index, opt};
            return 0;
        }
        case audioMasterVersion: return kHostVersion;
        // Still 0 while the entry runs, since Load sets m_effect only at its end.
        case audioMasterCurrentId: return m_effect ? m_effect->uniqueID : 0;
        case audioMasterWantMidi: return 1;
        // The plug-in gets the address of this host's own m_time, which the next request
        // overwrites.
        case audioMasterGetTime: FillTimeInfo(); return reinterpret_cast<intptr_t>(&m_time);
        case audioMasterProcessEvents: {
            auto* events = static_cast<VstEvents*>(ptr);
            if (!events) return 0;
            for (int32_t i = 0; i < events->numEvents; ++i) {
                const VstEvent* e = events->slots()[i];
                // Null entries and events other than MIDI are passed over without counting as
                // dropped.
                if (!e || e->type != kVstMidiType) continue;
                size_t slot = m_midi_out_count.fetch_add(1, std::memory_order_acq_rel);
                if (slot < kMidiOutCapacity) {
                    std::memcpy(&m_midi_out[slot], e, sizeof(VstMidiEvent));
                } else {
                    // Takes back the slot number that was out of range, so the count returns to
                    // the number of stored events.
                    m_midi_out_count.fetch_sub(1, std::memory_order_acq_rel);
                    m_midi_out_dropped.fetch_add(1, std::memory_order_relaxed);
                }
            }
            return 1;
        }
        // Only noted here, because the request arrives from inside the plug-in's own code.
        case audioMasterIOChanged: m_io_changed.store(true); return 1;
        // The answer is an integer, so a fractional rate is cut: 44100.5 reads as 44100.
        case audioMasterGetSampleRate: return intptr_t(m_sample_rate);
        case audioMasterGetBlockSize: return m_block_size;
        case audioMasterGetVendorString: PutText(ptr, m_vendor, kVstMaxVendorStrLen); return 1;
        case audioMasterGetProductString: PutText(ptr, m_product, kVstMaxProductStrLen); return 1;
        case audioMasterGetVendorVersion: return 1;
        case audioMasterGetLanguage: return 1;  // English
        case audioMasterCanDo: {
            if (!ptr) return 0;
            const char* text = static_cast<const char*>(ptr);
            for (const char* yes : {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "receiveVstEvents",
                                    "receiveVstMidiEvent", "acceptIOChanges"}) {
                // Only a whole match counts, as the comparison includes the terminator; a text not
                // listed gets 0.
                if (std::strncmp(text, yes, kTextBuffer) == 0) return 1;
            }
            return 0;
        }
        default: return 0;
    }
}

}  // namespace kv::vst2
