/*
 * Keeps the editable patterns of the sequencer modules, stores them in documents and passes them
 * to the running units. An edit changes m_data, notifies the parameters that show it and goes
 * through SendPattern or PublishToUnit to the unit and its clones; Refresh brings the beat and the
 * song's bar back. The drum and step classes add their own data by overriding the base operations.
 * Editing works on the current pattern, -1 meaning none. In bar mode SelectPattern also writes
 * into the chain at m_bar, so the bar must be set before the pattern.
 */
#include "modules/sequencers/patt_seq.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <new>

#include "document/archive/archive.h"
#include "document/archive/rect.h"
#include "document/modules/module_gui.h"
#include "modules/sequencers/parameter_sequencer.h"
#include "modules/sequencers/ug_step_sequencer.h"

namespace kv {

namespace {

// The lower bound is -1, not 0: it means no pattern, which HasPattern turns away, so it has to
// survive the clamp.
int ClampPattern(int n) { return std::clamp(n, -1, kPatternCount - 1); }
// 0 is a legal count, an empty pattern, so code that takes count - 1 as the last step has to guard
// against -1.
int ClampSteps(int n) { return std::clamp(n, 0, kMaxSteps); }

// The tempo is held to the range the unit plays (1 to 300 bpm) where it is
// stored, so the document shows what plays; a value that is not a number
// reads as the default.
float SaneTempo(float bpm) { return std::isnan(bpm) ? 120.0f : std::clamp(bpm, 1.0f, 300.0f); }

// Reads a stored count of int32 items, failing clearly when they cannot
// all be in the bytes left.
int32_t ReadSeqCount(Archive& ar, std::size_t item_bytes) {
    const int32_t count = ar.ReadInt32();
    ar.CheckFits(count, item_bytes);
    return count;
}

}  // namespace

// ---- CPattSeq ---------------------------------------------------------------------

const RuntimeClass CPattSeq::s_class{"CPattSeq", 1, false, &CreateSerializable<CPattSeq>, &CControl::s_class};

CPattSeq::CPattSeq(Module_Info* type) : CPattSeq(type, SequenceData::FORM_STEP) {}

// Makes only the fields both forms share. The other entries of m_fields stay null, which
// NotifyField and NotifyFieldEnabled accept, so base code may notify a field that a subclass does
// not have.
CPattSeq::CPattSeq(Module_Info* type, uint8_t form) : CControl(type) {
    m_data.form = form;
    for (int field : {SF_BPM, SF_STEP_COUNT, SF_BAR, SF_PATTERN, SF_MODE, SF_BEAT}) AddField(field);
}

void CPattSeq::AddField(int field) {
    auto* parameter = parameter_sequencer::ConstructPattern(this, field);
    m_fields[static_cast<size_t>(field)] = parameter;
    AddParameter(parameter);
}

void CPattSeq::NotifyField(int field) {
    if (parameter_sequencer* p = Field(field)) p->NotifyValueChanged();
}

void CPattSeq::NotifyFieldEnabled(int field) {
    if (parameter_sequencer* p = Field(field)) p->NotifyEnableChanged();
}

int CPattSeq::CurrentStepCount() const {
    return HasPattern() ? m_data.step_count[static_cast<size_t>(m_data.pattern)] : 0;
}

int CPattSeq::GetStepCountOf(int pattern) const {
    return pattern >= 0 && pattern < kPatternCount ? m_data.step_count[static_cast<size_t>(pattern)] : 0;
}

int CPattSeq::GetChainEntry(int bar) const {
    return bar >= 0 && bar < kBarChainLength ? m_data.bar_chain[static_cast<size_t>(bar)] : -1;
}

// Step counts and step data are not part of this record; the subclasses write them straight after
// it, so a change of length here moves everything they read.
void CPattSeq::Serialize(Archive& ar) {
    CControl::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteInt32(kPatternCount);
        // The tempo is stored as its raw bits, with no rounding: 120.0 is written as 0x42F00000.
        ar.WriteInt32(static_cast<int32_t>(std::bit_cast<uint32_t>(m_bpm)));
        ar.WriteInt32(m_data.bar_mode ? 1 : 0);
        ar.WriteInt32(kBarChainLength);
        for (int32_t entry : m_data.bar_chain) ar.WriteInt32(entry);
        ar.WriteInt32(m_data.pattern);
        return;
    }
    const int version = ar.GetFileVersion();
    if (version < 18) ar.ReadBlock(16);
    // The stored pattern count is read only to get past it; the subclasses loop over
    // kPatternCount.
    ar.ReadInt32();
    m_bpm = SaneTempo(std::bit_cast<float>(ar.ReadUInt32()));
    m_data.bar_mode = ar.ReadInt32() != 0;
    const int32_t count = ReadSeqCount(ar, 4);
    // Surplus entries are read and dropped so that the next field is read from the right place;
    // bars the record lacks keep their value. Entries are not clamped here, SelectPattern does
    // that when the bar is reached.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t entry = ar.ReadInt32();
        if (i < kBarChainLength) m_data.bar_chain[static_cast<size_t>(i)] = entry;
    }
    if (version >= 25) m_data.pattern = ClampPattern(ar.ReadInt32());
}

