#pragma once
// The mappers of the built-in panel widgets (skinned knobs and switches,
// text buttons, push buttons): each turns its widget's 0..1 position into a
// parameter change, a choice step or a command, and tells the widget what
// to show. The widget owns its mapper and sets itself as the mapper's
// widget; the mapper reaches the widget only through bmc_widget, which the
// panel GUI implements.
//
// GUI thread.
#include <string>

namespace kv {

class generic_parameter;

namespace platform {
class Menu;
}

// What a mapper asks of the widget it drives.
class bmc_widget {
public:
    // The bound value changed: the widget shows this 0..1 value (it redraws
    // only when its picture changes).
    virtual void SetValue(float normalised) = 0;
    // Pops up the parameter's choice menu at the widget's screen position,
    // with the widget as the command target: the view routes a chosen
    // item's command to the widget, which passes it to the mapper's
    // OnCommand (view kind, command).
    virtual void ShowChoiceMenu(generic_parameter& parameter) = 0;
    // Pops up the menu at the widget's screen position, tracked with the
    // right button; the chosen command reaches the mapper's OnCommand
    // through the view as above.
    virtual void ShowCommandMenu(const platform::Menu& menu) = 0;

protected:
    ~bmc_widget() = default;
};

class control_mapper {
public:
    control_mapper() = default;
    virtual ~control_mapper() = default;
    control_mapper(const control_mapper&) = delete;
    control_mapper& operator=(const control_mapper&) = delete;
};

class control_mapper_bmc : public control_mapper {
public:
    // The user moved the widget to x (0..1).
    virtual void OnWidgetValue(float x) = 0;
    // What the widget shows when it opens; 0 here.
    virtual float GetWidgetValue() { return 0.0f; }
    // A command the widget received (a chosen menu item): nothing here.
    virtual void OnCommand(int /*view_kind*/, int /*command*/) {}
    // The widget's tooltip; empty here.
    virtual std::string GetHint() { return {}; }

    // Set by the widget that owns the mapper (null when it goes).
    void SetWidget(bmc_widget* widget) { m_widget = widget; }
    bmc_widget* GetWidget() const { return m_widget; }

protected:
    bmc_widget* m_widget = nullptr;  // not owned; the widget owns the mapper
};

}  // namespace kv
