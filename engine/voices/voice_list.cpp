/*
 * Gives a container its voices, chooses one for each note and releases it again, and lets quiet
 * voices sleep. Set-up marks the polyphonic units of voice 0 and adds mixers and monitors; it then
 * either moves groups of units into fixed voices or, after sorting, clones voice 0 until the
 * wanted polyphony is reached. During play the list picks a voice by comparing note ages, and the
 * voice passes the note to its note source as a timed event. UGF_POLYPHONIC decides which units
 * are cloned, put to sleep and woken, so marking must come before all of these.
 */
#include "engine/voices/voice_list.h"

#include <algorithm>

#include "engine/core/kv_audio_master.h"
#include "engine/core/ug_base.h"
#include "engine/core/ug_event.h"
#include "engine/core/uplug.h"
#include "engine/graph/ug_container.h"
#include "engine/registry/module_info_list.h"
#include "engine/voices/ug_notesource.h"
#include "engine/voices/ug_voice_monitor.h"

namespace kv {

namespace {

ug_container* AsContainer(ug_base* unit) { return dynamic_cast<ug_container*>(unit); }

// Ages are measured back from now, so that comparisons hold across the wrap
// of the 32-bit sample clock. A voice without a release time is older than
// any age a 32-bit clock can express.
constexpr int64_t kReleasedAtStart = int64_t{1} << 32;

// The unsigned subtraction wraps, and widening it afterwards keeps the age non-negative. With now
// 0x10 and time 0xFFFFFFF0 the age is 0x20, 32 samples. A time just ahead of now reads as a very
// large age.
int64_t AgeAt(uint32_t now, uint32_t time) { return static_cast<int64_t>(static_cast<uint32_t>(now - time)); }

}  // namespace

// ---- CUGLookupList ------------------------------------------------------

ug_base* CUGLookupList::FindClone(ug_base* unit) const {
    if (!(unit->m_flags & UGF_POLYPHONIC)) return unit;
    for (const two_ugs& pair : m_pairs)
        if (pair.m_original == unit) return pair.m_clone;
    // Reached when Clone() gave nothing for this unit; ConnectClones then skips it.
    return nullptr;
}

// ---- Voice --------------------------------------------------------------

Voice::Voice(int32_t index) : m_index(index) {}

// CloneFrom adds its clones through here too, which is how a cloned note source becomes the note
// source of the new voice.
void Voice::AddUnit(ug_base* unit) {
    m_units.push_back(unit);
    auto* source = dynamic_cast<ug_notesource*>(unit);
    if (!source) return;
    if (!m_note_source) {
        m_note_source = source;
        return;
    }
    unit->Message(
        "You have several 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' modules together. Put each in it's own "
        "container.");
    // The second source stays in the unit list, so it is still owned and deleted with the voice;
    // only m_note_source keeps pointing at the first.
    if (unit->m_master) unit->m_master->RequestStop();
}

void Voice::RemoveUnit(ug_base* unit) {
    auto it = std::find(m_units.begin(), m_units.end(), unit);
    if (it != m_units.end()) m_units.erase(it);
    if (unit == m_note_source) m_note_source = nullptr;
}

void Voice::NoteOn(uint32_t time, int32_t channel, int32_t key, int32_t velocity) {
    const bool was_asleep = m_asleep;
    m_key = static_cast<int16_t>(key);
    // Stays 0 in a voice without a note source, since only the branch that queues the event stores
    // the real time.
    m_note_on_time = 0;
    m_sounding = true;
    m_released_at_start = false;
    m_channel = static_cast<int16_t>(channel);
    m_retriggered = false;
    m_held = false;
    // The units are woken before the note is queued on the source.
    if (was_asleep) Wake();
    if (m_note_source) {
        m_note_on_time = time;
        m_note_source->AddEvent(m_note_source->NewEvent(time, UET_NOTE_ON, channel, key, velocity), true);
    }
}

// Channel and key are left as they were, so that a later note-on for the same key can find this
// voice and retrigger it.
void Voice::NoteOff(uint32_t time, int32_t channel, int32_t key, int32_t velocity) {
    m_held = false;
    m_sounding = false;
    m_released_at_start = false;
    m_note_off_time = time;
    // The velocity rides along (64 for a release by the pedal).
    if (m_note_source)
        m_note_source->AddEvent(m_note_source->NewEvent(time, UET_NOTE_OFF, channel, key, velocity), true);
}

void Voice::Retrigger(uint32_t time, int32_t channel, int32_t key, int32_t velocity) {
    m_held = false;
    // Keeps VoiceList::NoteOn from retriggering this voice again for each repeat of the key; the
    // voice's next NoteOn clears it.
    m_retriggered = true;
    m_released_at_start = false;
    m_note_off_time = time;
    if (m_note_source)
        m_note_source->AddEvent(m_note_source->NewEvent(time, UET_NOTE_RETRIGGER, channel, key, velocity), true);
}

void Voice::Suspend() {
    // The request arrives as an event, so a new note may have started since the monitor sent it; a
    // sounding voice therefore ignores it.
    if (m_sounding || m_asleep) return;
    // The shared units that this voice also lists keep running.
    for (ug_base* u : m_units)
        if ((u->m_flags & UGF_POLYPHONIC) && !(u->m_flags & UGF_VOICE_AWAKE)) u->Sleep();
    m_asleep = true;
    // Sleeping erases the release time: the voice now counts as released before all voices that
    // have one, which makes it a preferred choice for the next note.
    m_released_at_start = true;
}

void Voice::Wake() {
    // The same test as in Suspend, so that the units put to sleep there are the ones woken here.
    for (ug_base* u : m_units)
        if ((u->m_flags & UGF_POLYPHONIC) && !(u->m_flags & UGF_VOICE_AWAKE)) u->Wake();
    m_asleep = false;
}

bool Voice::ReleasedLongerThan(uint32_t now, uint32_t samples) const {
    if (m_sounding) return false;
    if (m_released_at_start) return true;
    // Taken as signed, so a release time still ahead of now comes out negative and counts as not
    // yet released. With samples 30, a release at 60 seen at 100 gives 40 and true; one at 90
    // gives 10 and false.
    const int32_t since = static_cast<int32_t>(now - m_note_off_time);
    return since > 0 && static_cast<uint32_t>(since) > samples;
}

void Voice::Open(KvAudioMaster* master) {
    for (ug_base* u : m_units) {
        u->m_master = master;
        u->m_voice_num = m_index;
        u->Open();
    }
    m_asleep = false;
    m_open = true;
}

void Voice::Close() {
    for (auto it = m_units.rbegin(); it != m_units.rend(); ++it) (*it)->Close();
    m_open = false;
}

void Voice::SendProgramChange(ug_container* container, int32_t program) {
    if (!m_open) return;
    for (ug_base* u : m_units) {
        if (u->m_container != container || !u->m_master) continue;
        u->AddProgramChangeEvent(u->m_master->GetBlockEndClock(), program);
    }
}

void Voice::CollectUnits(std::vector<ug_base*>& list) {
    for (ug_base* u : m_units) {
        // Depth first: the units inside a container come before the container itself.
        if (ug_container* c = AsContainer(u))
            for (Voice* v : c->m_voices) v->CollectUnits(list);
        list.push_back(u);
    }
}

void Voice::PrepareContainers() {
    // A container's preparation may add units (adders) to this voice.
    for (size_t i = 0; i < m_units.size(); ++i)
        if (ug_container* c = AsContainer(m_units[i])) c->PreparePolyphony();
}

ug_base* Voice::FindIoUnit() {
    for (ug_base* u : m_units)
        if (u->m_flags & UGF_IO_UNIT) return u;
    return nullptr;
}

// Decides which units belong to single voices. A source that is not polyphonic numbers its groups,
// and AssignFixedVoices later moves them; a polyphonic source leads to marks, from which the flags
// are set for cloning.
void Voice::MarkPolyphonic() {
    if (!m_note_source) return;
    m_note_source->MarkDownstream();
    if (!m_note_source->IsPolyphonic()) {
        // Fixed voices (drum trigger): the source numbers the units fed by
        // each output group with the group's voice (above 0); the sources
        // feeding only that group join it, a source shared by several groups
        // stays in 0.
        m_note_source->AssignVoices();
        m_note_source->m_voice_num = 0;
        for (size_t i = 0; i < m_units.size(); ++i) {
            ug_base* u = m_units[i];
            if (u->m_voice_num <= 0) continue;
            // The number is kept in n and the field cleared, so that SetVoiceUpstream meets this
            // unit as one not yet numbered.
            const int32_t n = u->m_voice_num;
            u->m_voice_num = -1;
            u->SetVoiceUpstream(n);
        }
        // A loop of its own, because the upstream walk may number units that stand earlier in the
        // list.
        for (ug_base* u : m_units)
            if (u->m_voice_num > 0) u->SetPolyphonic(true);
        return;
    }
    // The order matters: marks run down from the source, then up from units with a polyphonic
    // input, and only then become flags. The monitors come last because they test those flags and
    // must get round the proxies that lead to mixers.
    for (ug_base* u : m_units)
        if (u->HasPolyphonicInput()) u->MarkUpstream();
    for (ug_base* u : m_units) u->SetPolyphonicFromMarks();
    InsertVoiceMixers();
    InsertVoiceMonitors();
}

void Voice::InsertVoiceMixers() {
    // Mixers are appended to this voice while it is walked.
    const size_t count = m_units.size();
    for (size_t i = 0; i < count; ++i) m_units[i]->InsertVoiceMixers();
}

void Voice::InsertVoiceMonitors() {
    // Fixed before the walk, since the monitor is appended to this same list and is polyphonic
    // itself.
    const size_t count = m_units.size();
    for (size_t i = 0; i < count; ++i) {
        ug_base* u = m_units[i];
        if (!(u->m_flags & UGF_POLYPHONIC)) continue;
        for (auto it = u->m_plugs.rbegin(); it != u->m_plugs.rend(); ++it) {
            UPlug* out = *it;
            if (out->m_direction != DR_OUT || out->m_datatype != DT_AUDIO || !out->IsConnected()) continue;
            bool reaches_shared = false;
            for (plug_connection* c : out->m_connections) {
                const int32_t flags = c->m_target->m_owner->m_flags;
                // Only a connection to a unit that is neither polyphonic nor a display counts. One
                // such connection is enough to have the whole output watched.
                if (c->m_source == out && !(flags & (UGF_POLYPHONIC | UGF_DISPLAY))) reaches_shared = true;
            }
            if (!reaches_shared) continue;
            // One monitor serves the whole voice; outputs found later are connected to the same
            // one.
            if (!m_monitor) {
                Module_Info_List* types = GetModuleDatabase();
                ug_container* container = dynamic_cast<ug_container*>(u->m_voice_list);
                ug_base* monitor = types && container ? types->CreateBuiltInUnit("VoiceMonitor") : nullptr;
                if (!monitor) return;  // no monitor: the voice never sleeps, but plays
                monitor->m_master = u->m_master;
                monitor->SetupFromInterface();
                monitor->SetupPlugs();
                monitor->m_voice_num = m_index;
                if (auto* watcher = dynamic_cast<ug_voice_monitor*>(monitor)) watcher->SetVoice(this);
                monitor->m_container = container;
                // Polyphonic, so that CloneFrom copies the monitor into each cloned voice, where
                // its Clone() picks the last voice of the list as the one to watch.
                monitor->SetPolyphonic(true);
                container->AddUnitToVoice(this, monitor);
                m_monitor = monitor;
            }
            if (m_monitor->PlugCount() < 2) return;
            // Straight to the monitor, not to the mixer the proxy leads to.
            UPlug* proxy = out->m_proxy;
            out->m_proxy = nullptr;
            // Connected only after the walk over the output's connections has ended, because this
            // may add to them.
            ug_base::Connect(out, m_monitor->GetPlug(1));
            out->m_proxy = proxy;
        }
    }
}

void Voice::CloneVoice(Voice* voice0) {
    CUGLookupList lookup;
    // Two passes: all clones must exist before any is connected, since a unit may be linked to one
    // that stands later in the list.
    CloneFrom(voice0, lookup);
    ConnectClones(voice0, lookup);
}

void Voice::CloneFrom(Voice* voice0, CUGLookupList& lookup) {
    for (ug_base* u : voice0->m_units) {
        if (!(u->m_flags & UGF_POLYPHONIC)) continue;
        ug_base* clone = u->Clone();
        if (!clone) continue;  // a class that cannot make another instance
        clone->SetPolyphonic(true);
        // Clones are added in the order of voice 0, so a voice cloned from a sorted voice 0 needs
        // no sorting of its own.
        AddUnit(clone);
        lookup.Add(u, clone);
    }
}

void Voice::ConnectClones(Voice* voice0, CUGLookupList& lookup) {
    for (ug_base* u : voice0->m_units) {
        if (!(u->m_flags & UGF_POLYPHONIC)) continue;
        // The lookup turns polyphonic neighbours into their clones and leaves shared ones as they
        // are, so all voices meet at the same shared units.
        if (ug_base* clone = lookup.FindClone(u)) clone->ConnectLines(u, &lookup);
    }
}

void Voice::SortUnits() {
    for (ug_base* u : m_units)
        if (ug_container* c = AsContainer(u)) c->BuildVoices();
    // Ascending order; among equal orders the unit listed later goes first.
    std::reverse(m_units.begin(), m_units.end());
    // Stability keeps the reversed order among equals: A0 B5 C0 (letter and sort order) is
    // reversed to C0 B5 A0 and sorted to C0 A0 B5.
    std::stable_sort(m_units.begin(), m_units.end(),
                     [](const ug_base* a, const ug_base* b) { return a->m_sort_order < b->m_sort_order; });
}

void Voice::DeleteUnits() {
    std::vector<ug_base*> units;
    // The list is emptied first, so the voice holds no pointer to a deleted unit while the rest
    // are being deleted.
    units.swap(m_units);
    m_note_source = nullptr;
    m_monitor = nullptr;
    for (ug_base* u : units) delete u;
}

// ---- VoiceList ----------------------------------------------------------

VoiceList::VoiceList() {
    // Voices added during play then find their slot without a reallocation.
    m_voices.reserve(static_cast<size_t>(kMaxPolyphony));
    m_voices.push_back(new Voice(0));
}

VoiceList::~VoiceList() {
    while (!m_voices.empty()) {
        Voice* v = m_voices.back();
        v->DeleteUnits();
        m_voices.pop_back();
        delete v;
    }
}

Voice* VoiceList::GetVoice(int32_t index) const {
    if (index < 0 || index >= VoiceCount()) return nullptr;
    return m_voices[static_cast<size_t>(index)];
}

int32_t VoiceList::Polyphony() const {
    return std::clamp<int32_t>(m_polyphony, kMinPolyphony, kMaxPolyphony);
}

void VoiceList::AddUnit(ug_base* unit) { m_voices.back()->AddUnit(unit); }

// Preference runs from a forced voice, through voice 0 while its key is 0, a new voice while fewer
// exist than the polyphony allows, and the voice released longest ago, to stealing the one started
// longest ago.
int32_t VoiceList::NoteOn(uint32_t time, int32_t channel, int32_t key, int32_t velocity, int32_t voice) {
    int32_t chosen = voice;
    if (chosen < 0 && m_voices[0]->m_key == 0) chosen = 0;  // the first note after the voices were built
    if (chosen < 0) {
        const auto c = static_cast<int16_t>(channel);
        const auto k = static_cast<int16_t>(key);
        int32_t oldest_on = 0;
        int64_t oldest_on_age = -1;
        int32_t earliest_off = -1;
        int64_t earliest_off_age = -1;
        // From the last voice to the first, a voice replacing the one found
        // only when strictly older: among equal times the highest index wins.
        for (int32_t i = VoiceCount() - 1; i >= 0; --i) {
            Voice* v = m_voices[static_cast<size_t>(i)];
            // Retriggering sets the release time to now, so the voice's release age below becomes
            // 0. If another voice was released 500 samples ago, 500 beats 0 and the new note goes
            // there.
            if (v->m_channel == c && v->m_key == k && !v->m_sounding && !v->m_retriggered)
                v->Retrigger(time, channel, key, 64);
            const int64_t on_age = AgeAt(time, v->m_note_on_time);
            if (on_age > oldest_on_age) {
                oldest_on_age = on_age;
                oldest_on = i;
            }
            if (!v->m_sounding) {
                const int64_t off_age = v->m_released_at_start ? kReleasedAtStart : AgeAt(time, v->m_note_off_time);
                if (off_age > earliest_off_age) {
                    earliest_off_age = off_age;
                    earliest_off = i;
                }
            }
        }
        // With two voices allowed and both sounding since 100 and 900, a note at 1000 sees ages
        // 900 and 100 and steals the first.
        if (VoiceCount() < Polyphony())
            chosen = AddVoice();
        else if (earliest_off >= 0)
            chosen = earliest_off;
        else
            chosen = oldest_on;
    }
    // A forced index beyond the list falls back to voice 0: voice 5 of 4 becomes 0.
    if (chosen >= VoiceCount()) chosen = 0;
    m_voices[static_cast<size_t>(chosen)]->NoteOn(time, channel, key, velocity);
    return chosen;
}

int32_t VoiceList::NoteOff(uint32_t time, int32_t channel, int32_t key, int32_t velocity) {
    // Tests bit 15 of the key, which -1 (0xFFFF) has set. Held voices are released as well.
    if (static_cast<uint16_t>(key) & 0x8000) {
        for (auto it = m_voices.rbegin(); it != m_voices.rend(); ++it) (*it)->NoteOff(time, channel, key, velocity);
        return 0;
    }
    const int32_t index = FindSoundingVoice(channel, key);
    if (index >= 0) m_voices[static_cast<size_t>(index)]->NoteOff(time, channel, key, velocity);
    return index;
}

int32_t VoiceList::FindSoundingVoice(int32_t channel, int32_t key) const {
    const auto c = static_cast<int16_t>(channel);
    const auto k = static_cast<int16_t>(key);
    for (int32_t i = VoiceCount() - 1; i >= 0; --i) {
        const Voice* v = m_voices[static_cast<size_t>(i)];
        if (v->m_channel == c && v->m_key == k && v->m_sounding && !v->m_held) return i;
    }
    return -1;
}

void VoiceList::HoldNote(uint32_t /*time*/, int32_t channel, int32_t key) {
    // A key that no voice sounds (stolen, or never played) holds nothing.
    const int32_t index = FindSoundingVoice(channel, key);
    if (index >= 0) m_voices[static_cast<size_t>(index)]->m_held = true;
}

void VoiceList::ReleaseHeldNotes(uint32_t time, int32_t channel) {
    const auto c = static_cast<int16_t>(channel);
    for (auto it = m_voices.rbegin(); it != m_voices.rend(); ++it) {
        Voice* v = *it;
        // NoteOff clears m_held, so a voice is released once for each hold. The voice's own key is
        // sent, as the pedal event carries none.
        if (v->m_held && v->m_channel == c) v->NoteOff(time, channel, v->m_key, 64);
    }
}

void VoiceList::ClearKeyOfSource(ug_notesource* source) {
    for (auto it = m_voices.rbegin(); it != m_voices.rend(); ++it) {
        if ((*it)->m_note_source == source) {
            (*it)->m_key = 0;
            // Fixed voices share one source, so among them only the one with the highest index is
            // reset. For voice 0, key 0 makes the next unforced note go straight to it.
            return;
        }
    }
}

int32_t VoiceList::AddVoice() {
    const int32_t index = VoiceCount();
    auto* voice = new Voice(index);
    // In the list before its units are cloned: a clone may look for the
    // voice being built (the last one).
    m_voices.push_back(voice);
    voice->CloneVoice(m_voices[0]);
    // Before the first OpenAll there is no master, and the voice stays closed until that call
    // opens it.
    if (m_voice_master) voice->Open(m_voice_master);
    return index;
}

void VoiceList::OpenAll(KvAudioMaster* master) {
    // Kept so that AddVoice can open voices made later, during play.
    m_voice_master = master;
    for (size_t i = 0; i < m_voices.size(); ++i) m_voices[i]->Open(master);
}

void VoiceList::CloseAll() {
    for (auto it = m_voices.rbegin(); it != m_voices.rend(); ++it)
        if ((*it)->IsOpen()) (*it)->Close();
}

void VoiceList::SendProgramChange(ug_container* container, int32_t program) {
    for (auto it = m_voices.rbegin(); it != m_voices.rend(); ++it) (*it)->SendProgramChange(container, program);
}

void VoiceList::CollectUnits(std::vector<ug_base*>& list) {
    for (size_t i = 0; i < m_voices.size(); ++i) m_voices[i]->CollectUnits(list);
}

void VoiceList::DebugIdentifyAwake() {
    for (Voice* voice : m_voices)
        if (!voice->IsAsleep())
            for (ug_base* unit : voice->Units()) unit->DebugIdentify();
}

void VoiceList::PrepareContainers() {
    for (size_t i = 0; i < m_voices.size(); ++i) m_voices[i]->PrepareContainers();
}

void VoiceList::AssignFixedVoices() {
    Voice* voice0 = m_voices[0];
    voice0->MarkPolyphonic();
    ug_notesource* source = voice0->m_note_source;
    // With a polyphonic source the marking was all there was to do here; BuildVoices makes the
    // other voices.
    if (!source || source->IsPolyphonic()) return;
    // Gathered first, because RemoveUnit erases from the list that would otherwise be walked.
    std::vector<ug_base*> moving;
    for (ug_base* u : voice0->m_units)
        if (u->m_voice_num > 0) moving.push_back(u);
    for (ug_base* u : moving) {
        const int32_t n = u->m_voice_num;
        if (n >= kMaxPolyphony) continue;  // more groups than voices: stays shared in voice 0
        // Fills any gap in the numbers: a unit of group 3 with only voice 0 present creates voices
        // 1, 2 and 3.
        while (VoiceCount() <= n) {
            auto* voice = new Voice(VoiceCount());
            voice->m_note_source = source;
            voice->m_key = static_cast<int16_t>(voice->m_index);
            m_voices.push_back(voice);
        }
        // A unit must stand in one voice's list only, since each voice deletes the units it lists.
        voice0->RemoveUnit(u);
        // Not Voice::AddUnit: the moved units share voice 0's note source.
        m_voices[static_cast<size_t>(n)]->m_units.push_back(u);
    }
    // Done after the moves, because each voice looks for outputs among its own units. Voice 0
    // keeps the shared units and gets no monitor here.
    for (int32_t i = VoiceCount() - 1; i >= 1; --i) m_voices[static_cast<size_t>(i)]->InsertVoiceMonitors();
}

void VoiceList::BuildVoices() {
    // Sorting comes before cloning, so that the clones take over the sorted order; it also makes
    // nested containers build their voices.
    for (auto it = m_voices.rbegin(); it != m_voices.rend(); ++it) (*it)->SortUnits();
    ug_notesource* source = m_voices[0]->m_note_source;
    if (!source || !source->IsPolyphonic()) return;
    while (VoiceCount() < Polyphony()) {
        auto* voice = new Voice(VoiceCount());
        // Listed before cloning, as in AddVoice, because a monitor's clone takes the last voice as
        // its own. These voices are opened later by OpenAll.
        m_voices.push_back(voice);
        voice->CloneVoice(m_voices[0]);
    }
}

}  // namespace kv