ug_base* CPattSeq::CreateUnitGenerator() {
    ug_base* unit = CControl::CreateUnitGenerator();
    if (!unit) return nullptr;
    // m_bar goes to 0 before SelectPattern, which writes the pattern into the chain at m_bar; with
    // the old bar still set, bar 0's pattern would overwrite that bar's entry.
    if (m_data.bar_mode && m_bar != 0) {
        m_bar = 0;
        SelectPattern(m_data.bar_chain[0]);
        NotifySequenceFields();
    }
    // SelectPattern may have returned early or published without a reload, so the new unit gets
    // the data with the reload mark here in either case.
    SendPattern(m_data.pattern);
    return unit;
}

void CPattSeq::Refresh() {
    auto* unit = dynamic_cast<ug_step_sequencer*>(m_unit);
    if (!unit) return;
    m_beat = static_cast<float>(unit->GetBeatLevel()) * 0.01f;
    // The engine's change: never reported to the host as the user's.
    if (parameter_sequencer* beat = Field(SF_BEAT)) beat->NotifyValueChangedQuiet();
    // SetBar returns at once while the bar is unchanged. When the bar moves, the chain's pattern
    // becomes current here too, so the fields follow the song.
    if (m_data.bar_mode) SetBar(unit->GetSongStep());
}

// The whole of m_data goes out whichever pattern changed, together with the tempo; clones that are
// not step sequencers are passed over.
void CPattSeq::PublishToUnit(bool reload) {
    it_ug_clones clones(this);
    for (clones.First(); !clones.IsDone(); clones.Next()) {
        if (auto* unit = dynamic_cast<ug_step_sequencer*>(clones.CurrentItem()))
            unit->ReceivePatterns(m_data, m_bpm, reload);
    }
}

// changed means the selection went between a pattern and none, which is when the step count field
// can be used or not; going from pattern 3 to 7 leaves this alone.
void CPattSeq::UpdateFieldStates(bool changed) {
    if (!changed) return;
    NotifyFieldEnabled(SF_STEP_COUNT);
    NotifyField(SF_STEP_COUNT);
}

// The target range is trimmed, not refused: -5 to 40 becomes 0 to 31, and a first above last
// copies nothing. Only m_data changes here; the unit gets the copies with the next send.
void CPattSeq::CopyPatternData(int from, int first, int last) {
    if (from < 0 || from >= kPatternCount) return;
    first = std::max(first, 0);
    last = std::min(last, kPatternCount - 1);
    for (int p = first; p <= last; ++p)
        m_data.step_count[static_cast<size_t>(p)] = m_data.step_count[static_cast<size_t>(from)];
}

void CPattSeq::SendPattern(int /*pattern*/) { PublishToUnit(true); }

// Steps past the new count keep their data, so going from 16 to 8 and back to 16 brings steps 8 to
// 15 back.
void CPattSeq::SetStepCount(int n) {
    if (!HasPattern()) return;
    m_data.step_count[static_cast<size_t>(m_data.pattern)] = ClampSteps(n);
    NotifyField(SF_STEP_COUNT);
    SendPattern(m_data.pattern);
}

// SetStepCount is virtual, so in a CStepSeq2 this also pulls the edited step into range. It sends
// the pattern too, before a subclass has emptied its own data.
void CPattSeq::ClearPattern(bool /*notify*/) {
    if (HasPattern()) SetStepCount(16);
}

namespace {
std::atomic<pattern_copy_dialog> g_pattern_copy_dialog{nullptr};
}  // namespace

void SetPatternCopyDialog(pattern_copy_dialog dialog) { g_pattern_copy_dialog.store(dialog); }

