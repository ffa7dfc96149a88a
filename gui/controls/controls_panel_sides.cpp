/*
 * Builds the panel widgets for six kinds of control and enters one builder per kind in the panel
 * side registry. A builder gets the document object and the frame, casts the object to its own
 * class, and leaves the frame untouched if the cast fails or the frame is null. Widgets that show
 * or change a value are tied to the object's parameter, through SetParameter or a bitmap mapper,
 * so several widgets of one control meet there. Children go in with AddOwnedChild, or are given
 * VOF_OWNED before a plain AddChild or AddItem.
 */
#include "gui/controls/controls_panel_sides.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/enum_list.h"
#include "gui/controls/multi_line.h"
#include "gui/controls/rotary_switch_layout.h"
#include "gui/skins/anim_bitmap.h"
#include "gui/skins/skin_info.h"
#include "gui/visuals/group_loose.h"
#include "gui/panel_sides/panel_side_registry.h"
#include "gui/visuals/group.h"
#include "gui/widgets/my_bmp_ctrl.h"
#include "gui/widgets/my_text_label.h"
#include "gui/window_widgets/my_browse_button.h"
#include "gui/window_widgets/my_button.h"
#include "gui/window_widgets/my_combobox.h"
#include "gui/window_widgets/my_edit.h"
#include "gui/window_widgets/my_slider_ctrl.h"
#include "modules/controls/ctl_combo.h"
#include "modules/controls/ctl_slider.h"
#include "modules/controls/ctl_text.h"
#include "modules/displays/ctl_led.h"
#include "modules/displays/ctl_peak_meter.h"
#include "modules/displays/ctl_volt_meter.h"
#include "parameters/control_mapper_bmc_enum.h"
#include "parameters/control_mapper_bmc_param.h"

