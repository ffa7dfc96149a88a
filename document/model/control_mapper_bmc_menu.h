#pragma once
// The mapper of command buttons: a skinned or text button that, when
// released, runs one of eight commands on a document object (help, the
// program menus, previous and next program, the bank and instrument
// files, a sequencer's pattern commands, program copy).
//
// GUI thread.
#include <cstdint>

#include "parameters/control_mapper_bmc.h"

namespace kv {

class CDocOb;

// What command kinds 5 and 6 ask of a pattern sequencer.
class PatternSequencerCommands {
public:
    // Clears the current pattern (16 steps of defaults) and redraws.
    virtual void ClearPattern(bool notify) = 0;
    // Runs the pattern copy dialog on this sequencer.
    virtual void OpenPatternCopyDialog() = 0;

protected:
    ~PatternSequencerCommands() = default;
};

// The command kinds.
enum menu_mapper_kind : int32_t {
    MENU_HELP = 0,              // the object's help (512, 34921)
    MENU_PROGRAM_CHOICE = 1,    // the choice menu of "Program Name", else "Program"
    MENU_BANK_FILES = 2,        // pop-up: "Load Bank", "Save Bank", "Load Inst", "Save Inst"
    MENU_PREVIOUS_PROGRAM = 3,  // "Program" - 1, not below 0
    MENU_NEXT_PROGRAM = 4,      // "Program" + 1, not above its maximum
    MENU_CLEAR_PATTERN = 5,     // the sequencer's ClearPattern
    MENU_COPY_PATTERN = 6,      // the sequencer's pattern copy dialog
    MENU_COPY_PROGRAMS = 7,     // the object's "Copy patches" command (128, 32788)
};

class control_mapper_bmc_menu : public control_mapper_bmc {
public:
    // The object and the sequencer are not owned and must outlive the
    // mapper (the widget is part of the object's view). Either may be null.
    control_mapper_bmc_menu(int kind, CDocOb* object, PatternSequencerCommands* sequencer = nullptr);

    // Acts on the release (x exactly 0) only, with an object set.
    void OnWidgetValue(float x) override;
    // The object's OnCommand; nothing without an object.
    void OnCommand(int view_kind, int command) override;

    int GetKind() const { return m_kind; }
    CDocOb* GetObject() const { return m_object; }

private:
    void StepProgram(int delta);

    int m_kind;
    CDocOb* m_object;
    PatternSequencerCommands* m_sequencer;
};

}  // namespace kv