CVisualOb* CPattSeq::CreateFrame(int kind) {
    return kind == VIEW_PANEL ? CreatePanelFrame(kind) : CControl::CreateFrame(kind);
}

// Has to agree with CreateFrame: the panel view's frame is left alone here, and the module's
// standard content goes only into the other kinds.
void CPattSeq::BuildVisual(CVisualOb* frame) {
    ModuleGui* gui = GetModuleGui();
    if (gui && frame && gui->GetViewKind(frame) != VIEW_PANEL) CControl::BuildVisual(frame);
}

void CPattSeq::OpenPatternCopyDialog() {
    // The pointer is loaded once, so the test and the call use the same dialog.
    if (pattern_copy_dialog dialog = g_pattern_copy_dialog.load()) dialog(*this);
}

// The tempo has no message of its own; it travels with the pattern data, so changing it also marks
// the next bar for reloading.
void CPattSeq::SetStepValue(float bpm) {
    m_bpm = SaneTempo(bpm);
    NotifySequenceFields();
    SendPattern(m_data.pattern);
}

void CPattSeq::SelectPattern(int n) {
    n = ClampPattern(n);
    // Compared after clamping, so asking for 50 while 31 is current does nothing.
    if (n == m_data.pattern) return;
    const int old_count = CurrentStepCount();
    // True for 3 to -1 and for -1 to 3; both cannot be -1, as equal numbers have already returned.
    const bool changed = n < 0 || m_data.pattern < 0;
    m_data.pattern = n;
    // In bar mode a choice of pattern edits the song at the current bar, and the unit gets the new
    // chain without a reload mark. When SetBar calls, this writes the bar's own entry back in
    // clamped form: a stored 40 becomes 31.
    if (m_data.bar_mode) {
        m_data.bar_chain[static_cast<size_t>(m_bar)] = n;
        PublishToUnit(false);
    } else {
        SendPattern(n);
    }
    NotifyField(SF_PATTERN);
    if (CurrentStepCount() != old_count) NotifyField(SF_STEP_COUNT);
    UpdateFieldStates(changed);
}

void CPattSeq::SetBar(int bar) {
    if (bar == m_bar) return;
    // Set before SelectPattern, which uses m_bar as the chain index in bar mode; the clamp keeps
    // that index inside the array.
    m_bar = std::clamp(bar, 0, kBarChainLength - 1);
    SelectPattern(m_data.bar_chain[static_cast<size_t>(m_bar)]);
    // Needed even when both bars hold the same pattern: SelectPattern then returns early and the
    // bar field would go on showing the old bar.
    NotifySequenceFields();
}

void CPattSeq::SetBarMode(bool on) {
    m_data.bar_mode = on;
    PublishToUnit(false);
    NotifyFieldEnabled(SF_BAR);
}

// ---- CDrumSeq ---------------------------------------------------------------------

const RuntimeClass CDrumSeq::s_class{"CDrumSeq", 1, false, &CreateSerializable<CDrumSeq>, &CPattSeq::s_class};

// Bit n of a word is row n of kDrumRows. 0x2 is the kick, 0x6 kick and snare, 0x1000 the open
// hi-hat: kick on steps 0, 4, 8 and 12, snare on 4 and 12, hi-hat on 2, 6, 10 and 14.
const std::array<uint32_t, 16> CDrumSeq::kDefaultBeat = {0x2, 0, 0x1000, 0, 0x6, 0, 0x1000, 0,
                                                         0x2, 0, 0x1000, 0, 0x6, 0, 0x1000, 0};

// Cells and row selectors are not entered in m_fields, so NotifySequenceFields finds them by
// walking the parameter list.
CDrumSeq::CDrumSeq(Module_Info* type) : CPattSeq(type, SequenceData::FORM_DRUM) {
    for (int step = 0; step < 16; ++step) {
        auto* cell = parameter_sequencer::ConstructDrum(this, parameter_sequencer::MODE_DRUM_CELL, step);
        AddParameter(cell);
    }
    for (int row = 0; row < kDrumRowCount; ++row)
        AddParameter(parameter_sequencer::ConstructDrum(this, parameter_sequencer::MODE_DRUM_ROW, row));
    for (auto& pattern : m_data.cells) {
        // The beat covers 16 words; later steps start silent and play only once the step count
        // goes above 16.
        pattern.fill(0);
        std::copy(kDefaultBeat.begin(), kDefaultBeat.end(), pattern.begin());
    }
    m_data.pattern = 1;
}