namespace kv {

namespace {

// A film-strip widget of the skin bound to a parameter's position.
CMyBmpCtrl* BitmapFor(const char* picture, generic_parameter* parameter) {
    // Each call makes its own mapper, so two bitmaps of one parameter share the parameter but no
    // mapper.
    return new CMyBmpCtrl(picture, new control_mapper_bmc_param(parameter));
}

// ---- Slider -------------------------------------------------------------------

// The skin picture of each bitmap appearance; null for the others.
const char* SliderPicture(int appearance) {
    // A toggle shares the picture of its push button; BuildSlider tells them apart by making only
    // the toggles latch.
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

// Adds at most one main widget, chosen by appearance, and then the optional readout. An appearance
// that is neither plain nor has a picture adds no main widget, so without a readout the frame
// stays empty.
void BuildSlider(CDocOb& object, CVisualOb* frame) {
    auto* slider = dynamic_cast<Ctl_Slider*>(&object);
    if (!slider || !frame) return;
    const int appearance = slider->GetWidgetAppearance();
    auto* parameter = static_cast<generic_parameter*>(slider);
    if (appearance == SA_PLAIN_SLIDER) {
        auto* track = new CMySliderCtrl();
        track->SetParameter(parameter);
        track->SetTabOrder(1);
        frame->AddOwnedChild(track, false);
    } else if (appearance == SA_PLAIN_BUTTON) {
        auto* button = new CMyButton("", 0, 0, 0, 0, nullptr);
        button->SetParameter(parameter);
        button->SetTabOrder(1);
        frame->AddOwnedChild(button, false);
    } else if (const char* picture = SliderPicture(appearance)) {
        CMyBmpCtrl* widget = BitmapFor(picture, slider);
        // Set for both values, so SA_KNOB or SA_BUTTON is explicitly non-latching while the two
        // toggle appearances stay down.
        widget->SetLatching(appearance == SA_BUTTON_TOGGLE || appearance == SA_SMALL_BUTTON_TOGGLE);
        widget->SetTabOrder(1);
        frame->AddOwnedChild(widget, false);
    }
    // The readout, below the widget (the frame stacks its rows); a None
    // slider shows it alone.
    if (slider->ShowsReadout()) {
        // Bound to the same parameter as the main widget. Its tab order of 2 puts it after the
        // widget's 1.
        auto* readout = new CMyEdit(nullptr, DT_DOUBLE);
        readout->SetWidthChars(5);
        readout->SetParameter(static_cast<generic_parameter*>(slider));
        readout->SetTabOrder(2);
        frame->AddOwnedChild(readout, false);
    }
}

// ---- LED and peak meter ---------------------------------------------------

// Display only: no mouse, and each change drawn at once.
void AddDisplayBitmap(const char* picture, generic_parameter* parameter, CVisualOb* frame) {
    CMyBmpCtrl* widget = BitmapFor(picture, parameter);
    widget->SetFlags(VOF_NO_MOUSE | VOF_REDRAW_NOW, true);
    frame->AddOwnedChild(widget, false);
}

// The same pointer serves as type check and parameter: an object of another class gives null here
// and nothing is added.
void BuildLed(CDocOb& object, CVisualOb* frame) {
    if (auto* led = dynamic_cast<Ctl_LED*>(&object); led && frame) AddDisplayBitmap("led", led, frame);
}

void BuildPeakMeter(CDocOb& object, CVisualOb* frame) {
    if (auto* meter = dynamic_cast<Ctl_PeakMeter*>(&object); meter && frame)
        AddDisplayBitmap("bar_graph1", meter, frame);
}

// A label that shows a parameter's display text.
CMyTextLabel* ValueLabel(generic_parameter* parameter, const char* font_category) {
    // The text starts empty because the parameter supplies it. A null font category leaves the
    // label's own font setting alone. Ownership is left to the caller, which must use
    // AddOwnedChild or set VOF_OWNED.
    auto* label = new CMyTextLabel("", 0, 0, 0, 0, false);
    if (font_category) label->SetFontCategory(font_category);
    label->SetParameter(parameter);
    return label;
}

void BuildVoltMeter(CDocOb& object, CVisualOb* frame) {
    auto* meter = dynamic_cast<Ctl_VoltMeter*>(&object);
    if (!meter || !frame) return;
    CMyTextLabel* label = ValueLabel(meter, nullptr);
    // Colour 0 is black, so the voltage stands on a black field.
    label->SetBackColour(0);
    frame->AddOwnedChild(label, false);
}

// ---- Text ----------------------------------------------------------------------

void BuildText(CDocOb& object, CVisualOb* frame) {
    // Makes either a lone edit box or, for a file name, an edit box with a browse button. Both
    // forms are bound to the text's parameter.
    auto* text = dynamic_cast<Ctl_Text*>(&object);
    if (!text || !frame) return;
    frame->SetFlags(VOF_RESIZABLE, true);
    auto* edit = new CMyEdit(nullptr, DT_TEXT);
    // Set before the two cases part, since both pass the box on through a call that is not
    // AddOwnedChild.
    edit->SetFlags(VOF_OWNED, true);
    edit->SetParameter(static_cast<generic_parameter*>(text));
    if (!text->IsFileName()) {
        frame->AddChild(edit, false);
        return;
    }
    // A file name: the edit box and a browse button in a group.
    auto* group = new CGroup();
    group->SetFlags(VOF_OWNED | VOF_STRETCH_X, true);
    // AddItem takes the row before the column: the box is in column 0 and the browse button in
    // column 1 of the same row.
    group->AddItem(edit, 0, 0);
    auto* browse = new CMyBrowseButton();
    browse->SetFlags(VOF_OWNED, true);
    browse->SetParameter(static_cast<generic_parameter*>(text));
    group->AddItem(browse, 0, 1);
    frame->AddChild(group, false);
}

// ---- List ----------------------------------------------------------------------

constexpr int kMaxStackItems = 1024;

// value_text matters to kModeValue, where it names the item the bitmap stands for. The stepping
// and continuous modes are made without it.
CMyBmpCtrl* EnumButton(const char* picture, generic_parameter* parameter, int mode, std::string value_text = {}) {
    return new CMyBmpCtrl(picture, new control_mapper_bmc_enum(parameter, mode, std::move(value_text)));
}

CGroup* OwnedGroup() {
    auto* group = new CGroup();
    group->SetFlags(VOF_OWNED | VOF_STRETCH_X, true);
    return group;
}

// A label of the stacks and selectors, in "selector_text".
CMyTextLabel* SelectorLabel(std::string text) {
    auto* label = new CMyTextLabel(std::move(text), 0, 0, 0, 0, true);
    label->SetFontCategory("selector_text");
    label->SetFlags(VOF_STRETCH_X | VOF_OWNED, true);
    return label;
}

// One row per item: an LED that lights for its value (display only) or a
// latching button that chooses it; with labels, the item's text beside it.
CGroup* ItemStack(Ctl_Combo& combo, bool buttons, bool labels) {
    // Rows are counted apart from the item values, so a list with gaps still stacks tightly:
    // values 0, 5 and 10 land in rows 0, 1 and 2. The caller still has to add the returned group
    // to a parent.
    CGroup* stack = OwnedGroup();
    int row = 0;
    // A range list from a module can be huge: the stack stops at a size a
    // panel can still show.
    for (it_enum_list it(combo.GetEnumList()); !it.IsDone() && row < kMaxStackItems; it.Next()) {
        const int value = it.CurrentItem()->value;
        // The mapper is given the item's value as text, not its row, so the widget keeps standing
        // for the right item when the values skip numbers.
        CMyBmpCtrl* widget = EnumButton(buttons ? "button_sm" : "led", &combo, control_mapper_bmc_enum::kModeValue,
                                        std::to_string(value));
        widget->SetFlags(VOF_OWNED, true);
        if (buttons)
            widget->SetLatching(true);
        else
            widget->SetFlags(VOF_NO_MOUSE, true);
        // Tabbing follows the values, not the rows; values 0, 5 and 10 give those same tab orders.
        widget->SetTabOrder(value);
        stack->AddItem(widget, row, 0);
        if (labels) stack->AddItem(SelectorLabel(it.CurrentItem()->text), row, 1);
        ++row;
    }
    return stack;
}

// LED stacks: the LEDs beside a step button that moves to the next item.
void BuildLedStack(Ctl_Combo& combo, CVisualOb* frame, bool labels) {
    // The LEDs take no mouse, so the step button in column 0 is the part of this control a user
    // can click. The LEDs follow the choice through the parameter they share with it.
    CGroup* leds = ItemStack(combo, false, labels);
    CGroup* outer = OwnedGroup();
    CMyBmpCtrl* step = EnumButton("button_sm", &combo, control_mapper_bmc_enum::kModeStepUp);
    step->SetTabOrder(1);
    step->SetFlags(VOF_OWNED, true);
    outer->AddItem(step, 0, 0);
    outer->AddItem(leds, 0, 1);
    frame->AddChild(outer, false);
}

// Selector and Up/Down Select: step buttons and a label showing the item.
void BuildStepper(Ctl_Combo& combo, CVisualOb* frame, bool up_down) {
    // The step buttons take the columns from 0 upwards and the label takes the next free one:
    // column 2 after two arrows, column 1 after the single button.
    CGroup* group = OwnedGroup();
    int column = 0;
    auto add_step = [&](const char* picture, int mode) {
        CMyBmpCtrl* step = EnumButton(picture, &combo, mode);
        step->SetTabOrder(1);
        step->SetFlags(VOF_OWNED, true);
        group->AddItem(step, 0, column++);
    };
    if (up_down) {
        add_step("arrow_left", control_mapper_bmc_enum::kModeStepDown);
        add_step("arrow_right", control_mapper_bmc_enum::kModeStepUp);
    } else {
        add_step("button_sm", control_mapper_bmc_enum::kModeStepUp);
    }
    CMyTextLabel* label = ValueLabel(&combo, "selector_text");
    label->SetTransparent(true);
    label->SetFlags(VOF_STRETCH_X | VOF_OWNED, true);
    // Relies on column having been advanced by each add_step call, so the label must be added
    // after the buttons.
    group->AddItem(label, 0, column);
    frame->AddChild(group, false);
}

// The size of the "switch_label" font, the labels' pitch; 12 without a skin.
double SwitchLabelPitch(CVisualOb* frame) {
    SkinInfo* skin = frame->GetSkin();
    return skin ? skin->GetFontInfo("switch_label").m_size : 12.0;
}

// The knob of a rotary switch, turning over the list's range.
CMyBmpCtrl* RotaryKnob(Ctl_Combo& combo, const RotarySwitchLayout& layout) {
    CMyBmpCtrl* knob = EnumButton("switch_rotary", &combo, control_mapper_bmc_enum::kModeContinuous);
    // Offset and rate must come from the same layout that places the labels, or the knob would
    // point past them. Five values at pitch 12 give an offset of about -0.148 and a rate of about
    // 0.295 of a turn, which is from -53 to +53 degrees.
    knob->SetFrameRate(static_cast<float>(layout.FrameRate()), static_cast<float>(layout.FrameRateOffset()));
    knob->SetTabOrder(1);
    knob->SetFlags(VOF_OWNED, true);
    return knob;
}

// lround rounds halves away from zero, so coordinates left and right of the knob's centre round
// alike: 2.5 gives 3 and -2.5 gives -3.
int Round(double v) { return static_cast<int>(std::lround(v)); }

// The switch with its labels around the knob, each joined to the knob by a
// leader line at the angle the knob shows for that item.
void BuildRotarySwitch(Ctl_Combo& combo, CVisualOb* frame) {
    // The layout spans the value range rather than the number of items, so the positions of unused
    // values stay as gaps around the knob.
    const RotarySwitchLayout layout =
        ComputeRotarySwitchLayout(combo.GetMinimum(), combo.GetMaximum(), SwitchLabelPitch(frame));
    auto* group = new GroupLoose();
    group->SetFlags(VOF_OWNED | VOF_STRETCH_X, true);
    frame->AddChild(group, false);

    // The knob centred on (0, 0) at its picture's frame size.
    CMyBmpCtrl* knob = RotaryKnob(combo, layout);
    SkinInfo* skin = frame->GetSkin();
    const std::shared_ptr<CAnimBitmap> picture = skin ? skin->GetImage("switch_rotary") : nullptr;
    // Without a skin, a picture or a positive frame size the knob counts as 20 pixels, which keeps
    // the rectangle and the leader lines from collapsing.
    const int k = picture && picture->m_frame_width > 0 ? picture->m_frame_width : 20;
    const int kh = picture && picture->m_frame_height > 0 ? picture->m_frame_height : 20;
    // The right and bottom edges are found by subtraction so that an odd size loses no pixel: 21
    // runs from -10 to 11.
    knob->SetRect(platform::Rect{-k / 2, -kh / 2, k - k / 2, kh - kh / 2});
    group->AddItem(knob);

    const SkinFontInfo* font = skin ? &skin->GetFontInfo("switch_label") : nullptr;
    // The lines take the colour of the label font, or light grey without a skin.
    const platform::COLORREF line_colour = font ? font->m_colour : 0xC0C0C0;
    int shown = 0;
    // Items skipped below count towards the limit too, because continue still runs the loop's
    // increment.
    for (it_enum_list it(combo.GetEnumList()); !it.IsDone() && shown < kMaxStackItems; it.Next(), ++shown) {
        // The label sits where the knob shows its value.
        const int position = it.CurrentItem()->value - combo.GetMinimum();
        // Keeps the index inside anchors, which has exactly layout.positions entries. With a
        // minimum of 2, the values 2, 4 and 7 use positions 0, 2 and 5.
        if (position < 0 || position >= layout.positions) continue;
        const RotarySwitchLayout::Anchor& anchor = layout.anchors[static_cast<size_t>(position)];
        const double x = anchor.x;
        const double m = anchor.y;
        const double a = anchor.angle;

        // Leader line from the knob's rim outwards; when it would cross the
        // label's height it bends there and runs level to the label.
        double inner_x = 0.4 * k * std::cos(a), inner_y = 0.4 * k * std::sin(a);
        double outer_x = layout.radius * std::cos(a), outer_y = layout.radius * std::sin(a);
        std::vector<platform::Point> points{{Round(inner_x), Round(inner_y)}};
        // True when the line starts on the centre's side of the label's height and ends more than
        // 0.8 pixel beyond it. Smaller overshoots stay straight, as a bend would hardly show.
        const bool crosses = (outer_y - m > 0.8 && inner_y < m) || (m - outer_y > 0.8 && inner_y > m);
        if (crosses && std::sin(a) != 0.0) {
            // The point where the ray at angle a reaches height m. For the fourth of five values
            // at pitch 12 with a 20-pixel knob, m is 14 and the line's end at 15.7 overshoots, so
            // the points become (7,4), (28,14) and (32,14). The test for a zero sine above keeps
            // this division valid.
            outer_x = m * std::cos(a) / std::sin(a);
            outer_y = m;
        }
        points.push_back({Round(outer_x), Round(outer_y)});
        if (crosses && x != 0.0 && m != 0.0) points.push_back({Round(x), Round(m)});
        auto* line = new MultiLine(std::move(points), line_colour);
        line->SetFlags(VOF_OWNED, true);
        group->AddItem(line);

        auto* label = new CMyTextLabel(it.CurrentItem()->text, 0, 0, 0, 0, true);
        label->SetFontCategory("switch_label");
        label->SetFlags(VOF_OWNED, true);
        group->AddItem(label);
        // The measured size both offsets the label from its anchor and becomes its rectangle, so
        // it has to be known before the placing below.
        const platform::Size size = label->GetMinSize();
        const double w = size.cx, g = size.cy;
        double left = 0.0, top = 0.0;
        // An anchor within a pixel of the vertical axis gets its label centred above or below.
        // Others go 4 pixels outwards, centred on the anchor's height. A 30 by 12 label at (32,14)
        // gets its left edge at 36 and its top at 8.
        if (x > -1.0 && x < 1.0) {
            left = x - w / 2.0;
            top = m > 0.0 ? m + 4.0 - g / 2.0 : m - g;
        } else if (x >= 1.0) {
            left = x + 4.0;
            top = m - g / 2.0;
        } else {
            left = x - w - 4.0;
            top = m - g / 2.0;
        }
        // The size is added to the rounded corner, so rounding cannot change the label's width or
        // height.
        label->SetRect(platform::Rect{Round(left), Round(top), Round(left) + size.cx, Round(top) + size.cy});
    }
    // Up to here coordinates run around the knob's centre and can be negative, so this must follow
    // the last rectangle set.
    group->NormaliseOrigin();
}

// Picks the widgets by the combo's appearance. An unlisted appearance adds no child, though the
// frame has by then been made resizable.
void BuildCombo(CDocOb& object, CVisualOb* frame) {
    auto* combo = dynamic_cast<Ctl_Combo*>(&object);
    if (!combo || !frame) return;
    frame->SetFlags(VOF_RESIZABLE, true);
    switch (combo->GetAppearance()) {
        case CA_COMBO_BOX: {
            // Registered with the parameter: a changed list refills it.
            auto* box = new CMyCombobox(platform::Rect{0, 0, 0, 0});
            // Starting from 1 gives an empty list a box one character wide. Items "Off" and "Sine"
            // give 4; the length is the string's size, not its drawn width, and items past the
            // limit are not measured.
            int longest = 1;
            int items = 0;
            for (it_enum_list it(combo->GetEnumList()); !it.IsDone() && items < kMaxStackItems; it.Next(), ++items)
                longest = std::max(longest, static_cast<int>(it.CurrentItem()->text.size()));
            box->SetWidthChars(longest);
            box->SetParameter(static_cast<generic_parameter*>(combo));
            frame->AddOwnedChild(box, false);
            break;
        }
        case CA_LED_STACK: BuildLedStack(*combo, frame, false); break;
        case CA_LABELED_LED_STACK: BuildLedStack(*combo, frame, true); break;
        case CA_SELECTOR: BuildStepper(*combo, frame, false); break;
        case CA_BUTTON_STACK: frame->AddChild(ItemStack(*combo, true, true), false); break;
        case CA_UP_DOWN_SELECT: BuildStepper(*combo, frame, true); break;
        case CA_ROTARY_SWITCH: BuildRotarySwitch(*combo, frame); break;
        case CA_ROTARY_NO_TEXT: {
            const RotarySwitchLayout layout =
                ComputeRotarySwitchLayout(combo->GetMinimum(), combo->GetMaximum(), SwitchLabelPitch(frame));
            // Only the turn is used from this layout, so the knob moves exactly as it would with
            // labels. It is the frame's direct child, with no group between.
            frame->AddChild(RotaryKnob(*combo, layout), false);
            break;
        }
        default: break;
    }
}

}  // namespace

// Each name must be paired with the builder that casts to that class. A mismatched pair would show
// nothing, since the builder returns when its cast fails.
void RegisterControlPanelSides(PanelSideRegistry& sides) {
    sides.Add("Ctl_Slider", PanelSide{nullptr, &BuildSlider});
    sides.Add("Ctl_LED", PanelSide{nullptr, &BuildLed});
    sides.Add("Ctl_PeakMeter", PanelSide{nullptr, &BuildPeakMeter});
    sides.Add("Ctl_Combo", PanelSide{nullptr, &BuildCombo});
    sides.Add("Ctl_Text", PanelSide{nullptr, &BuildText});
    sides.Add("Ctl_VoltMeter", PanelSide{nullptr, &BuildVoltMeter});
}

}  // namespace kv
