#include "gui/controls/controls_panel_sides.h"

#include <string>

#include "base/enum_list.h"
#include "gui/controls/rotary_switch_layout.h"
#include "gui/panel_sides/panel_side_registry.h"
#include "gui/visuals/group.h"
#include "gui/widgets/my_bmp_ctrl.h"
#include "modules/controls/ctl_combo.h"
#include "modules/controls/ctl_slider.h"
#include "modules/displays/ctl_led.h"
#include "modules/displays/ctl_peak_meter.h"
#include "parameters/control_mapper_bmc_enum.h"
#include "parameters/control_mapper_bmc_param.h"

namespace kv {

namespace {

// A film-strip widget of the skin bound to a parameter's position.
CMyBmpCtrl* BitmapFor(const char* picture, generic_parameter* parameter) {
    return new CMyBmpCtrl(picture, new control_mapper_bmc_param(parameter));
}

// ---- Slider -------------------------------------------------------------------

// The skin picture of each bitmap appearance; null for the others.
const char* SliderPicture(int appearance) {
    switch (appearance) {
        case SA_VERT_SLIDER: return "vslider_med";
        case SA_HORIZ_SLIDER: return "hslider_med";
        case SA_KNOB: return "knob_med";
        case SA_BUTTON:
        case SA_BUTTON_TOGGLE: return "button";
        case SA_SMALL_KNOB: return "knob_sm";
        case SA_SMALL_BUTTON:
        case SA_SMALL_BUTTON_TOGGLE: return "button_sm";
        default: return nullptr;
    }
}

void BuildSlider(CDocOb& object, CVisualOb* frame) {
    auto* slider = dynamic_cast<Ctl_Slider*>(&object);
    if (!slider || !frame) return;
    const int appearance = slider->GetWidgetAppearance();
    if (const char* picture = SliderPicture(appearance)) {
        CMyBmpCtrl* widget = BitmapFor(picture, slider);
        widget->SetLatching(appearance == SA_BUTTON_TOGGLE || appearance == SA_SMALL_BUTTON_TOGGLE);
        widget->SetTabOrder(1);
        frame->AddOwnedChild(widget, false);
    }
}

// ---- LED and peak meter ---------------------------------------------------

// Display only: no mouse, and each change drawn at once.
void AddDisplayBitmap(const char* picture, generic_parameter* parameter, CVisualOb* frame) {
    CMyBmpCtrl* widget = BitmapFor(picture, parameter);
    widget->SetFlags(VOF_NO_MOUSE | VOF_REDRAW_NOW, true);
    frame->AddOwnedChild(widget, false);
}

void BuildLed(CDocOb& object, CVisualOb* frame) {
    if (auto* led = dynamic_cast<Ctl_LED*>(&object); led && frame) AddDisplayBitmap("led", led, frame);
}

void BuildPeakMeter(CDocOb& object, CVisualOb* frame) {
    if (auto* meter = dynamic_cast<Ctl_PeakMeter*>(&object); meter && frame)
        AddDisplayBitmap("bar_graph1", meter, frame);
}

// ---- List ----------------------------------------------------------------------

constexpr int kMaxStackItems = 1024;

CMyBmpCtrl* EnumButton(const char* picture, generic_parameter* parameter, int mode, std::string value_text = {}) {
    return new CMyBmpCtrl(picture, new control_mapper_bmc_enum(parameter, mode, std::move(value_text)));
}

CGroup* OwnedGroup() {
    auto* group = new CGroup();
    group->SetFlags(VOF_OWNED | VOF_STRETCH_X, true);
    return group;
}

// LED stack: an "led" per item that lights for its value (display only),
// beside a step button that moves to the next item.
void BuildLedStack(Ctl_Combo& combo, CVisualOb* frame) {
    CGroup* leds = OwnedGroup();
    int row = 0;
    // A range list from a module can be huge: the stack stops at a size a
    // panel can still show.
    for (it_enum_list it(combo.GetEnumList()); !it.IsDone() && row < kMaxStackItems; it.Next()) {
        const int value = it.CurrentItem()->value;
        CMyBmpCtrl* led = EnumButton("led", &combo, control_mapper_bmc_enum::kModeValue, std::to_string(value));
        led->SetFlags(VOF_NO_MOUSE | VOF_OWNED, true);
        led->SetTabOrder(value);
        leds->AddItem(led, row++, 0);
    }
    CGroup* outer = OwnedGroup();
    CMyBmpCtrl* step = EnumButton("button_sm", &combo, control_mapper_bmc_enum::kModeStepUp);
    step->SetTabOrder(1);
    step->SetFlags(VOF_OWNED, true);
    outer->AddItem(step, 0, 0);
    outer->AddItem(leds, 0, 1);
    frame->AddChild(outer, false);
}

// The knob of a rotary switch, turning over the list's range.
void BuildRotaryKnob(Ctl_Combo& combo, CVisualOb* frame) {
    const RotarySwitchLayout layout = ComputeRotarySwitchLayout(combo.GetMinimum(), combo.GetMaximum(), 12.0);
    CMyBmpCtrl* knob = EnumButton("switch_rotary", &combo, control_mapper_bmc_enum::kModeContinuous);
    knob->SetFrameRate(static_cast<float>(layout.FrameRate()), static_cast<float>(layout.FrameRateOffset()));
    knob->SetTabOrder(1);
    knob->SetFlags(VOF_OWNED, true);
    frame->AddChild(knob, false);
}

void BuildCombo(CDocOb& object, CVisualOb* frame) {
    auto* combo = dynamic_cast<Ctl_Combo*>(&object);
    if (!combo || !frame) return;
    frame->SetFlags(VOF_RESIZABLE, true);
    switch (combo->GetAppearance()) {
        case CA_LED_STACK: BuildLedStack(*combo, frame); break;
        case CA_ROTARY_NO_TEXT: BuildRotaryKnob(*combo, frame); break;
        default: break;
    }
}

}  // namespace

void RegisterControlPanelSides(PanelSideRegistry& sides) {
    sides.Add("Ctl_Slider", PanelSide{nullptr, &BuildSlider});
    sides.Add("Ctl_LED", PanelSide{nullptr, &BuildLed});
    sides.Add("Ctl_PeakMeter", PanelSide{nullptr, &BuildPeakMeter});
    sides.Add("Ctl_Combo", PanelSide{nullptr, &BuildCombo});
}

}  // namespace kv