CDocOb* CDrumSeq::CreateForModuleType(Module_Info* type) { return new (std::nothrow) CDrumSeq(type); }

void CDrumSeq::Serialize(Archive& ar) {
    CPattSeq::Serialize(ar);
    for (int p = 0; p < kPatternCount; ++p) {
        auto& cells = m_data.cells[static_cast<size_t>(p)];
        int32_t& count = m_data.step_count[static_cast<size_t>(p)];
        if (ar.IsStoring()) {
            ar.WriteInt32(count);
            // The count needs no check as an index limit, since SetStepCount and loading both hold
            // it to 0..32.
            for (int i = 0; i < count; ++i) ar.WriteUInt32(cells[static_cast<size_t>(i)]);
            continue;
        }
        const int32_t stored = ReadSeqCount(ar, 4);
        // A stored count of 40 reads 40 words, keeps 32 and sets the count to 32. Leaving the rest
        // unread would make the next pattern's count come from the wrong place.
        for (int32_t i = 0; i < stored; ++i) {
            const uint32_t word = ar.ReadUInt32();
            if (i < kMaxSteps) cells[static_cast<size_t>(i)] = word;
        }
        count = ClampSteps(stored);
    }
}

void CDrumSeq::NotifySequenceFields() {
    NotifyField(SF_BAR);
    for (generic_parameter* p : GetParameters()) {
        auto* cell = dynamic_cast<parameter_sequencer*>(p);
        if (cell && cell->GetMode() != parameter_sequencer::MODE_PATTERN_FIELD) cell->NotifyValueChanged();
    }
}

// Selecting the same row again is what refreshes the cells after a pattern change, since SelectRow
// notifies them.
void CDrumSeq::UpdateFieldStates(bool changed) {
    CPattSeq::UpdateFieldStates(changed);
    SelectRow(m_row);
}

void CDrumSeq::CopyPatternData(int from, int first, int last) {
    CPattSeq::CopyPatternData(from, first, last);
    if (from < 0 || from >= kPatternCount) return;
    for (int p = std::max(first, 0); p <= std::min(last, kPatternCount - 1); ++p)
        m_data.cells[static_cast<size_t>(p)] = m_data.cells[static_cast<size_t>(from)];
}

void CDrumSeq::SelectRow(int row) {
    // The clamp also keeps the shift by m_row in SetCell and GetCell within a 32-bit word.
    m_row = std::clamp(row, 0, kDrumRowCount - 1);
    SetModified();
    NotifySequenceFields();
    SendPattern(m_data.pattern);
}

void CDrumSeq::ClearPattern(bool notify) {
    CPattSeq::ClearPattern(notify);
    if (HasPattern()) m_data.cells[static_cast<size_t>(m_data.pattern)].fill(0);
    if (notify) NotifySequenceFields();
    // Sent again because the send inside SetStepCount went out with the old cells still in place.
    SendPattern(m_data.pattern);
}

void CDrumSeq::SetCell(int step, bool on) {
    if (!HasPattern() || step < 0 || step >= kMaxSteps) return;
    uint32_t& word = m_data.cells[static_cast<size_t>(m_data.pattern)][static_cast<size_t>(step)];
    // With row 2 selected, switching on turns 0x2 into 0x6 and switching off turns it back; other
    // rows are untouched.
    const uint32_t bit = 1u << m_row;
    word = on ? word | bit : word & ~bit;
    SendPattern(m_data.pattern);
    SetModified();
}

bool CDrumSeq::GetCell(int step) const {
    if (!HasPattern() || step < 0 || step >= kMaxSteps) return false;
    return (m_data.cells[static_cast<size_t>(m_data.pattern)][static_cast<size_t>(step)] >> m_row & 1u) != 0;
}

uint32_t CDrumSeq::GetCellWord(int pattern, int step) const {
    if (pattern < 0 || pattern >= kPatternCount || step < 0 || step >= kMaxSteps) return 0;
    return m_data.cells[static_cast<size_t>(pattern)][static_cast<size_t>(step)];
}

void CDrumSeq::SetCellWord(int pattern, int step, uint32_t word) {
    if (pattern < 0 || pattern >= kPatternCount || step < 0 || step >= kMaxSteps) return;
    m_data.cells[static_cast<size_t>(pattern)][static_cast<size_t>(step)] = word;
    // The argument does not limit what is sent, so an edit to a pattern that is not current
    // reaches the unit as well.
    SendPattern(m_data.pattern);
}

