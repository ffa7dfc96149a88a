#pragma once
// One field of a drum, pattern or step sequencer as a parameter, so that
// the panel, the property list and MIDI learn treat it like any other:
// a drum cell (step n of the current pattern, for the current row), a drum
// row selector (row n), or one of the pattern sequencer's fields (BPM,
// StepNum, StepCount, Bar, Pattern, Note, Velocity, Modulation, Mode, Beat,
// Slide). Made and owned by its sequencer module; GUI thread.
#include <memory>
#include <string>

#include "parameters/generic_parameter.h"

namespace kv {

class CDrumSeq;
class CPattSeq;

// Note names: "***" for a negative number, else the semitone's name and
// "%d" of number / 12 (60 is "C5").
std::string SeqNoteName(int note);
// The name read back: the first letter (any case) gives the semitone, a
// "#" raises it, the rest is the octave; an unknown letter or a negative
// result gives -1, a result above 126 gives 127.
int SeqParseNoteName(const std::string& text);

class parameter_sequencer : public generic_parameter {
public:
    enum Mode { MODE_DRUM_CELL = 0, MODE_DRUM_ROW = 1, MODE_PATTERN_FIELD = 2 };

    static parameter_sequencer* ConstructDrum(CDrumSeq* drum, int mode, int index);
    static parameter_sequencer* ConstructPattern(CPattSeq* sequencer, int field);

    int GetMode() const { return m_mode; }
    int GetIndex() const { return m_index; }

    std::string GetUnitLabel() override { return {}; }
    bool HasPatchValues() override { return false; }
    bool CanRename() override { return false; }
    bool IsEditable() override;
    std::string GetValueText() override;
    void SetValueText(const std::string& text) override;
    std::string GetName() override;
    void SetName(const std::string& /*name*/) override {}
    int GetDatatype() override;
    std::string GetEnumList() override;
    std::string GetHint() override { return GetName(); }
    std::string GetFileExtension() override { return {}; }
    bool IsFileName() override { return false; }
    float GetNormalised() override;
    void SetNormalised(float normalised) override;
    // A sequencer field has no value per program: nothing to breed.
    // The field's own widget: a drum cell a latching "button", a drum row
    // a latching text button with its code, each pattern field its edit
    // box, spin row, combo box or skinned light; DW_BY_DATATYPE otherwise.
    default_widget_spec GetDefaultWidgetSpec() override;
    std::unique_ptr<gp_array> CreatePatchArray(int) override { return nullptr; }
    void RandomiseValues(gp_array&) override {}

private:
    parameter_sequencer(int mode, CPattSeq* sequencer, CDrumSeq* drum, int index)
        : m_mode(mode), m_sequencer(sequencer), m_drum(drum), m_index(index) {}

    int m_mode;
    CPattSeq* m_sequencer;  // the owner
    CDrumSeq* m_drum;       // the owner in the drum modes; else null
    int m_index;            // step, row or field
};

}  // namespace kv
