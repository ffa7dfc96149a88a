#pragma once
// The document side of the pattern sequencers. CPattSeq holds 32 patterns
// with a step count each, a tempo and a chain of 100 bars that plays
// patterns in song order; CDrumSeq adds 17 drum rows with one on/off cell
// per row and step; CStepSeq2 a note, velocity, modulation and slide per
// step. CStepSeq is the older step-sequencer record, read from old
// documents only. The running unit (ug_step_sequencer) gets a complete copy
// of the pattern data after each change (SendPattern) and builds its bars
// from it.
//
// GUI thread (or the thread that loads a document), as every control.
#include <array>
#include <cstdint>

#include "document/containers/control.h"
#include "document/model/control_mapper_bmc_menu.h"
#include "modules/sequencers/sequence_data.h"

namespace kv {

class parameter_sequencer;
class ug_step_sequencer;

// The fields a sequencer exposes as parameters (parameter_sequencer, mode 2).
enum seq_field : int {
    SF_BPM = 0,
    SF_STEP_NUM = 1,
    SF_STEP_COUNT = 2,
    SF_BAR = 3,
    SF_PATTERN = 4,
    SF_NOTE = 5,
    SF_VELOCITY = 6,
    SF_MODULATION = 7,
    SF_MODE = 8,
    SF_BEAT = 9,
    SF_SLIDE = 10,
    SF_FIELD_COUNT = 11,
};

class CPattSeq;

// Runs the pattern copy dialog on a sequencer; the panel GUI installs it
// (GUI thread, before any view is built; null removes it).
using pattern_copy_dialog = void (*)(CPattSeq& sequencer);
void SetPatternCopyDialog(pattern_copy_dialog dialog);

class CPattSeq : public CControl, public PatternSequencerCommands {
public:
    // "CPattSeq", schema 1.
    static const RuntimeClass s_class;

    // The step form; every pattern 16 steps, pattern 0 current; the "BPM",
    // "StepCount", "Bar", "Pattern", "Mode" and "Beat" parameters.
    explicit CPattSeq(Module_Info* type = nullptr);
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }

    // After the CControl record: int32 32; the tempo's float bits; int32
    // song mode; int32 100; the 100 chain entries; int32 current pattern.
    // Loading: below version 18 16 bytes are skipped first; chain entries
    // beyond 100 are dropped; the pattern only from version 25, held to
    // -1..31; a tempo that is not a finite number reads 120.
    void Serialize(Archive& ar) override;
    void UpgradeFrom(int /*file_version*/) override {}
    // The unit; in song mode with a bar other than 0 the song goes back to
    // bar 0 first. Then the current pattern is sent.
    ug_base* CreateUnitGenerator() override;
    // From the refresh queue: the unit's beat and, in song mode, its bar.
    void Refresh() override;
    // The sequencer's value never goes to the unit as a control value.
    void SendValueToUnit() override {}
    // The panel view shows the step-sequencer panel (from the panel GUI);
    // other views the module's frame.
    CVisualOb* CreateFrame(int kind) override;
    // The module's content, outside the panel view only.
    void BuildVisual(CVisualOb* frame) override;

    // ---- the sequencer operations ----
    virtual void NotifySequenceFields() {}
    virtual void UpdateFieldStates(bool changed);
    // Pattern from's step count (and the subclass's step data) into
    // patterns first..last (held to 0..31).
    virtual void CopyPatternData(int from, int first, int last);
    // With a unit: hands it the pattern data, marks the bar for reloading
    // and passes the tempo. The pattern number is the unit's to read.
    virtual void SendPattern(int pattern);
    // The pattern's events and length in ticks (see SequenceData).
    virtual void BuildEventList(int pattern, MidiBar& bar) const { m_data.BuildEventList(pattern, bar); }
    virtual void SelectRow(int /*row*/) {}
    // The current pattern's step count := n held to 0..32.
    virtual void SetStepCount(int n);
    void ClearPattern(bool notify) override;
    // The pattern copy dialog on this sequencer; nothing while the GUI has
    // installed none.
    void OpenPatternCopyDialog() override;

    void SetStepValue(float bpm);  // the tempo
    // n equal to the current pattern: nothing. Above 30 selects 31, below
    // -1 selects -1. In song mode it goes into the chain at the current bar
    // (nothing is sent); otherwise it is sent.
    void SelectPattern(int n);
    // Held to 0..99; selects the chain's pattern at that bar.
    void SetBar(int bar);
    void SetBarMode(bool on);

