// Command buttons: each of the eight command kinds of the menu mapper,
// acting on the button's release only.
#include "document/model/control_mapper_bmc_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/model/doc_ob.h"
#include "engine/core/interface_object.h"
#include "platform/menus/menu.h"
#include "tests/parameters/test_parameter.h"

namespace kv {
namespace {

using test::StoringParameter;

// A module with programs as the mapper sees it: "Program Name" and
// "Program" parameters, and the commands it received.
class ProgramModule : public CDocOb {
public:
    explicit ProgramModule(bool with_name = true) {
        m_program.m_name = "Program";
        m_program_name.m_name = "Program Name";
        if (with_name) m_parameters.push_back(&m_program_name);
        m_parameters.push_back(&m_program);
    }
    GenericIterator<generic_parameter>* CreateParameterIterator() override {
        return new it_parameter_list(m_parameters);
    }
    void OnCommand(int view_kind, int command) override { m_commands.push_back({view_kind, command}); }

    StoringParameter m_program{DT_ENUM, "range 0,127", "0"};
    StoringParameter m_program_name{DT_ENUM, "One,Two", "0"};
    std::vector<generic_parameter*> m_parameters;
    std::vector<std::pair<int, int>> m_commands;
};

class FakeSequencer : public PatternSequencerCommands {
public:
    void ClearPattern(bool notify) override { m_calls.push_back(notify ? "clear notify" : "clear"); }
    void OpenPatternCopyDialog() override { m_calls.push_back("copy dialog"); }
    std::vector<std::string> m_calls;
};

// The button: what it was asked to pop up; a chosen command goes back to
// the mapper as the panel routes it.
class FakeButton : public bmc_widget {
public:
    void SetValue(float) override {}
    void ShowChoiceMenu(generic_parameter& parameter) override { m_choice_menus.push_back(parameter.GetName()); }
    void ShowCommandMenu(const platform::Menu& menu) override {
        m_menus.push_back(menu.Describe());
        if (m_choose && m_mapper) m_mapper->OnCommand(VIEW_PANEL, m_choose);
    }
    std::vector<std::string> m_choice_menus;
    std::vector<std::string> m_menus;
    control_mapper_bmc* m_mapper = nullptr;
    int m_choose = 0;
};

TEST(MenuMapper, OnlyTheReleaseActs) {
    ProgramModule module;
    control_mapper_bmc_menu mapper(MENU_HELP, &module);
    for (float press : {1.0f, 0.5f, 0.01f}) mapper.OnWidgetValue(press);
    EXPECT_TRUE(module.m_commands.empty());
    mapper.OnWidgetValue(0.0f);
    EXPECT_EQ(module.m_commands, (std::vector<std::pair<int, int>>{{512, 34921}}));
    EXPECT_EQ(mapper.GetWidgetValue(), 0.0f);
    EXPECT_EQ(mapper.GetHint(), "");
}

TEST(MenuMapper, ObjectCommandsAndTheSequencersCommands) {
    struct Case {
        int kind;
        std::vector<std::pair<int, int>> commands;
        std::vector<std::string> sequencer;
    };
    const Case cases[] = {
        {MENU_HELP, {{512, 34921}}, {}},
        {MENU_CLEAR_PATTERN, {}, {"clear notify"}},
        {MENU_COPY_PATTERN, {}, {"copy dialog"}},
        {MENU_COPY_PROGRAMS, {{128, 32788}}, {}},
        {8, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ProgramModule module;
        FakeSequencer sequencer;
        control_mapper_bmc_menu mapper(c.kind, &module, &sequencer);
        mapper.OnWidgetValue(0.0f);
        EXPECT_EQ(module.m_commands, c.commands);
        EXPECT_EQ(sequencer.m_calls, c.sequencer);
    }
}

TEST(MenuMapper, PreviousAndNextProgramStopAtTheEnds) {
    struct Case {
        int kind;
        const char* program;
        std::vector<std::string> stored;
    };
    const Case cases[] = {
        {MENU_PREVIOUS_PROGRAM, "5", {"4"}},
        {MENU_PREVIOUS_PROGRAM, "0", {}},  // at the first: nothing
        {MENU_NEXT_PROGRAM, "5", {"6"}},
        {MENU_NEXT_PROGRAM, "126", {"127"}},
        {MENU_NEXT_PROGRAM, "127", {}},  // at GetMaximum: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " at " << c.program);
        ProgramModule module;
        module.m_program.m_value = c.program;
        control_mapper_bmc_menu mapper(c.kind, &module);
        mapper.OnWidgetValue(0.0f);
        EXPECT_EQ(module.m_program.m_stored, c.stored);
        EXPECT_EQ(module.m_program.GetValueText(), c.stored.empty() ? c.program : c.stored.back());
    }
}

TEST(MenuMapper, TheProgramMenuPrefersTheProgramName) {
    for (bool with_name : {true, false}) {
        ProgramModule module(with_name);
        FakeButton button;
        control_mapper_bmc_menu mapper(MENU_PROGRAM_CHOICE, &module);
        mapper.SetWidget(&button);
        mapper.OnWidgetValue(0.0f);
        EXPECT_EQ(button.m_choice_menus, std::vector<std::string>{with_name ? "Program Name" : "Program"});
        // The chosen item comes back as a command for the module.
        mapper.OnCommand(VIEW_PANEL, 34927 + 1);
        EXPECT_EQ(module.m_commands, (std::vector<std::pair<int, int>>{{128, 34928}}));
    }
}

TEST(MenuMapper, TheBankMenuOffersTheFourFileCommandsAndRoutesTheChoice) {
    ProgramModule module;
    FakeButton button;
    control_mapper_bmc_menu mapper(MENU_BANK_FILES, &module);
    mapper.SetWidget(&button);
    button.m_mapper = &mapper;
    button.m_choose = 34911;
    mapper.OnWidgetValue(0.0f);
    ASSERT_EQ(button.m_menus.size(), 1u);
    EXPECT_EQ(button.m_menus[0], "Load Bank = 34909\nSave Bank = 34910\nLoad Inst = 34911\nSave Inst = 34912\n");
    EXPECT_EQ(module.m_commands, (std::vector<std::pair<int, int>>{{128, 34911}}));
}

TEST(MenuMapper, WithoutObjectWidgetOrSequencerNothingHappens) {
    for (int kind = 0; kind <= 7; ++kind) {
        control_mapper_bmc_menu lonely(kind, nullptr);
        lonely.OnWidgetValue(0.0f);
        lonely.OnCommand(VIEW_PANEL, 34921);
        ProgramModule module;
        control_mapper_bmc_menu no_widget(kind, &module);  // no button, no sequencer
        no_widget.OnWidgetValue(0.0f);
    }
}

}  // namespace
}  // namespace kv
