/*
 * Runs a unit on a sample clock of its own and lets input changes take effect at the sample they
 * are dated for. A change at a source becomes a queued event carrying the connection and, where it
 * fits, the value; the span loop renders up to the event's time, then the handler updates the
 * input plug and calls InputStateChanged, where a subclass may install another routine. Two
 * independent conditions keep a unit off the master's active list, sleeping and suspended, and
 * queueing, waking and idling must keep them apart. The master has to be set before Open, which
 * uses it unchecked.
 */
#include "engine/core/ug_base.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "base/refresh_queue.h"
#include "engine/core/engine_app.h"
#include "engine/core/kv_audio_master.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/samp_block.h"
#include "engine/core/uplug.h"

namespace kv {

namespace {

// Text values cross from the GUI thread under the refresh queue's lock, the
// one lock the audio path may take.
template <class Fn>
void WithValueLock(KvAudioMaster* master, Fn&& fn) {
    // Without a master or an application there is no refresh queue to lock, so the function runs
    // directly.
    if (master && master->App())
        master->App()->GetRefreshQueue().WithLock(fn);
    else
        fn();
}

}  // namespace

// Only between plugs of one datatype: a mismatched pair (possible in a
// crafted document) must not write a double into a float or text into an
// int16.
void CopyPlugValue(KvAudioMaster* master, const UPlug* source, UPlug* input) {
    if (source->m_datatype != input->m_datatype || !source->m_variable || !input->m_variable ||
        input->IsMultiInput())
        return;
    void* to = input->m_variable;
    const void* from = source->m_variable;
    // Single-word values and doubles are loaded atomically because another thread may be writing
    // the source; relaxed order is enough, as no other data depends on the load. The const_cast is
    // there because atomic_ref needs a non-const object.
    switch (source->m_datatype) {
        case DT_ENUM:
            *static_cast<int16_t*>(to) =
                std::atomic_ref<int16_t>(*static_cast<int16_t*>(const_cast<void*>(from))).load(std::memory_order_relaxed);
            break;
        case DT_BOOL:
            *static_cast<bool*>(to) =
                std::atomic_ref<bool>(*static_cast<bool*>(const_cast<void*>(from))).load(std::memory_order_relaxed);
            break;
        case DT_FLOAT:
            *static_cast<float*>(to) =
                std::atomic_ref<float>(*static_cast<float*>(const_cast<void*>(from))).load(std::memory_order_relaxed);
            break;
        case DT_DOUBLE:
            *static_cast<double*>(to) =
                std::atomic_ref<double>(*static_cast<double*>(const_cast<void*>(from))).load(std::memory_order_relaxed);
            break;
        case DT_TEXT:
            // A string cannot be loaded atomically, so the whole assignment, including any
            // allocation it makes, runs under the lock.
            WithValueLock(master, [&] { *static_cast<std::string*>(to) = *static_cast<const std::string*>(from); });
            break;
        default: break;
    }
}

namespace {

// The single-word value a state change carries, read by the source's datatype.
int32_t StateChangeValue(const UPlug* source) {
    // Packs the value for the event's second integer; CopyStateValue unpacks it. An enum of -1
    // travels sign-extended and comes back as -1 from its low 16 bits; a float travels as its
    // bits, 1.0f as 0x3F800000.
    void* v = source->m_variable;
    if (!v) return 0;
    switch (source->m_datatype) {
        case DT_ENUM: return std::atomic_ref<int16_t>(*static_cast<int16_t*>(v)).load(std::memory_order_relaxed);
        case DT_BOOL: return std::atomic_ref<bool>(*static_cast<bool*>(v)).load(std::memory_order_relaxed) ? 1 : 0;
        case DT_FLOAT:
            return std::bit_cast<int32_t>(std::atomic_ref<float>(*static_cast<float*>(v)).load(std::memory_order_relaxed));
        default: return 0;  // texts and doubles are read from the source when the change is handled
    }
}

}  // namespace

// A routine is installed from the start, so the span loop never calls through a null member
// pointer.
ug_base::ug_base() : EventProcessor(nullptr), m_process(&ug_base::ProcessNothing) {}

ug_base::~ug_base() { DeletePlugs(); }

int ug_base::SubBlockSize() const {
    return m_master ? m_master->SubBlockSize() : KvAudioMaster::kDefaultSubBlockSize;
}

float ug_base::SampleRate() const { return m_master ? m_master->SampleRate() : 44100.0f; }

// ---- plugs -------------------------------------------------------------

void ug_base::SetupFromInterface() {
    std::vector<InterfaceObject> pins;
    ListInterface(pins);
    // The index passed on counts the skipped pins too, so it stays the pin's place in
    // ListInterface. With pins fixed, spare, fixed, the two plugs record pins 0 and 2.
    // GetPlugByName relies on this.
    for (size_t i = 0; i < pins.size(); ++i)
        if ((pins[i].m_flags & IOF_DOCUMENT_MADE_MASK) == 0)
            AddPlug(new UPlug(this, pins[i], static_cast<int32_t>(i)));
}

void ug_base::SetupPlugs() {
    // The counts restart at zero, so a repeated set-up does not add to the earlier totals.
    m_audio_inputs = 0;
    m_audio_outputs = 0;
    for (auto it = m_plugs.rbegin(); it != m_plugs.rend(); ++it) {
        UPlug* p = *it;
        if (p->m_datatype != DT_AUDIO) continue;
        p->CreateBuffer();
        if (p->m_direction == DR_IN) ++m_audio_inputs;
        if (p->m_direction == DR_OUT) ++m_audio_outputs;
    }
}

void ug_base::CreateAllBuffers() {
    for (auto it = m_plugs.rbegin(); it != m_plugs.rend(); ++it) (*it)->CreateBuffer();
}

// Plug positions are not pin positions: document-made pins (spares, dynamic
// pins) make no plug of their own, and a unit set up from its document
// module holds its plugs in the module's plug order, with the copies of
// spare pins among them.
UPlug* ug_base::GetPlugByName(const std::string& name) {
    std::vector<InterfaceObject> pins;
    ListInterface(pins);
    auto named = std::find_if(pins.begin(), pins.end(), [&](const InterfaceObject& p) { return p.m_name == name; });
    if (named == pins.end()) return nullptr;
    const auto pin_index = static_cast<int32_t>(named - pins.begin());
    // The recorded pin index is the reliable match and is tried first; counting positions is the
    // fallback.
    for (UPlug* p : m_plugs)
        if (p->m_pin_index == pin_index) return p;
    if (named->m_flags & IOF_DOCUMENT_MADE_MASK) return nullptr;
    // Plugs made without their pin index (from a document module's plugs):
    // one per fixed pin, in pin order, as modules make them.
    auto nth = std::count_if(pins.begin(), named,
                             [](const InterfaceObject& p) { return (p.m_flags & IOF_DOCUMENT_MADE_MASK) == 0; });
    // The countdown steps only on plugs without a pin index, because && stops before nth-- for the
    // others. For pins fixed, spare, fixed and the last one's name, nth starts at 1, so the second
    // such plug is returned.
    for (UPlug* p : m_plugs)
        if (p->m_pin_index == UPlug::kPinIndexNotGiven && nth-- == 0) return p;
    return nullptr;
}

void ug_base::DeletePlugs() {
    while (!m_plugs.empty()) {
        UPlug* p = m_plugs.back();
        // The connections are detached while the plug still exists and is still listed; deleting
        // it first would leave them pointing at freed memory.
        p->DeleteConnections();
        m_plugs.pop_back();
        delete p;
    }
}

bool ug_base::HasPolyphonicInput() {
    for (UPlug* p : m_plugs)
        if (p->m_direction == DR_IN && (p->m_flags & PF_POLY_INPUT) && (p->m_flags & PF_WALKED)) return true;
    return false;
}

// ---- life cycle --------------------------------------------------------

void ug_base::Open() {
    m_sleep_countdown = SubBlockSize();
    m_master->Activate(this);
    for (UPlug* p : m_plugs) {
        // Hands the module the plug's sample memory through the address it registered; plugs
        // without one are passed over.
        if (p->m_buffer_address) *p->m_buffer_address = p->GetSamplePtr();
        // MIDI rings count their entries per span of this engine (a module's
        // own ring as well as one the plug made).
        UMidiBuffer* ring = p->GetMidiBuffer();
        // The shared empty ring serves many plugs, so it must not be tied to this engine's clock.
        if (ring && ring != &UMidiBuffer::SharedEmpty()) ring->SetSpanClock(&m_master->m_clock);
    }
    // This only queues the state changes and copies the values; InputStateChanged follows when the
    // first span handles the events.
    InitInputsFromSources();
    m_flags |= UGF_OPEN;
}

void ug_base::InitInputsFromSources() {
    for (UPlug* input : m_plugs) {
        if (input->m_direction != DR_IN) continue;
        // QueueStateChange on a sleeping unit prunes; the list itself does not change.
        for (plug_connection* c : input->m_connections) {
            // A connection listed here may have another plug as its target, and its change then
            // does not belong to this input.
            if (c->m_target != input) continue;
            // A source at rest is reported as ST_ONE_OFF, so the unit is told of its starting
            // value once; a higher state such as ST_RUN is passed on as it is.
            const state_type s = c->m_source->m_state < ST_ONE_OFF ? ST_ONE_OFF : c->m_source->m_state;
            QueueStateChange(m_clock, c, s);
            CopyPlugValue(m_master, c->m_source, input);
        }
    }
}

void ug_base::Close() { m_flags &= ~UGF_OPEN; }

// ---- events ------------------------------------------------------------

void ug_base::AddEvent(ug_event* e, bool wake) {
    // A sleeping unit just collects the event and stays off the active list; Wake later resumes it
    // if it was also suspended.
    if (wake && !(m_flags & UGF_SLEEPING)) Resume();
    InsertEvent(e);
}

void ug_base::QueueStateChange(uint32_t time, plug_connection* connection, state_type state) {
    // Pruning comes before the new event is inserted, otherwise the new one could be taken for a
    // stale change of the same connection.
    if (m_flags & UGF_SLEEPING) PruneStateEvents(connection);
    // The value is captured now, so a later change of a single-word source does not alter this
    // event. The event holds the bare connection pointer, which must stay valid until the event is
    // handled or pruned.
    ug_event* e = NewEvent(time, UET_STAT_CHANGE, state, StateChangeValue(connection->m_source),
                           reinterpret_cast<intptr_t>(connection));
    AddEvent(e, true);
}

void ug_base::QueueMidiEvents(midi_input* reader, int channel, int32_t tag) {
    while (!reader->IsEmpty()) {
        // Next consumes the entry whether or not it passes the filter. With channel 3, status 0x93
        // passes, 0x94 is dropped, and 0xF8 passes as a system message.
        const midi_buffer_entry entry = reader->Next();
        const int status = entry.m_message & 0xFF;
        if (channel == -1 || (status & 0x0F) == channel || (status & 0xF0) == 0xF0)
            AddEvent(NewEvent(entry.m_time, UET_MIDI, entry.m_message, tag), true);
    }
}

void ug_base::QueueFunctionCall(uint32_t time, ug_func function) {
    // The call record is the event's payload; HandleEvent frees it after the call.
    AddEvent(NewCallEvent(m_master ? &m_master->Events() : nullptr, time, UET_RUN_FUNCTION, this, function), true);
}

void ug_base::AddProgramChangeEvent(uint32_t time, int32_t program) {
    AddEvent(NewEvent(time, UET_PROG_CHANGE, program), true);
}

void ug_base::CopyStateValue(UPlug* input, const plug_connection* connection, int32_t value) {
    void* v = input->m_variable;
    if (!v || input->IsMultiInput()) return;
    const UPlug* source = connection->m_source;
    switch (input->m_datatype) {
        // The bits were packed by the source's datatype and are read by the input's, so this
        // depends on both ends having the same one, which Connect enforces.
        case DT_ENUM: *static_cast<int16_t*>(v) = static_cast<int16_t>(value & 0xFFFF); break;
        case DT_BOOL: *static_cast<bool*>(v) = value != 0; break;
        case DT_FLOAT: *static_cast<float*>(v) = std::bit_cast<float>(value); break;
        case DT_TEXT:
        // These do not fit the event, so the input gets the source's value at handling time, which
        // may be newer than the one that caused the event.
        case DT_DOUBLE: CopyPlugValue(m_master, source, input); break;
        default: break;  // audio and MIDI are read from the source's buffer
    }
}

void ug_base::HandleEvent(ug_event* e) {
    switch (e->m_type) {
        case UET_STAT_CHANGE: {
            auto* c = e->Pointer<plug_connection>();
            const auto state = static_cast<state_type>(e->m_value1);
            UPlug* input = c->m_target;
            // State and value are stored before InputStateChanged runs, so a subclass choosing its
            // routine there reads the new ones from its plug and variable.
            input->m_state = state;
            CopyStateValue(input, c, e->m_value2);
            InputStateChanged(e->m_time, c, state);
            // A one-off change is seen exactly once.
            if (state == ST_ONE_OFF) input->m_state = ST_STOP;
            break;
        }
        case UET_RUN_FUNCTION: {
            if (auto* call = e->Pointer<deferred_call>()) {
                if (call->m_object) (call->m_object->*(call->m_function))();
                DeletePayload(e);
            }
            break;
        }
        case UET_UI_NOTIFY: OnUiNotify(e->m_value1, e->m_value2); break;
        default: break;
    }
}

void ug_base::ProcessBlock(int sample_frames) {
    // Clock sums may wrap around 32 bits, so times are compared with ClockBefore and not with a
    // plain less-than.
    const uint32_t end = m_clock + static_cast<uint32_t>(sample_frames);
    // The span's place inside the sub-block: a sample clock of 96 with a block start of 64 gives
    // buffer index 32.
    int offset = static_cast<int>(m_master->SampleClock() - m_master->m_block_start);
    int todo = sample_frames;
    while (ug_event* e = PeekEvent()) {
        // An event at (or after) the span's end waits for the next span.
        if (!ClockBefore(e->m_time, end)) break;
        // A late event gets k = 0 and is handled at once. With the clock at 1000, a span of 32 and
        // an event at 1010, the routine renders 10 samples, the event is handled, and the final
        // call renders the other 22.
        const int k = ClockBefore(e->m_time, m_clock) ? 0 : static_cast<int>(e->m_time - m_clock);
        if (k > 0) {
            (this->*m_process)(offset, k);
            m_clock += static_cast<uint32_t>(k);
            todo -= k;
            offset += k;
        }
        // The event leaves the queue before it is handled, because the handler may queue further
        // events; the loop then peeks again and also takes new ones that fall inside this span.
        PopEvent();
        HandleEvent(e);
        DeleteEvent(e);
        // The event may have installed a routine of another mode.
        m_master->UseRoundingMode(m_rounding_mode);
    }
    (this->*m_process)(offset, todo);
    m_clock = end;
}

// ---- activity ----------------------------------------------------------

void ug_base::Resume() {
    if (!m_suspended) return;
    m_master->ResumeUnit(this);
    m_suspended = false;
}

void ug_base::Sleep() {
    if (m_flags & UGF_NEVER_SLEEP) return;
    m_master->Deactivate(this);
    // m_suspended is left as it was, so Wake can tell a unit that had work from one that had none.
    m_flags |= UGF_SLEEPING;
}

void ug_base::Wake() {
    if (!(m_flags & UGF_SLEEPING)) return;
    // The clock stood still while the unit slept, so it catches up before the unit is listed and
    // called again.
    CatchUp();
    m_flags &= ~UGF_SLEEPING;
    if (!m_suspended)
        m_master->Activate(this);
    else if (EventsQueued())
        Resume();
    // A countdown that has already run out stays at zero; only one still running starts over.
    if (m_sleep_countdown > 0) m_sleep_countdown = SubBlockSize();
}

void ug_base::SuspendIfIdle() {
    if (EventsQueued() || m_suspended) return;
    m_master->Deactivate(this);
    m_suspended = true;
}

void ug_base::ProcessSleepWhenIdle(int, int) {
    // NoEventsPending is virtual, so a subclass can hold its unit active for reasons of its own.
    // An event later in the current span is still queued when this runs, so the unit stays listed
    // to handle it.
    if (NoEventsPending() && !EventsQueued() && !m_suspended) {
        m_master->Deactivate(this);
        m_suspended = true;
    }
}

void ug_base::ResetSleepCountdown() { m_sleep_countdown = SubBlockSize(); }

// ---- GUI ---------------------------------------------------------------

void ug_base::OnUiNotify(int32_t code, int32_t /*value*/) {
    switch (code) {
        case 0: DebugIdentify(); break;
        case 1:
            // Values set from text reach the receivers.
            for (UPlug* p : m_plugs)
                if (p->m_direction == DR_OUT && p->TakeFlagShared(PF_RESEND)) p->TransmitState(m_clock, ST_ONE_OFF);
            break;
        case 6:
            if (m_master) m_master->OnUnitNotify();
            break;
        default: break;
    }
}

void ug_base::SendUiNotify(int32_t code, int32_t value) {
    if (m_master)
        m_master->PostUiNotify(this, code, value);
    else
        OnUiNotify(code, value);  // no engine: nothing runs on another thread
}

void ug_base::QueueGuiUpdate() {
    if (m_refresh_target && m_master && m_master->App())
        m_master->App()->GetRefreshQueue().PushOnce(m_refresh_target);
}

void ug_base::Message(const std::string& text) {
    if (m_master) m_master->SendMessageToGui(GetModuleName() + " : " + text);
}

void ug_base::DebugIdentify() {
    std::string text = "voice " + std::to_string(m_voice_num) + ", order " + std::to_string(m_sort_order);
    if (m_flags & UGF_POLYPHONIC) text += ", polyphonic";
    if (m_flags & UGF_CLONE) text += ", clone";
    // A unit can be asleep and suspended at once; it is then reported as asleep.
    text += (m_flags & UGF_SLEEPING) ? ", asleep" : m_suspended ? ", suspended" : ", running";
    Message(text);
}


std::string ug_base::GetModuleName() {
    if (!m_module_name.empty()) return m_module_name;
    // typeid of the object gives the most derived class. The demangled text is allocated with
    // malloc, hence the std::free deleter; if demangling fails the mangled name is used.
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // The class name alone, without its namespaces.
    const size_t scope = name.rfind("::");
    // A template name is kept whole, since its last "::" may lie inside the arguments. "kv::ug_x"
    // becomes "ug_x".
    if (scope != std::string::npos && name.find('<') == std::string::npos) name.erase(0, scope + 2);
    return name;
}

// ---- shared tables -----------------------------------------------------

void FillSineCInterpolation(float* table) {
    for (int i = 0; i < kSineCInterpolationSize; ++i) table[i] = 0.0f;
    // Pi is taken at float precision on purpose of the arithmetic below; a more exact constant
    // would change the table's samples slightly.
    const double pi = static_cast<double>(3.1415927f);
    for (int i = 0; i < 32; ++i) {
        for (int j = 0; j < 8; ++j) {
            // The distance from the tap to the interpolated point. At phase 0, tap 3 gives x = 0,
            // the centre; over the whole table x runs from 127 down to -128, where the squared
            // cosine window fades to about zero.
            const int x = i + 96 - 32 * j;  // in 1/32 sample
            double v = 1.0;
            // At the centre sin(a) / a would be 0 / 0, so its limit of 1 is used.
            if (x != 0) {
                const double c = std::cos(pi * x / 256.0);
                const double a = pi * x / 32.0;
                v = c * c * std::sin(a) / a;
            }
            table[8 * i + j] = static_cast<float>(v);
        }
    }
    // Phase 32 is phase 0 one tap later.
    table[256] = 0.0f;
    // Fills entries 257 to 264. Phase 32 occupies 256 to 263, so entry 264 lies past it and is not
    // normalised below. The copy must come before the normalising loop, which scales phase 32 by
    // its own sum.
    for (int j = 0; j < 8; ++j) table[257 + j] = table[j];
    for (int p = 0; p < 33; ++p) {
        float* phase = table + 8 * p;
        double sum = 0.0;
        for (int j = 0; j < 8; ++j) sum += phase[j];
        for (int j = 0; j < 8; ++j) {
            // Dividing by the sum makes the taps of a phase add up to 1, so a constant signal
            // keeps its level at any phase. Subnormal results become zero because arithmetic on
            // them can be very slow.
            const float v = static_cast<float>(phase[j] / sum);
            phase[j] = std::fpclassify(v) == FP_SUBNORMAL ? 0.0f : v;
        }
    }
}

}  // namespace kv
