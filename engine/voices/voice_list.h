#pragma once
// The voices of a container. Voice 0 holds every unit of the container as it
// was set up; voices 1 and up hold clones of voice 0's polyphonic units (the
// units between the note source and the container's shared outputs). When a
// note arrives the note source asks its VoiceList for a voice; the chosen
// voice's own note source clone receives the note as an event. Voices that
// have gone quiet sleep, so that only sounding voices cost time.
//
// Threads: the set-up operations (AddUnit, PrepareContainers,
// AssignFixedVoices, BuildVoices, CollectUnits, OpenAll) run while the
// engine is stopped. Note handling (NoteOn, NoteOff, HoldNote,
// ReleaseHeldNotes, Suspend, Wake) runs on the audio thread; so does AddVoice
// when "Polyphony" grew since the voices were built, which clones and opens
// units there (the one place the engine allocates on the audio thread).
#include <cstdint>
#include <vector>

namespace kv {

class ug_base;
class ug_notesource;
class ug_container;
class KvAudioMaster;
class Voice;

// A polyphonic unit of voice 0 and its clone in the voice being built.
struct two_ugs {
    ug_base* m_original;
    ug_base* m_clone;
};

// Maps each polyphonic unit of voice 0 to its clone in the voice being built.
class CUGLookupList {
public:
    void Add(ug_base* original, ug_base* clone) { m_pairs.push_back({original, clone}); }
    // A unit without UGF_POLYPHONIC is shared by every voice and maps to
    // itself; a polyphonic unit maps to its recorded clone, null when none.
    ug_base* FindClone(ug_base* unit) const;

private:
    std::vector<two_ugs> m_pairs;
};

class Voice {
public:
    explicit Voice(int32_t index);
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Set-up: appends the unit. The first note source added becomes the
    // voice's note source; a second one is reported to the user and the
    // engine is asked to stop.
    void AddUnit(ug_base* unit);
    // Set-up: takes the unit out of the list (it is not deleted).
    void RemoveUnit(ug_base* unit);

    // Audio thread. The note is queued on the voice's note source at time.
    void NoteOn(uint32_t time, int32_t channel, int32_t key, int32_t velocity);
    void NoteOff(uint32_t time, int32_t channel, int32_t key, int32_t velocity);
    // A released (or sleeping) voice that is asked for its key again.
    void Retrigger(uint32_t time, int32_t channel, int32_t key, int32_t velocity);
    // Puts the voice's polyphonic units to sleep, unless the note still
    // sounds or the voice already sleeps. The note source calls it on
    // UET_SUSPEND (pointer: this voice), which the voice monitor sends.
    void Suspend();
    void Wake();

    // Every unit, in list order: master set, voice number := index, opened.
    void Open(KvAudioMaster* master);
    // Every unit, last first, is closed.
    void Close();
    // Queues a program change at the current span's end on every unit of
    // the voice that lives in the container (open voices only).
    void SendProgramChange(ug_container* container, int32_t program);

    // Set-up.
    void CollectUnits(std::vector<ug_base*>& list);
    void PrepareContainers();
    ug_base* FindIoUnit();
    void MarkPolyphonic();
    void InsertVoiceMixers();
    void InsertVoiceMonitors();
    // Fills this (new, empty) voice with clones of voice 0's polyphonic
    // units, connected as the originals are.
    void CloneVoice(Voice* voice0);
    void CloneFrom(Voice* voice0, CUGLookupList& lookup);
    void ConnectClones(Voice* voice0, CUGLookupList& lookup);
    // Ascending sort order (a later unit goes before earlier units of the
    // same order); containers build their own voices as they are placed.
    void SortUnits();
    void DeleteUnits();

    // True from a note-on until its note-off (also while the pedal holds it).
    bool IsSounding() const { return m_sounding; }
    bool IsHeld() const { return m_held; }
    bool IsAsleep() const { return m_asleep; }
    bool IsOpen() const { return m_open; }
    bool IsRetriggered() const { return m_retriggered; }
    // True when the note was released more than samples before now (wrap-safe
    // clock difference), and for a voice that has no release time: one that
    // has not played since it was built, or went to sleep. The voice monitor
    // asks this before it suspends the voice.
    bool ReleasedLongerThan(uint32_t now, uint32_t samples) const;
    // The release time, valid when HasReleaseTime().
    uint32_t NoteOffTime() const { return m_note_off_time; }
    bool HasReleaseTime() const { return !m_sounding && !m_released_at_start; }
    uint32_t NoteOnTime() const { return m_note_on_time; }
    int16_t Channel() const { return m_channel; }
    int16_t Key() const { return m_key; }
    int32_t Index() const { return m_index; }
    ug_notesource* GetNoteSource() const { return m_note_source; }
    const std::vector<ug_base*>& Units() const { return m_units; }