    int GetPattern() const { return m_data.pattern; }
    int GetBar() const { return m_bar; }
    bool GetBarMode() const { return m_data.bar_mode; }
    float GetBpm() const { return m_bpm; }
    float GetBeat() const { return m_beat; }
    int GetForm() const { return m_data.form; }
    // The current pattern's step count; 0 without a current pattern.
    int CurrentStepCount() const;
    int GetStepCountOf(int pattern) const;
    int GetChainEntry(int bar) const;
    const SequenceData& Data() const { return m_data; }
    parameter_sequencer* Field(int field) const {
        return field >= 0 && field < SF_FIELD_COUNT ? m_fields[static_cast<size_t>(field)] : nullptr;
    }

protected:
    explicit CPattSeq(Module_Info* type, uint8_t form);
    void AddField(int field);
    void NotifyField(int field);
    void NotifyFieldEnabled(int field);
    // Hands the data to the unit and its clones; reload marks their next
    // bar for rebuilding.
    void PublishToUnit(bool reload);
    bool HasPattern() const { return m_data.pattern >= 0 && m_data.pattern < kPatternCount; }

    SequenceData m_data;
    int32_t m_bar = 0;
    float m_bpm = 120.0f;
    float m_beat = 0.0f;
    std::array<parameter_sequencer*, SF_FIELD_COUNT> m_fields{};  // owned by the module's list
};

class CDrumSeq : public CPattSeq {
public:
    // "CDrumSeq", schema 1.
    static const RuntimeClass s_class;

    // Row 1, the table's notes, every pattern the default beat, pattern 1.
    explicit CDrumSeq(Module_Info* type = nullptr);
    static CDocOb* CreateForModuleType(Module_Info* type);
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The CPattSeq record, then per pattern the step count (held to 0..32)
    // and that many cell words; words beyond 32 steps are dropped.
    void Serialize(Archive& ar) override;

    void NotifySequenceFields() override;
    void UpdateFieldStates(bool changed) override;
    void CopyPatternData(int from, int first, int last) override;
    // Row held to 0..16.
    void SelectRow(int row) override;
    void ClearPattern(bool notify) override;

    void SetCell(int step, bool on);
    bool GetCell(int step) const;
    int GetRowCount() const { return kDrumRowCount; }
    int GetRow() const { return m_row; }
    uint32_t GetCellWord(int pattern, int step) const;
    void SetCellWord(int pattern, int step, uint32_t word);

    static const std::array<uint32_t, 16> kDefaultBeat;

private:
    int32_t m_row = 1;
};

class CStepSeq2 : public CPattSeq {
public:
    // "CStepSeq2", schema 1.
    static const RuntimeClass s_class;

    // Every pattern cleared (16 steps of note 48, velocity 100), pattern 1.
    explicit CStepSeq2(Module_Info* type = nullptr);
    static CDocOb* CreateForModuleType(Module_Info* type);
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    // The CPattSeq record, then per pattern the step count (held to 0..32)
    // and per step note, velocity, modulation, fourth value and slide.
    // Loading: the slide from version 23 on (else off); version 14 has one
    // more word per step; steps beyond 32 are dropped.
    void Serialize(Archive& ar) override;

    void NotifySequenceFields() override;
    void UpdateFieldStates(bool changed) override;
    void CopyPatternData(int from, int first, int last) override;
    void SetStepCount(int n) override;
    void ClearPattern(bool notify) override;

    // The edited step; with a pattern held to 0..step count - 1.
    void SetStepNumber(int n);
    int GetStepNumber() const { return m_step; }
    // The edited step of the current pattern; null without a pattern.
    StepRecord* EditedStep();
    StepRecord GetStep(int pattern, int step) const;
    void SetStep(int pattern, int step, const StepRecord& record);

private:
    int32_t m_step = 0;
};

// The older step-sequencer record, only read: after the CUG record the
// rectangle, a pattern count, the tempo's float bits, per pattern a step
// count and per step note, velocity, modulation, fourth value (version 14:
// one more word); then the song-mode flag and the bar chain. Patterns,
// steps and chain entries beyond the fixed sizes are dropped. Storing
// writes the CUG record only.
class CStepSeq : public CUG {
public:
    // "CStepSeq", schema 1.
    static const RuntimeClass s_class;

    explicit CStepSeq(Module_Info* type = nullptr);
    const RuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(Archive& ar) override;

    float m_tempo = 120.0f;
    bool m_song_mode = false;
    std::array<int32_t, kPatternCount> m_step_count{};
    std::array<std::array<StepRecord, kMaxSteps>, kPatternCount> m_steps{};
    std::array<int32_t, kBarChainLength> m_bar_chain{};
    Rect m_old_rect{10, 10, 100, 100};
    int32_t m_pattern = 0;
};

}  // namespace kv