// ---- CStepSeq2 --------------------------------------------------------------------

const RuntimeClass CStepSeq2::s_class{"CStepSeq2", 1, false, &CreateSerializable<CStepSeq2>, &CPattSeq::s_class};

CStepSeq2::CStepSeq2(Module_Info* type) : CPattSeq(type, SequenceData::FORM_STEP) {
    for (int field : {SF_STEP_NUM, SF_NOTE, SF_VELOCITY, SF_MODULATION, SF_SLIDE}) AddField(field);
    // ClearPattern works on the current pattern only, so the loop makes the patterns current one
    // by one; the starting pattern is set afterwards.
    for (int p = kPatternCount - 1; p >= 0; --p) {
        m_data.pattern = p;
        ClearPattern(true);
    }
    m_data.pattern = 1;
}

CDocOb* CStepSeq2::CreateForModuleType(Module_Info* type) { return new (std::nothrow) CStepSeq2(type); }

void CStepSeq2::Serialize(Archive& ar) {
    CPattSeq::Serialize(ar);
    const int version = ar.GetFileVersion();
    // Storing writes the slide whatever the file version says; the version matters only for
    // loading.
    const bool has_slide = ar.IsStoring() || version >= 23;
    const bool extra_word = ar.IsLoading() && version == 14;
    // Bytes per stored step, for the check on the count: 16 for version 20, 20 for version 14 with
    // its extra word, 20 from version 23 with the slide.
    const std::size_t step_bytes = 4 * (4 + (has_slide ? 1 : 0) + (extra_word ? 1 : 0));
    for (int p = 0; p < kPatternCount; ++p) {
        auto& steps = m_data.steps[static_cast<size_t>(p)];
        int32_t& count = m_data.step_count[static_cast<size_t>(p)];
        if (ar.IsStoring()) {
            ar.WriteInt32(count);
            for (int i = 0; i < count; ++i) {
                const StepRecord& s = steps[static_cast<size_t>(i)];
                ar.WriteInt32(s.note);
                ar.WriteInt32(s.velocity);
                ar.WriteInt32(s.modulation);
                ar.WriteInt32(s.fourth);
                // Only the low byte decides whether a step slides, here as in BuildStepEvents.
                ar.WriteInt32((s.slide & 0xFF) ? 1 : 0);
            }
            continue;
        }
        const int32_t stored = ReadSeqCount(ar, step_bytes);
        for (int32_t i = 0; i < stored; ++i) {
            StepRecord s;
            s.note = ar.ReadInt32();
            s.velocity = ar.ReadInt32();
            s.modulation = ar.ReadInt32();
            s.fourth = ar.ReadInt32();
            s.slide = has_slide ? (ar.ReadInt32() & 0xFF) : 0;
            if (extra_word) ar.ReadInt32();
            if (i < kMaxSteps) steps[static_cast<size_t>(i)] = s;
        }
        count = ClampSteps(stored);
    }
    // The loaded pattern may be shorter than the edited step: step 12 becomes 7 in a pattern of 8,
    // and 0 in an empty one.
    if (ar.IsLoading()) m_step = std::clamp(m_step, 0, std::max(CurrentStepCount() - 1, 0));
}

void CStepSeq2::NotifySequenceFields() {
    for (int field : {SF_BAR, SF_NOTE, SF_VELOCITY, SF_MODULATION, SF_SLIDE}) NotifyField(field);
}

void CStepSeq2::UpdateFieldStates(bool changed) {
    CPattSeq::UpdateFieldStates(changed);
    // Editing restarts at the first step after a pattern change, also when a playing song moves
    // on; the call refreshes the step's value fields as well.
    SetStepNumber(0);
    if (!changed) return;
    for (int field : {SF_STEP_NUM, SF_NOTE, SF_VELOCITY, SF_MODULATION, SF_SLIDE, SF_STEP_NUM, SF_STEP_COUNT})
        NotifyFieldEnabled(field);
}

void CStepSeq2::CopyPatternData(int from, int first, int last) {
    CPattSeq::CopyPatternData(from, first, last);
    if (from < 0 || from >= kPatternCount) return;
    for (int p = std::max(first, 0); p <= std::min(last, kPatternCount - 1); ++p)
        m_data.steps[static_cast<size_t>(p)] = m_data.steps[static_cast<size_t>(from)];
}

