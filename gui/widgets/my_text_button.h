#pragma once
// A label that acts as a button: a press (mouse or space bar) drives the
// watched parameter and the mapper (owned; a command mapper in practice),
// and the text colour shows the parameter's state: the on colour above
// 0.5, the off colour at 0.5 and below. A latching button toggles its
// parameter on each press and ignores releases; a plain one sends 1 on the
// press and 0 on the release.
//
// GUI thread only.
#include "gui/widgets/my_text_label.h"
#include "parameters/control_mapper_bmc.h"

namespace kv {

class CMyTextButton : public CMyTextLabel, public bmc_widget {
public:
    // Takes the mapper (may be null) and becomes its widget.
    CMyTextButton(std::string text, int left, int top, int right, int bottom, platform::COLORREF on_colour,
                  platform::COLORREF off_colour, control_mapper_bmc* mapper);
    ~CMyTextButton() override;

    void SetLatching(bool latching) { m_latching = latching; }
    bool IsLatching() const { return m_latching; }
    platform::COLORREF GetOnColour() const { return m_on_colour; }
    platform::COLORREF GetOffColour() const { return m_off_colour; }
    control_mapper_bmc* GetMapper() const { return m_mapper; }

    // bmc_widget: the mapper's value picks the colour as a parameter's does.
    void SetValue(float normalised) override;
    void ShowChoiceMenu(generic_parameter& parameter) override;
    void ShowCommandMenu(const platform::Menu& menu) override;

    // The mapper receives the view kind and the command.
    void OnCommand(int id, int x, int y) override;
    void DoKeyDown(int key, int repeat, unsigned flags) override;
    void DoKeyUp(int key, int repeat, unsigned flags) override;
    void DoLButtonDown(unsigned flags, int x, int y) override;
    void DoLButtonUp(unsigned flags, int x, int y) override;

    // The colour follows the parameter; the text stays.
    void OnValueChanged() override;

private:
    void Press();
    void Release();

    platform::COLORREF m_off_colour;
    platform::COLORREF m_on_colour;
    bool m_latching = false;
    control_mapper_bmc* m_mapper = nullptr;
};

}  // namespace kv
