/*
 * Turns the C-style calls of a VST 2 host into member calls on an effect object, and the object's
 * requests into calls of the host's callback. The record given to the host points back to the
 * object; static entries check it, catch exceptions and forward the call, opcodes by way of a
 * large switch. Requests to the host, apart from the version query, wait until the first opcode
 * other than effClose arrives; four kinds are queued as bits before that and sent then.
 * VstPluginEntry creates the effect, the host then holds it, and effClose destroys it.
 */
#include "platform/vst2/vst_effect_base.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kv::vst2 {
namespace {

// A 64-bit value from the host as an int32 argument: out-of-range values
// saturate, so they stay out of every valid range instead of wrapping into it.
int32_t Saturate(intptr_t value) {
    // 4294967297 becomes 2147483647 here; a plain cast would keep the low 32 bits and give 1, a
    // plausible program number.
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// The modifier bits of a key arrive in the float argument; anything that
// is not a small whole number carries no modifiers.
uint8_t ModifierBits(float opt) {
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0. The
    // test must come before the cast, because converting a float outside the target's range is
    // undefined.
    if (!(opt >= 0.0f && opt <= 255.0f)) return 0;
    return uint8_t(opt);
}

// A zeroed buffer for an operation to write a text into; whatever it
// writes, the buffer ends terminated.
struct Scratch {
    // The zero fill ends a text shorter than the buffer; Terminated() covers one that ran into the
    // last byte.
    char text[VstEffectBase::kTextScratch] = {};
    const char* Terminated() {
        text[sizeof text - 1] = '\0';
        return text;
    }
};

// Copies the operation's text into the host's buffer, cut to bytes - 1
// characters and terminated.
void PutText(void* ptr, Scratch& scratch, size_t bytes) {
    VstEffectBase::copyText(static_cast<char*>(ptr), scratch.Terminated(), bytes);
}

// The host's text buffer reads as empty until the operation has answered,
// so an operation that fails leaves an empty text rather than what the
// buffer held.
void EmptyText(void* ptr) { static_cast<char*>(ptr)[0] = '\0'; }

}  // namespace

VstEffectBase::VstEffectBase(audioMasterCallback host, int32_t num_programs, int32_t num_params) : m_host(host) {
    m_effect.magic = kEffectMagic;
    m_effect.dispatcher = &VstEffectBase::dispatcherEntry;
    m_effect.process = &VstEffectBase::processEntry;
    m_effect.setParameter = &VstEffectBase::setParameterEntry;
    m_effect.getParameter = &VstEffectBase::getParameterEntry;
    m_effect.processReplacing = &VstEffectBase::processReplacingEntry;
    // Left null, and effFlagsCanDoubleReplacing is not set here, so the host is offered single
    // precision only.
    m_effect.processDoubleReplacing = nullptr;
    m_effect.numPrograms = num_programs;
    m_effect.numParams = num_params;
    m_effect.ioRatio = 1.0f;
    // Stored as a VstEffectBase pointer, the exact type fromEffect() casts the void pointer back
    // to. Storing a derived pointer instead could give a wrong address there.
    m_effect.object = this;
    m_effect.version = 1;
}

// The editor goes first, while the base's other members still exist. The derived part of the
// effect is already destroyed by now, so an editor's destructor must not call into it.
VstEffectBase::~VstEffectBase() { m_editor.reset(); }

VstEffectBase* VstEffectBase::fromEffect(AEffect* effect) {
    if (!effect || effect->magic != kEffectMagic || !effect->object) return nullptr;
    auto* self = static_cast<VstEffectBase*>(effect->object);
    // Our record lives inside its object: anything else is not ours.
    if (&self->m_effect != effect) return nullptr;
    return self;
}

void VstEffectBase::setEditor(std::unique_ptr<VstEditor> editor) {
    // The previous editor, if there was one, is destroyed by this assignment. Passing null removes
    // the editor and clears the flag below with it.
    m_editor = std::move(editor);
    setFlag(effFlagsHasEditor, m_editor != nullptr);
}

void VstEffectBase::copyText(char* dst, std::string_view text, size_t bytes) {
    if (!dst || bytes == 0) return;
    // One byte is kept for the terminator: with bytes 8, "Frequency" is cut to the 7 characters
    // "Frequen" and dst[7] gets the zero.
    size_t n = std::min(text.size(), bytes - 1);
    // Stop at an embedded terminator, as a C text would.
    n = std::min(n, size_t(std::find(text.begin(), text.begin() + n, '\0') - text.begin()));
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

// ---- Host services ----

intptr_t VstEffectBase::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // Before the effect is live the host has not been given its record, or has not yet sent an
    // opcode through it, so the request is dropped with 0. Callers cannot tell that 0 from a host
    // that answered 0 or threw.
    if (!m_host || !m_live.load(std::memory_order_acquire)) return 0;
    try {
        return m_host(&m_effect, opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

intptr_t VstEffectBase::getMasterVersion() {
    if (!m_host) return 0;
    // The same question the entry asks before any effect exists, so a host
    // answers it for an effect it does not know yet.
    AEffect* effect = m_live.load(std::memory_order_acquire) ? &m_effect : nullptr;
    try {
        return m_host(effect, audioMasterVersion, 0, 0, nullptr, 0.0f);
    } catch (...) {
        return 0;
    }
}

void VstEffectBase::setParameterAutomated(int32_t index, float value) {
    // The effect takes the value before the host hears of it, so a host that reads the parameter
    // back from inside its callback finds the new one.
    setParameter(index, value);
    automateHost(index, value);
}

void VstEffectBase::automateHost(int32_t index, float value) { callHost(audioMasterAutomate, index, 0, nullptr, value); }

bool VstEffectBase::beginEdit(int32_t index) { return callHost(audioMasterBeginEdit, index) != 0; }

bool VstEffectBase::endEdit(int32_t index) { return callHost(audioMasterEndEdit, index) != 0; }

// Sends the request if the effect is live, otherwise leaves a bit for goLive(). True for a queued
// request means only that it is waiting or was sent by the flush, not that the host agreed.
// Repeated requests of one kind share a bit and reach the host once.
bool VstEffectBase::deferOrCall(DeferredCall which, int32_t opcode, intptr_t value) {
    if (!m_host) return false;
    if (!m_live.load(std::memory_order_acquire)) {
        // This and goLive()'s exchange both modify m_deferred, so one comes after the other. If
        // the exchange is later, it picks up this bit; if it is earlier, the second look at m_live
        // is certain to see true. Without that second look a bit set just after the flush would
        // stay unsent.
        m_deferred.fetch_or(which, std::memory_order_acq_rel);
        if (!m_live.load(std::memory_order_acquire)) return true;
        // The effect went live meanwhile: if the flush already took the
        // queued call it has been sent; otherwise take it back and send it now.
        if (!(m_deferred.fetch_and(~uint32_t(which), std::memory_order_acq_rel) & which)) return true;
    }
    return callHost(opcode, 0, value) != 0;
}

bool VstEffectBase::ioChanged() { return deferOrCall(kDeferIoChanged, audioMasterIOChanged, 0); }

bool VstEffectBase::updateDisplay() { return deferOrCall(kDeferUpdateDisplay, audioMasterUpdateDisplay, 0); }

bool VstEffectBase::wantEvents(int32_t filter) {
    // Stored before the bit is set: whoever takes the bit in goLive() then also sees this filter,
    // which is why relaxed order is enough. Of several early calls the last filter counts.
    m_deferred_want_filter.store(filter, std::memory_order_relaxed);
    return deferOrCall(kDeferWantEvents, audioMasterWantMidi, filter);
}

bool VstEffectBase::needIdle() { return deferOrCall(kDeferNeedIdle, audioMasterNeedIdle, 0); }

void VstEffectBase::goLive() {
    // Runs on each opcode but effClose, and only the first call gets past this line. The flag must
    // be true before the queue is flushed, since callHost() would refuse the calls otherwise.
    if (m_live.exchange(true, std::memory_order_acq_rel)) return;
    uint32_t pending = m_deferred.exchange(0, std::memory_order_acq_rel);
    // The queued requests go out in this fixed order, whatever order they were made in, and the
    // host's answers are ignored.
    if (pending & kDeferWantEvents)
        callHost(audioMasterWantMidi, 0, m_deferred_want_filter.load(std::memory_order_relaxed));
    if (pending & kDeferNeedIdle) callHost(audioMasterNeedIdle);
    if (pending & kDeferIoChanged) callHost(audioMasterIOChanged);
    if (pending & kDeferUpdateDisplay) callHost(audioMasterUpdateDisplay);
}

VstTimeInfo* VstEffectBase::getTimeInfo(int32_t filter) {
    // Null when the effect is not live, the host answered 0 or its callback threw, so callers must
    // check before reading.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool VstEffectBase::sendVstEventsToHost(VstEvents* events) {
    if (!events) return false;
    // Only the answer 1 counts as accepted, unlike the other yes-or-no requests, which take any
    // nonzero value.
    return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool VstEffectBase::sizeWindow(int32_t width, int32_t height) {
    // The width travels in the index argument and the height in the value argument.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

intptr_t VstEffectBase::canHostDo(const char* text) {
    if (!text) return 0;
    // The callback takes a non-const pointer, so the host gets a copy and the caller's text cannot
    // be changed. A longer text is cut to kTextScratch - 1 characters.
    char copy[kTextScratch];
    copyText(copy, text, sizeof copy);
    return callHost(audioMasterCanDo, 0, 0, copy);
}

// ---- Default operations ----

void VstEffectBase::setProgram(int32_t program) {
    // A number out of range leaves the current program as it is; an effect with 0 programs accepts
    // none.
    if (program >= 0 && program < m_effect.numPrograms) m_cur_program = program;
}

void VstEffectBase::processReplacing(float** inputs, float** outputs, int32_t sampleFrames) {
    (void)inputs;
    silenceOutputs(outputs, sampleFrames);
}

int32_t VstEffectBase::getPlugCategory() {
    return (m_effect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

// ---- The dispatcher ----

intptr_t VstEffectBase::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
        // The entry has already made the effect live, so open() can call the host.
        case effOpen: open(); return 0;
        // effClose never gets here: the C entry calls close() and deletes the effect.

        case effSetProgram: setProgram(Saturate(value)); return 0;
        case effGetProgram: return getProgram();
        case effSetProgramName: {
            if (!ptr) return 0;
            // The operation gets its own bounded, terminated copy, so a long name from the host is
            // cut and changes to the text do not reach the host's buffer.
            Scratch s;
            copyText(s.text, static_cast<const char*>(ptr), sizeof s.text);
            setProgramName(s.text);
            return 0;
        }
        case effGetProgramName: {
            if (!ptr) return 0;
            EmptyText(ptr);
            // The operation writes into the larger scratch buffer and PutText() cuts the result to
            // the field's size. Handing over ptr directly would let a long name run past the
            // host's buffer.
            Scratch s;
            getProgramName(s.text);
            PutText(ptr, s, kProgramNameBytes);
            return 0;
        }
        case effGetProgramNameIndexed: {
            if (!ptr) return 0;
            EmptyText(ptr);
            Scratch s;
            bool ok = getProgramNameIndexed(Saturate(value), index, s.text);
            PutText(ptr, s, kProgramNameBytes);
            return ok ? 1 : 0;
        }
        case effCopyProgram: return copyProgram(index) ? 1 : 0;
        case effBeginSetProgram: return beginSetProgram() ? 1 : 0;
        case effEndSetProgram: return endSetProgram() ? 1 : 0;

        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName: {
            if (!ptr) return 0;
            EmptyText(ptr);
            Scratch s;
            if (opcode == effGetParamLabel)
                getParameterLabel(index, s.text);
            else if (opcode == effGetParamDisplay)
                getParameterDisplay(index, s.text);
            else
                getParameterName(index, s.text);
            PutText(ptr, s, kParamTextBytes);
            return 0;
        }
        case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
        case effString2Parameter: {
            // Null is passed on rather than refused, so the operation can tell a question without
            // a text from an empty text.
            if (!ptr) return string2parameter(index, nullptr) ? 1 : 0;
            Scratch s;
            copyText(s.text, static_cast<const char*>(ptr), sizeof s.text);
            return string2parameter(index, s.text) ? 1 : 0;
        }

        case effSetSampleRate: setSampleRate(opt); return 0;
        case effSetBlockSize: setBlockSize(Saturate(value)); return 0;
        case effMainsChanged:
            if (value)
                resume();
            else
                suspend();
            return 0;
        case effStartProcess: return startProcess();
        case effStopProcess: return stopProcess();
        case effSetBypass: return setBypass(value != 0) ? 1 : 0;
        case effIdle: return fxIdle();

        case effEditGetRect:
            // The host's pointer is cleared before the editor is asked, so a refusal leaves null
            // there instead of an old address.
            if (!m_editor || !ptr) return 0;
            *static_cast<ERect**>(ptr) = nullptr;
            return m_editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        case effEditOpen: return m_editor && m_editor->open(ptr) ? 1 : 0;
        case effEditClose:
            if (!m_editor) return 0;
            m_editor->close();
            return 1;
        case effEditIdle:
            if (!m_editor) return 0;
            m_editor->idle();
            return 1;
        case effEditKeyDown:
        case effEditKeyUp: {
            if (!m_editor) return 0;
            // The virtual key is clamped, not cut to its low byte: 300 becomes 255, where a cast
            // would give 44, another key. The handler works on this local copy, so what it changes
            // does not reach the host.
            VstKeyCode key{index, uint8_t(std::clamp<intptr_t>(value, 0, 255)), ModifierBits(opt)};
            const bool used = opcode == effEditKeyDown ? m_editor->onKeyDown(key) : m_editor->onKeyUp(key);
            return used ? 1 : 0;
        }

        case effGetChunk: {
            if (!ptr) return 0;
            void** data = static_cast<void**>(ptr);
            *data = nullptr;
            // Only the address of the data is handed over, not a copy, so the block must stay
            // valid after getChunk() returns. A nonzero index is passed as true.
            int32_t size = getChunk(data, index != 0);
            // A size without data, or data without a positive size, is reported as no chunk.
            if (size <= 0 || !*data) return 0;
            return size;
        }
        case effSetChunk:
            // A length beyond 32 bits is refused rather than saturated, since a cut length would
            // pass off part of a chunk as the whole. A length of 0 goes through.
            if (!ptr || value < 0 || value > std::numeric_limits<int32_t>::max()) return 0;
            return setChunk(ptr, int32_t(value), index != 0);

        case effProcessEvents: return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;

        case effGetInputProperties:
        case effGetOutputProperties: {
            if (!ptr) return 0;
            // Filled locally and copied only on success, so a failed query leaves the host's
            // record untouched. Both texts are terminated first, in case the operation filled them
            // to the last byte.
            VstPinProperties props{};
            bool ok = opcode == effGetInputProperties ? getInputProperties(index, &props)
                                                      : getOutputProperties(index, &props);
            if (!ok) return 0;
            props.label[sizeof props.label - 1] = '\0';
            props.shortLabel[sizeof props.shortLabel - 1] = '\0';
            std::memcpy(ptr, &props, sizeof props);
            return 1;
        }
        case effGetPlugCategory: return getPlugCategory();

        case effGetEffectName: {
            if (!ptr) return 0;
            EmptyText(ptr);
            Scratch s;
            bool ok = getEffectName(s.text);
            PutText(ptr, s, kEffectNameBytes);
            return ok ? 1 : 0;
        }
        case effGetVendorString: {
            if (!ptr) return 0;
            EmptyText(ptr);
            Scratch s;
            bool ok = getVendorString(s.text);
            PutText(ptr, s, kVendorBytes);
            return ok ? 1 : 0;
        }
        case effGetProductString: {
            if (!ptr) return 0;
            EmptyText(ptr);
            Scratch s;
            bool ok = getProductString(s.text);
            PutText(ptr, s, kProductBytes);
            return ok ? 1 : 0;
        }
        case effGetVendorVersion: return getVendorVersion();
        case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
        case effCanDo: {
            if (!ptr) return 0;
            Scratch s;
            copyText(s.text, static_cast<const char*>(ptr), sizeof s.text);
            return canDo(s.text);
        }
        case effGetTailSize: return getGetTailSize();
        case effGetVstVersion: return getVstVersion();
        default: return 0;
    }
}

// ---- The C side ----

intptr_t VstEffectBase::dispatcherEntry(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                        float opt) noexcept {
    VstEffectBase* self = fromEffect(effect);
    if (!self) return 0;
    // Handled before goLive(), so an effect closed as its first opcode sends none of its queued
    // requests.
    if (opcode == effClose) {
        try {
            self->close();
        } catch (...) {
        }
        // Reached even when close() threw, so the object is freed either way. The host's AEffect
        // lies inside the object and is gone after this line; neither may be touched again.
        delete self;
        return 1;
    }
    try {
        // Must precede the dispatch: requests queued during construction go out now, and the
        // operation itself can already reach the host.
        self->goLive();
        return self->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

// Checks the arrays against the channel counts in the record. A side with 0 channels may have a
// null array; otherwise one null channel fails the whole block, so process code can use the
// declared channels unchecked.
bool VstEffectBase::audioPointersValid(float** inputs, float** outputs) const {
    if (m_effect.numInputs > 0) {
        if (!inputs) return false;
        for (int32_t c = 0; c < m_effect.numInputs; ++c)
            if (!inputs[c]) return false;
    }
    if (m_effect.numOutputs > 0) {
        if (!outputs) return false;
        for (int32_t c = 0; c < m_effect.numOutputs; ++c)
            if (!outputs[c]) return false;
    }
    return true;
}

void VstEffectBase::silenceOutputs(float** outputs, int32_t frames, int32_t first_channel) const {
    if (!outputs || frames <= 0) return;
    // Null channels are skipped one by one, because this also runs on arrays that failed
    // audioPointersValid(). With 4 outputs and first_channel 2, channels 2 and 3 are cleared.
    for (int32_t c = std::max<int32_t>(first_channel, 0); c < m_effect.numOutputs; ++c)
        if (outputs[c]) std::fill(outputs[c], outputs[c] + frames, 0.0f);
}

void VstEffectBase::processEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames) noexcept {
    VstEffectBase* self = fromEffect(effect);
    // Nothing is silenced on bad pointers: this call adds to the outputs, and clearing them would
    // wipe what other sources put there.
    if (!self || frames <= 0 || !self->audioPointersValid(inputs, outputs)) return;
    try {
        self->process(inputs, outputs, frames);
    } catch (...) {
        // Accumulating: the outputs keep what the host put there.
    }
}

void VstEffectBase::processReplacingEntry(AEffect* effect, float** inputs, float** outputs, int32_t frames) noexcept {
    VstEffectBase* self = fromEffect(effect);
    if (!self || frames <= 0) return;
    // The host expects this call to overwrite the outputs, so those that can be written get
    // silence instead of keeping old samples.
    if (!self->audioPointersValid(inputs, outputs)) {
        self->silenceOutputs(outputs, frames);
        return;
    }
    try {
        self->processReplacing(inputs, outputs, frames);
    } catch (...) {
        // A block that failed half-way must not play whatever it left.
        self->silenceOutputs(outputs, frames);
    }
}

void VstEffectBase::setParameterEntry(AEffect* effect, int32_t index, float value) noexcept {
    VstEffectBase* self = fromEffect(effect);
    if (!self) return;
    // An exception leaving a noexcept function ends the process, host included, so it stops here
    // and the change is given up.
    try {
        self->setParameter(index, value);
    } catch (...) {
    }
}

// Answers 0 for a record that is not ours and for a getter that threw, which looks the same as a
// parameter at 0.
float VstEffectBase::getParameterEntry(AEffect* effect, int32_t index) noexcept {
    VstEffectBase* self = fromEffect(effect);
    if (!self) return 0.0f;
    try {
        return self->getParameter(index);
    } catch (...) {
        return 0.0f;
    }
}

// ---- The entry ----

AEffect* VstPluginEntry(audioMasterCallback host, VstEffectFactory factory) noexcept {
    if (!host || !factory) return nullptr;
    try {
        // Asked with a null effect because none exists yet. A host that answers 0 gets no plug-in,
        // and the factory is not run.
        if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
        // Held by a unique_ptr so that the early return below destroys an effect whose
        // construction failed.
        std::unique_ptr<VstEffectBase> effect(factory(host));
        if (!effect || effect->constructionFailed()) return nullptr;
        // Ownership ends here without a delete: the effect lives on until the host sends effClose.
        return effect.release()->getAeffect();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace kv::vst2
