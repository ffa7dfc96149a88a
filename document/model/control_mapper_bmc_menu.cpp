/*
 * Turns the release of a button into one command, chosen by the kind given at construction.
 * OnWidgetValue sorts the kinds: some go to the object's OnCommand, some open a menu on the
 * attached widget, some call the sequencer, and the program steps rewrite the text of the
 * "Program" parameter. A kind whose widget, sequencer or parameter is absent does nothing.
 */
#include "document/model/control_mapper_bmc_menu.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "base/conversions.h"
#include "document/model/doc_ob.h"
#include "platform/menus/menu.h"

namespace kv {

namespace {

// The object's first parameter of that name, per program or not.
generic_parameter* FindNamed(CDocOb& object, std::string_view name) {
    // The caller owns the iterator, so the unique_ptr frees it on every return. The parameter
    // handed back is used after that, so it must not belong to the iterator.
    std::unique_ptr<GenericIterator<generic_parameter>> it(object.CreateParameterIterator());
    if (!it) return nullptr;
    for (it->First(); !it->IsDone(); it->Next()) {
        generic_parameter* parameter = it->CurrentItem();
        if (parameter && parameter->GetName() == name) return parameter;
    }
    return nullptr;
}

}  // namespace

control_mapper_bmc_menu::control_mapper_bmc_menu(int kind, CDocOb* object, PatternSequencerCommands* sequencer)
    : m_kind(kind), m_object(object), m_sequencer(sequencer) {}

void control_mapper_bmc_menu::OnCommand(int view_kind, int command) {
    if (m_object) m_object->OnCommand(view_kind, command);
}

void control_mapper_bmc_menu::OnWidgetValue(float x) {
    // A press arrives as a nonzero value and is ignored, so one click runs the command once. The
    // null test also covers StepProgram, which dereferences m_object without a test of its own.
    if (x != 0.0f || m_object == nullptr) return;
    switch (m_kind) {
        case MENU_HELP: m_object->OnCommand(VIEW_PROPERTIES, CMD_HELP); break;
        case MENU_PROGRAM_CHOICE: {
            generic_parameter* parameter = FindNamed(*m_object, "Program Name");
            if (parameter == nullptr) parameter = FindNamed(*m_object, "Program");
            if (parameter && m_widget) m_widget->ShowChoiceMenu(*parameter);
            break;
        }
        case MENU_BANK_FILES: {
            if (m_widget == nullptr) break;
            platform::Menu menu;
            menu.Append(34909, "Load Bank");
            menu.Append(34910, "Save Bank");
            menu.Append(34911, "Load Inst");
            menu.Append(34912, "Save Inst");
            m_widget->ShowCommandMenu(menu);
            break;
        }
        case MENU_PREVIOUS_PROGRAM: StepProgram(-1); break;
        case MENU_NEXT_PROGRAM: StepProgram(1); break;
        case MENU_CLEAR_PATTERN:
            if (m_sequencer) m_sequencer->ClearPattern(true);
            break;
        case MENU_COPY_PATTERN:
            if (m_sequencer) m_sequencer->OpenPatternCopyDialog();
            break;
        case MENU_COPY_PROGRAMS: m_object->OnCommand(VIEW_PANEL, 32788); break;
        default: break;
    }
}

void control_mapper_bmc_menu::StepProgram(int delta) {
    generic_parameter* program = FindNamed(*m_object, "Program");
    if (program == nullptr) return;
    // The current program is read from the parameter's decimal text and written back the same way.
    // At 0 with delta -1, next becomes -1, is raised to 0, equals value, and SetValueText is not
    // called.
    const int value = StringToLong(program->GetValueText(), 10);
    int next = value + delta;
    // Held to 0 .. the parameter's maximum: at either end nothing changes.
    next = std::max(next, 0);
    if (delta > 0) next = std::min(next, program->GetMaximum());
    if (next == value) return;
    program->SetValueText(IntToString(next));
}

}  // namespace kv
