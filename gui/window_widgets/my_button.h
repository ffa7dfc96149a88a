#pragma once
// A push button: while it is held (mouse or space bar) it sends 1, and 0
// when it is let go, in this order, to the watched parameter, to its
// mapper (owned) and to its "Position" property, which a free panel
// control binds to a feature. It shows nothing of the value.
//
// GUI thread only.
#include <memory>
#include <string>

#include "gui/visuals/wnd_ob.h"
#include "parameters/control_float_normalised.h"
#include "parameters/control_mapper_bmc.h"
#include "parameters/has_control_properties.h"
#include "parameters/param_watcher.h"

namespace kv {

class FontCache;
class generic_parameter;

namespace platform {
class PushButton;
}

class CMyButton : public CWndOb,
                  public ParamWatcher,
                  public control_float_normalised,
                  public has_control_properties,
                  public bmc_widget {
public:
    static constexpr int kControlId = 1;

    // Takes the mapper (may be null) and becomes its widget.
    CMyButton(std::string caption, int left, int top, int right, int bottom, control_mapper_bmc* mapper);
    ~CMyButton() override;

    const std::string& GetCaption() const { return m_caption; }
    control_mapper_bmc* GetMapper() const { return m_mapper; }
    // The platform control while open, else null.
    platform::PushButton* GetPushButton() const;

    // The value goes to the parameter, the mapper and "Position" (1 press,
    // 0 release).
    void Send(float value);

    // ---- visual ----
    void Open() override;
    void Close() override;
    // The caption in "control_edit" plus 8 x 4; 20 x 15 without one.
    platform::Size GetMinSize() override;
    // The mapper receives the view kind and the command.
    void OnCommand(int id, int x, int y) override;

    // ---- parameter: a push button shows nothing ----
    void OnValueChanged() override {}

    // ---- property 0, "Position" ----
    bool GetControlProperty(int id, std::string& name, generic_control*& control) override;

    // ---- bmc_widget ----
    void SetValue(float) override {}
    void ShowChoiceMenu(generic_parameter& parameter) override;
    void ShowCommandMenu(const platform::Menu& menu) override;

private:
    class Window;
    friend class Window;
    generic_parameter* Parameter() const;

    std::string m_caption;
    control_mapper_bmc* m_mapper = nullptr;
    Window* m_button = nullptr;  // owned by the window-object part
    std::shared_ptr<const FontCache> m_font;
};

}  // namespace kv
