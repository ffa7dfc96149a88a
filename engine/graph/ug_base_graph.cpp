// The unit-graph set-up members of ug_base: connections with automatic
// adders, the polyphony walks, voice numbering, clones and voice mixers,
// and the steps of the execution order. All of it runs while the engine is
// stopped, except the connections a voice added during play makes.
#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/input_array.h"
#include "engine/core/kv_audio_master.h"
#include "engine/graph/kv_exception.h"
#include "engine/core/midi_buffer.h"
#include "engine/core/samp_block.h"
#include "engine/core/ug_base.h"
#include "engine/core/uplug.h"
#include "engine/graph/ug_container.h"
#include "engine/voices/voice_list.h"

namespace kv {

namespace {

// The engine container whose voices hold the unit (for a unit of a merged
// sub-container that is not its document container); it makes the unit's
// adders and mixers, so they take part in that container's voices.
ug_container* VoiceContainerOf(ug_base* unit) {
    if (auto* c = dynamic_cast<ug_container*>(unit->m_voice_list)) return c;
    return unit->m_container;
}

const char* DatatypeName(int32_t type) {
    switch (type) {
        case DT_ENUM: return "list";
        case DT_TEXT: return "text";
        case DT_MIDI: return "MIDI";
        case DT_DOUBLE: return "double";
        case DT_BOOL: return "bool";
        case DT_AUDIO: return "voltage";
        case DT_FLOAT: return "float";
        default: return "unknown";
    }
}

// The connections in which the plug is the source / the target. Copies, so
// that the caller may change the plug's list while it walks them.
std::vector<plug_connection*> Outgoing(const UPlug* plug) {
    std::vector<plug_connection*> out;
    for (plug_connection* c : plug->m_connections)
        if (c->m_source == plug) out.push_back(c);
    return out;
}

}  // namespace

// ---- connections -------------------------------------------------------

plug_connection* ug_base::Connect(UPlug* source, UPlug* target) {
    while (source->m_proxy) source = source->m_proxy;
    while (target->m_proxy) target = target->m_proxy;

    // No conversion exists between datatypes: a mismatched wire (possible
    // in a crafted document, or across a container boundary) would write
    // one kind of value into another's storage.
    if (source->m_datatype != target->m_datatype) {
        ug_base* reporter = target->m_owner ? target->m_owner : source->m_owner;
        if (reporter) {
            const std::string from = source->m_owner ? source->m_owner->GetModuleName() : "?";
            const std::string to = target->m_owner ? target->m_owner->GetModuleName() : "?";
            reporter->Message("can't connect " + from + " (" + DatatypeName(source->m_datatype) + ") to " + to +
                              " (" + DatatypeName(target->m_datatype) + ")");
        }
        return nullptr;
    }

    // An audio source without samples (in a damaged document, a plug of a
    // container's IO module stored as another type) would leave the input
    // reading a null buffer: the input reads a fixed 0 V instead, as an
    // unwired input at that value does.
    if (source->m_datatype == DT_AUDIO && target->m_direction != DR_OUT && !source->GetSampleBlock()) {
        if (!target->IsMultiInput() && target->IsConnected()) return nullptr;
        ug_base* io = target->m_owner ? target->m_owner->GetIoModuleForParameters() : nullptr;
        if (!io) return nullptr;
        auto* parameter = new UParameter(io, "0", target);
        io->AddPlug(parameter);
        source = parameter;
    }

    plug_connection* connection = nullptr;
    if (target->IsMultiInput()) {
        connection = new plug_connection(source, target);
        if (auto* inputs = static_cast<BaseInputArray*>(target->m_variable)) inputs->AddInput(source);
    } else {
        if (target->IsConnected()) {
            plug_connection* old = target->m_connections.front();
            UPlug* old_source = old->m_source;
            if (old_source->GetTarget()) {
                // A fixed value gives way to a real source.
                old->Detach();
                delete old;
            } else {
                ug_container* container = target->m_owner ? VoiceContainerOf(target->m_owner) : nullptr;
                ug_base* adder = container ? container->CreateAdder(source->m_datatype) : nullptr;
                if (!adder || adder->PlugCount() < 2)
                    throw std::logic_error("a second source into a single input needs an automatic adder");
                old->Detach();
                delete old;
                UPlug* adder_in = adder->GetPlug(1);
                Connect(source, adder_in);
                Connect(old_source, adder_in);
                target->m_proxy = adder_in;
                source = adder->GetPlug(0);
            }
        }
        connection = new plug_connection(source, target);
        KvAudioMaster* master = target->m_owner ? target->m_owner->m_master : nullptr;
        CopyPlugValue(master, source, target);
        if (source->m_datatype == DT_AUDIO && target->m_direction != DR_OUT) {
            if (!target->m_variable) target->m_variable = &target->m_source_block;
            *static_cast<USampBlock**>(target->m_variable) = source->GetSampleBlock();
        } else if (source->m_datatype == DT_MIDI) {
            // Starts at the ring's write index: a reader connected during
            // play does not replay what the source wrote before.
            if (midi_input* reader = target->GetMidiReader()) reader->SetSource(source->GetMidiBuffer());
        }
    }
    if (target->m_datatype != DT_MIDI && target->m_direction != DR_PARAMETER && source->m_state < ST_ONE_OFF)
        source->m_state = ST_ONE_OFF;
    return connection;
}

void ug_base::ConnectLines(ug_base* original, CUGLookupList* lookup) {
    const int count = std::min(original->PlugCount(), PlugCount());
    for (int i = 0; i < count; ++i) {
        UPlug* from = original->GetPlug(i);
        const std::vector<plug_connection*> connections = from->m_connections;
        for (plug_connection* c : connections) {
            if (c->m_source == from) {
                ug_base* counterpart = lookup ? lookup->FindClone(c->m_target->m_owner) : nullptr;
                if (!counterpart) continue;
                const int index = c->m_target->GetIndex();
                if (index >= 0 && index < counterpart->PlugCount()) Connect(GetPlug(i), counterpart->GetPlug(index));
            } else if (c->m_target == from) {
                // Polyphonic sources connect their own clones.
                if (!(c->m_source->m_owner->m_flags & UGF_POLYPHONIC)) Connect(c->m_source, GetPlug(i));
            }
        }
    }
}

ug_base* ug_base::GetIoModuleForParameters() { return m_container ? m_container->GetIoModule() : nullptr; }

// ---- polyphony walks ---------------------------------------------------

void ug_base::MarkDownstream() {
    if (m_flags & (UGF_DOWNSTREAM_MARK | UGF_NO_PROPAGATE)) return;
    m_flags |= UGF_DOWNSTREAM_MARK;
    for (UPlug* p : m_plugs)
        for (plug_connection* c : Outgoing(p)) c->m_target->WalkDownstream();
}

void ug_base::MarkUpstream() {
    if (!(m_flags & UGF_DOWNSTREAM_MARK) || (m_flags & UGF_UPSTREAM_MARK)) return;
    m_flags |= UGF_UPSTREAM_MARK;
    for (UPlug* p : m_plugs) {
        const std::vector<plug_connection*> connections = p->m_connections;
        for (plug_connection* c : connections)
            if (c->m_target == p) c->m_source->WalkUpstream();
    }
}

void ug_base::SetPolyphonicFromMarks() {
    if ((m_flags & UGF_DOWNSTREAM_MARK) && (m_flags & UGF_UPSTREAM_MARK)) m_flags |= UGF_POLYPHONIC;
}

void ug_base::SetVoiceDownstream(int32_t voice) {
    if (m_voice_num == 0 || m_voice_num == voice || (m_flags & UGF_NO_PROPAGATE)) return;
    m_voice_num = m_voice_num < 0 ? voice : 0;
    for (UPlug* p : m_plugs)
        for (plug_connection* c : Outgoing(p)) c->m_target->m_owner->SetVoiceDownstream(voice);
}

void ug_base::SetVoiceUpstream(int32_t voice) {
    if (m_voice_num == 0 || m_voice_num == voice || (m_flags & UGF_NO_PROPAGATE)) return;
    m_voice_num = m_voice_num < 0 ? voice : 0;
    for (UPlug* p : m_plugs) {
        const std::vector<plug_connection*> connections = p->m_connections;
        for (plug_connection* c : connections)
            if (c->m_target == p && c->m_source->m_datatype != DT_MIDI) c->m_source->m_owner->SetVoiceUpstream(voice);
    }
}

void ug_base::InsertVoiceMixers() {
    if (!(m_flags & UGF_POLYPHONIC)) return;
    ug_container* container = VoiceContainerOf(this);
    if (!container) return;
    for (size_t i = 0; i < m_plugs.size(); ++i) {
        UPlug* out = m_plugs[i];
        for (plug_connection* c : Outgoing(out)) {
            UPlug* input = c->m_target;
            ug_base* receiver = input->m_owner;
            if ((receiver->m_flags & UGF_POLYPHONIC) || input->IsMultiInput()) continue;
            // Only audio and MIDI can be mixed; other values stay as wired.
            ug_base* mixer = container->CreateAdder(out->m_datatype);
            if (!mixer || mixer->PlugCount() < 2) continue;
            c->Detach();
            delete c;
            UPlug* mixer_in = mixer->GetPlug(1);
            Connect(out, mixer_in);
            input->m_proxy = nullptr;
            Connect(mixer->GetPlug(0), input);
            // Every voice clone's output lands on the mixer.
            input->m_proxy = mixer_in;
            mixer->m_flags |= UGF_NO_PROPAGATE;
            if (receiver->m_flags & UGF_DISPLAY) mixer->m_flags |= UGF_DISPLAY;
        }
    }
}

// ---- clones ------------------------------------------------------------

ug_base* ug_base::Clone() {
    ug_base* clone = Create();
    if (clone) InitClone(clone);
    return clone;
}

void ug_base::InitClone(ug_base* clone) {
    clone->m_next_clone = m_next_clone;
    m_next_clone = clone;
    clone->m_chain_head = FirstOfCloneChain();
    clone->m_cug = m_cug;
    clone->m_module_name = m_module_name;
    clone->m_refresh_target = m_refresh_target;
    clone->m_sort_order = m_sort_order;
    clone->m_voice_list = m_voice_list;
    clone->m_container = m_container;
    clone->m_master = m_master;
    if (m_master) clone->m_clock = m_master->SampleClock();
    clone->CopyPlugsFrom(this);
    clone->m_flags = (m_flags & ~(UGF_SLEEPING | UGF_OPEN)) | UGF_CLONE;
}

void ug_base::CopyPlugsFrom(ug_base* unit) {
    SetupFromInterface();
    for (int i = PlugCount(); i < unit->PlugCount(); ++i) AddPlug(new UPlug(this, *unit->GetPlug(i)));
    SetupPlugs();
}

ug_base* ug_base::FindDownstreamModule() {
    for (auto it = m_plugs.rbegin(); it != m_plugs.rend(); ++it)
        for (plug_connection* c : (*it)->m_connections)
            if (c->m_source == *it && c->m_target->m_owner->m_cug) return c->m_target->m_owner;
    return nullptr;
}

// ---- execution order ---------------------------------------------------
// Orders: -1 unset, -2 visited or queued, otherwise the order (higher runs
// earlier).

ug_base* ug_base::FindSortStart() {
    std::vector<ug_base*> visited;
    ug_base* unit = this;
    for (;;) {
        unit->m_sort_order = -2;
        visited.push_back(unit);
        ug_base* next = nullptr;
        for (UPlug* p : unit->m_plugs) {
            for (plug_connection* c : p->m_connections) {
                if (c->m_source == p && c->m_target->m_owner->m_sort_order == -1) {
                    next = c->m_target->m_owner;
                    break;
                }
            }
            if (next) break;
        }
        if (!next) break;
        unit = next;
    }
    for (ug_base* u : visited) u->m_sort_order = -1;
    return unit;
}

int32_t ug_base::CalcDepth(std::vector<ug_base*>& marked) {
    if (m_sort_order >= 0) return m_sort_order;
    if (m_sort_order == -2) return -2;
    m_sort_order = -2;
    marked.push_back(this);
    int32_t highest = -1;
    for (UPlug* p : m_plugs)
        for (plug_connection* c : p->m_connections)
            if (c->m_source == p) highest = std::max(highest, c->m_target->m_owner->CalcDepth(marked));
    return highest < 0 ? 0 : highest + 1;
}

void ug_base::CheckFeedback(std::vector<ug_base*>& queue) {
    for (UPlug* p : m_plugs) {
        for (plug_connection* c : p->m_connections) {
            if (c->m_target != p) continue;
            ug_base* source = c->m_source->m_owner;
            if (source == this) throw KvException{KVE_FEEDBACK, this, this};
            if (source->m_sort_order == -1) {
                source->m_sort_order = -2;
                queue.push_back(source);
            } else if (source->m_sort_order >= 0 && source->m_sort_order < m_sort_order) {
                throw KvException{KVE_FEEDBACK, this, source};
            }
        }
    }
}

int32_t ug_base::CalcSortOrder(std::vector<ug_base*>& queue) {
    if (m_sort_order >= 0) return m_sort_order;
    int32_t highest = 0;
    int32_t lowest_source = INT32_MAX;
    ug_base* lowest_unit = nullptr;
    std::vector<ug_base*> found;
    for (auto it = m_plugs.rbegin(); it != m_plugs.rend(); ++it) {
        UPlug* p = *it;
        for (plug_connection* c : p->m_connections) {
            if (c->m_source == p) {
                const int32_t t = c->m_target->m_owner->m_sort_order;
                if (t < 0) return m_sort_order;  // a receiver is not ordered yet
                highest = std::max(highest, t);
            } else if (c->m_target == p) {
                ug_base* source = c->m_source->m_owner;
                if (source == this) throw KvException{KVE_FEEDBACK, this, this};
                if (source->m_sort_order == -1) {
                    if (std::find(found.begin(), found.end(), source) == found.end()) found.push_back(source);
                } else if (source->m_sort_order >= 0 && source->m_sort_order < lowest_source) {
                    lowest_source = source->m_sort_order;
                    lowest_unit = source;
                }
            }
        }
    }
    for (ug_base* u : found) {
        u->m_sort_order = -2;
        queue.push_back(u);
    }
    const int32_t order = highest + ((m_flags & UGF_SORT_EARLY) ? 204 : 4);
    if (lowest_unit && lowest_source < order) throw KvException{KVE_FEEDBACK, this, lowest_unit};
    m_sort_order = order;
    return order;
}

// The voice a unit plays in, through its voice list (the graph sets both).
Voice* ug_base::GetVoice() const { return m_voice_list ? m_voice_list->GetVoice(m_voice_num) : nullptr; }

}  // namespace kv
