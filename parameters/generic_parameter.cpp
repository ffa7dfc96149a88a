/*
 * Converts a parameter's value text to and from a 0..1 position and a display text, with the
 * datatype choosing the rule. Changes are announced to watchers as Notify codes. Default widgets
 * come from a factory function registered at run time, so this code needs no knowledge of widget
 * classes.
 */
#include "parameters/generic_parameter.h"

#include <atomic>
#include <climits>
#include <cmath>

#include "base/conversions.h"
#include "base/enum_list.h"
#include "engine/core/interface_object.h"

namespace kv {

namespace {

// Null until SetDefaultVisualFactory is called, and CreateDefaultVisual then returns null.
std::atomic<default_visual_factory> g_default_visual_factory{nullptr};

// The item value a normalised position stands for over min..max:
// floor((max - min) x + min + 0.5). A position that is not a number counts
// as 0, and a result beyond the int range is held at its end, so no host
// value can make the conversion undefined.
int EnumValueOfNormalised(float normalised, int min, int max) {
    const double x = std::isfinite(normalised) ? normalised : 0.0;
    // Over 0..3 the position 0.5 gives floor(1.5 + 0.5) = 2. Working in double keeps max - min
    // from overflowing.
    const double value = std::floor((static_cast<double>(max) - min) * x + min + 0.5);
    if (value <= INT_MIN) return INT_MIN;
    if (value >= INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

}  // namespace

// The subclass part is already destroyed when watchers hear this, so they must drop their pointer
// and not ask for the value.
generic_parameter::~generic_parameter() { Notify(NC_DELETED, 0); }

CVisualOb* generic_parameter::CreateDefaultVisual() {
    const int type = GetDatatype();
    const bool by_datatype = GetDefaultWidgetSpec().kind == DW_BY_DATATYPE;
    // The datatype can rule a widget out only when the parameter gives no widget spec of its own.
    if (by_datatype && (type == DT_MIDI || type < 0 || type > DT_NORMALISED)) return nullptr;
    // Loaded once, so the pointer tested is the one called.
    const default_visual_factory factory = g_default_visual_factory.load();
    return factory ? factory(*this) : nullptr;
}

float generic_parameter::GetNormalised() {
    switch (GetDatatype()) {
        case DT_ENUM: {
            const int max = GetMaximum();
            const int min = GetMinimum();
            // A single choice would divide by zero below.
            if (max == min) return 0.0f;
            const double value = StringToDouble(GetValueText());
            // The value 7 over 5..9 gives 2 / 4 = 0.5.
            return static_cast<float>((value - min) / (static_cast<double>(max) - min));
        }
        case DT_DOUBLE:
            return static_cast<float>(StringToDouble(GetValueText()) * 0.1);
        case DT_BOOL:
            return GetValueText() == "1" ? 1.0f : 0.0f;
        default:
            return 0.0f;
    }
}

void generic_parameter::SetNormalised(float normalised) {
    switch (GetDatatype()) {
        case DT_ENUM: {
            int min = 0;
            int max = 0;
            GetEnumListRange(GetEnumList(), min, max);
            SetValueText(IntToString(EnumValueOfNormalised(normalised, min, max)));
            break;
        }
        case DT_BOOL:
            // Exactly 0.5 counts as off.
            SetValueText(normalised > 0.5f ? "1" : "0");
            break;
        default:
            break;
    }
}

// Tells what a position would read as, without storing it. Choices are rounded by the same
// function as in SetNormalised, so the text shown matches the item that would be set.
std::string generic_parameter::TextOfNormalised(float normalised) {
    switch (GetDatatype()) {
        case DT_ENUM: {
            const std::string list = GetEnumList();
            int min = 0;
            int max = 0;
            GetEnumListRange(list, min, max);
            return GetEnumText(list, EnumValueOfNormalised(normalised, min, max));
        }
        case DT_BOOL:
            return normalised > 0.5f ? "true" : "false";
        default:
            return GetValueText();
    }
}

std::string generic_parameter::GetDisplayText() {
    switch (GetDatatype()) {
        case DT_ENUM:
            // The stored text is the item's number; the list supplies its label.
            return GetEnumText(GetEnumList(), StringToLong(GetValueText(), 10));
        case DT_BOOL:
            return GetValueText() == "1" ? "true" : "false";
        default:
            return GetValueText();
    }
}

// The list is parsed anew on each call, so the limits follow a list that changes.
int generic_parameter::GetMinimum() {
    int min = 0;
    int max = 0;
    GetEnumListRange(GetEnumList(), min, max);
    return min;
}

int generic_parameter::GetMaximum() {
    int min = 0;
    int max = 0;
    GetEnumListRange(GetEnumList(), min, max);
    return max;
}

void generic_parameter::NotifyValueChanged() { Notify(NC_VALUE_CHANGED, 0); }

// Sends the same code as NotifyValueChanged; the 1 is how a watcher can tell them apart.
void generic_parameter::NotifyValueChangedQuiet() { Notify(NC_VALUE_CHANGED, 1); }

void generic_parameter::NotifyChoicesChanged() { Notify(NC_CHOICES_CHANGED, 0); }

void generic_parameter::NotifyEnableChanged() { Notify(NC_ENABLE_CHANGED, 0); }

void SetDefaultVisualFactory(default_visual_factory factory) {
    g_default_visual_factory.store(factory);
}

}  // namespace kv