void CStepSeq2::SetStepCount(int n) {
    // At step 7, a new count of 4 gives min(7, 3) = 3; a count of 0 gives -1, which is raised to
    // 0.
    m_step = std::max(std::min(m_step, ClampSteps(n) - 1), 0);
    NotifyField(SF_STEP_NUM);
    CPattSeq::SetStepCount(n);
}

void CStepSeq2::ClearPattern(bool notify) {
    CPattSeq::ClearPattern(notify);
    if (HasPattern()) m_data.steps[static_cast<size_t>(m_data.pattern)].fill(StepRecord{});
    if (notify) NotifySequenceFields();
    SendPattern(m_data.pattern);
}

void CStepSeq2::SetStepNumber(int n) {
    // Without a pattern there is no count to hold n to, so it stays as given; EditedStep tests the
    // range again before it is used as an index.
    m_step = n;
    if (HasPattern()) {
        m_step = std::clamp(m_step, 0, std::max(CurrentStepCount() - 1, 0));
        for (int field : {SF_NOTE, SF_VELOCITY, SF_MODULATION, SF_SLIDE}) NotifyField(field);
    }
    NotifyField(SF_STEP_NUM);
}

// Points into m_data: a write through it changes the pattern at once, but the unit gets it only
// with a later SendPattern. The limit is the array size, so a pattern of 0 steps still gives step
// 0.
StepRecord* CStepSeq2::EditedStep() {
    if (!HasPattern() || m_step < 0 || m_step >= kMaxSteps) return nullptr;
    return &m_data.steps[static_cast<size_t>(m_data.pattern)][static_cast<size_t>(m_step)];
}

// Out of range gives a default record, the same one ClearPattern fills in, not a rest.
StepRecord CStepSeq2::GetStep(int pattern, int step) const {
    if (pattern < 0 || pattern >= kPatternCount || step < 0 || step >= kMaxSteps) return {};
    return m_data.steps[static_cast<size_t>(pattern)][static_cast<size_t>(step)];
}

void CStepSeq2::SetStep(int pattern, int step, const StepRecord& record) {
    if (pattern < 0 || pattern >= kPatternCount || step < 0 || step >= kMaxSteps) return;
    m_data.steps[static_cast<size_t>(pattern)][static_cast<size_t>(step)] = record;
    SendPattern(m_data.pattern);
}

// ---- CStepSeq ---------------------------------------------------------------------

const RuntimeClass CStepSeq::s_class{"CStepSeq", 1, false, &CreateSerializable<CStepSeq>, &CUG::s_class};

// Pattern 0 alone starts with steps; the other counts are 0 and the chain names no pattern.
CStepSeq::CStepSeq(Module_Info* type) : CUG(type) {
    m_step_count[0] = 8;
    m_bar_chain.fill(-1);
}

void CStepSeq::Serialize(Archive& ar) {
    CUG::Serialize(ar);
    if (ar.IsStoring()) return;
    const bool extra_word = ar.GetFileVersion() == 14;
    m_old_rect = ReadRect(ar);
    const std::size_t step_bytes = 4 * (extra_word ? 5 : 4);
    // Checked against 4 bytes because even an empty pattern takes up its step count; the steps are
    // checked per pattern with their real size.
    const int32_t patterns = ReadSeqCount(ar, 4);
    m_tempo = SaneTempo(std::bit_cast<float>(ar.ReadUInt32()));
    for (int32_t p = 0; p < patterns; ++p) {
        const int32_t steps = ReadSeqCount(ar, step_bytes);
        for (int32_t i = 0; i < steps; ++i) {
            StepRecord s;
            s.note = ar.ReadInt32();
            s.velocity = ar.ReadInt32();
            s.modulation = ar.ReadInt32();
            s.fourth = ar.ReadInt32();
            if (extra_word) ar.ReadInt32();
            // Records outside the arrays have been read in full by now and are only not kept, so
            // the song mode flag and chain after them are still found.
            if (p < kPatternCount && i < kMaxSteps) m_steps[static_cast<size_t>(p)][static_cast<size_t>(i)] = s;
        }
        if (p < kPatternCount) m_step_count[static_cast<size_t>(p)] = ClampSteps(steps);
    }
    m_song_mode = ar.ReadInt32() != 0;
    const int32_t chain = ReadSeqCount(ar, 4);
    for (int32_t i = 0; i < chain; ++i) {
        const int32_t entry = ar.ReadInt32();
        if (i < kBarChainLength) m_bar_chain[static_cast<size_t>(i)] = entry;
    }
}

}  // namespace kv