    std::vector<ug_base*> m_units;  // owned; deleted by DeleteUnits
    ug_notesource* m_note_source = nullptr;
    // Note times are sample-clock values compared by wrapping difference, so
    // voice choice keeps working when the clock passes 2^31 and 2^32. Whether
    // the note sounds is a flag of its own; a voice that has not played yet
    // or has gone to sleep has no release time and counts as released before
    // every other voice (the "note-off time 0" of the voice rules).
    uint32_t m_note_off_time = 0;
    uint32_t m_note_on_time = 0;
    bool m_sounding = false;
    bool m_released_at_start = true;
    int16_t m_channel = 0;
    // The key of the last note. Voice 0's key 0 marks that it has not played
    // yet; voices made for a drum trigger hold their own index here.
    int16_t m_key = 0;
    bool m_retriggered = false;
    int32_t m_index;
    bool m_asleep = false;
    bool m_open = false;
    bool m_held = false;  // released while the sustain pedal was down

private:
    // The unit fed by one of the voice's outputs that watches when the voice
    // has gone quiet; made on first need by InsertVoiceMonitors.
    ug_base* m_monitor = nullptr;
};

class VoiceList {
public:
    static constexpr int16_t kMinPolyphony = 1;
    static constexpr int16_t kMaxPolyphony = 200;

    // Voice 0 exists from the start; polyphony 8 until the container's
    // "Polyphony" pin sets it.
    VoiceList();
    // Every voice, last first: its units are deleted, then the voice.
    virtual ~VoiceList();
    VoiceList(const VoiceList&) = delete;
    VoiceList& operator=(const VoiceList&) = delete;

    // Set-up: appends the unit to the last voice (voice 0 during set-up).
    void AddUnit(ug_base* unit);

    // Audio thread: chooses the voice for a note and starts it there; the
    // index of the voice. voice >= 0 (mono mode) forces that voice.
    int32_t NoteOn(uint32_t time, int32_t channel, int32_t key, int32_t velocity, int32_t voice = -1);
    // Key -1: every voice is released (sounding or not) and 0 is returned.
    // Otherwise the voice sounding the key is released and its index
    // returned; -1 and nothing when no voice sounds it.
    int32_t NoteOff(uint32_t time, int32_t channel, int32_t key, int32_t velocity);
    // The last voice whose channel and key match (as 16-bit values), that
    // sounds and is not held; -1 when none.
    int32_t FindSoundingVoice(int32_t channel, int32_t key) const;
    // A note-off while the sustain pedal is down: the voice keeps sounding,
    // marked held. Nothing when no voice sounds the key.
    void HoldNote(uint32_t time, int32_t channel, int32_t key);
    // The pedal went up: every held voice of the channel, last first, is
    // released with velocity 64.
    void ReleaseHeldNotes(uint32_t time, int32_t channel);
    // The voice whose note source it is gets key 0.
    void ClearKeyOfSource(ug_notesource* source);
    // Appends a voice cloned from voice 0 and opens it with the master of
    // the last OpenAll; its index.
    int32_t AddVoice();

    void OpenAll(KvAudioMaster* master);
    void CloseAll();
    void SendProgramChange(ug_container* container, int32_t program);
    // Audio thread, a debugging aid: every unit of every voice that is not
    // asleep identifies itself (ug_base::DebugIdentify), voice 0 first.
    void DebugIdentifyAwake();

    // Set-up.
    void CollectUnits(std::vector<ug_base*>& list);
    void PrepareContainers();
    void AssignFixedVoices();
    void BuildVoices();

    int32_t VoiceCount() const { return static_cast<int32_t>(m_voices.size()); }
    // Null for an index out of range.
    Voice* GetVoice(int32_t index) const;
    Voice* LastVoice() const { return m_voices.back(); }
    // The number of voices to build: the "Polyphony" setting clamped to
    // 1..200 (a document may hold any 16-bit value).
    int32_t Polyphony() const;

    std::vector<Voice*> m_voices;  // owned
    int16_t m_polyphony = 8;       // the "Polyphony" pin's variable

private:
    KvAudioMaster* m_voice_master = nullptr;  // of the last OpenAll
};

}  // namespace kv
