/*
 * Fills a grid with an object's parameters, sorted into sections. A first pass over the parameters
 * finds the title and whether anything is automatable; each section then makes its own pass, keeps
 * what belongs to it and adds a row for each. One row counter runs through the whole panel and
 * moves on only when a row was really added, so no gaps appear.
 */
#include "gui/dialogs/control_client_properties.h"

#include <memory>

#include "document/model/control_mapper_bmc_menu.h"
#include "document/model/doc_ob.h"
#include "document/modules/plug2.h"
#include "engine/core/interface_object.h"
#include "gui/dialogs/property_rows.h"
#include "gui/widgets/my_text_label.h"
#include "gui/window_widgets/my_button.h"
#include "parameters/param_msg_map_row.h"

namespace kv {
namespace {

enum class Section { Plugs, Options, Automation };

bool IsTitle(generic_parameter& parameter) { return parameter.GetName() == "Title"; }

// Sections can overlap: an automatable plug can appear under both "Plugs" and "Automation", and
// gets a separate widget in each. An automatable parameter that is no plug appears only under
// "Automation".
bool BelongsTo(generic_parameter& parameter, Section section) {
    if (IsProgramParameter(parameter)) return false;
    auto* plug = dynamic_cast<CPlug2*>(&parameter);
    switch (section) {
        case Section::Plugs:
            // A plug must pass all of these: not hidden while unconnected, open to renaming or
            // editing, and not a setting, since settings go to "Options".
            return plug && (plug->GetPinFlags() & IOF_HIDE_UNCONNECTED) == 0 &&
                   (plug->CanRename() || plug->IsEditable()) && plug->GetDirection() != DR_PARAMETER;
        case Section::Options:
            if (IsTitle(parameter)) return false;
            return plug ? plug->GetDirection() == DR_PARAMETER : !parameter.IsAutomatable();
        case Section::Automation:
            return parameter.IsAutomatable();
    }
    return false;
}

// Calls fn for each of the object's parameters in iterator order.
template <typename Fn>
void ForEachParameter(CDocOb& object, Fn fn) {
    // The caller owns the iterator, so the unique_ptr frees it. A null iterator means no calls,
    // and null items are skipped.
    std::unique_ptr<GenericIterator<generic_parameter>> it(object.CreateParameterIterator());
    if (!it) return;
    for (it->First(); !it->IsDone(); it->Next())
        if (generic_parameter* parameter = it->CurrentItem()) fn(*parameter);
}

}  // namespace

CControlClient_properties::CControlClient_properties(CDocOb& object) {
    SetFlags(VOF_OWNED, true);

    auto* help = new CMyButton("Help...", 0, 0, 0, 0, new control_mapper_bmc_menu(MENU_HELP, &object));
    help->SetFlags(VOF_OWNED, true);
    // Row 0 is shared with the "Module" heading, which sits in column 0.
    AddItem(help, 0, 2);

    int row = 0;
    AddHeading("Module", row++);
    generic_parameter* title = nullptr;
    bool any_automatable = false;
    ForEachParameter(object, [&](generic_parameter& parameter) {
        // Keeps the first match, so a second parameter named "Title" gets no row in this section.
        if (!title && IsTitle(parameter)) title = &parameter;
        if (parameter.IsAutomatable()) any_automatable = true;
    });
    if (title) {
        // A title without a widget uses up no row. With one, "Module" is row 0, the title 1,
        // "Plugs" 2, its column titles 3 and the first plug 4.
        if (CVisualOb* widget = title->CreateDefaultVisual()) {
            widget->SetFlags(VOF_OWNED, true);
            widget->SetTabOrder(m_next_tab++);
            AddItem(widget, row, 1);
            AddNameRow(*title, row);
            ++row;
        }
    }

    const struct {
        const char* heading;
        Section section;
    } sections[] = {{"Plugs", Section::Plugs}, {"Options", Section::Options}, {"Automation", Section::Automation}};
    for (const auto& s : sections) {
        const bool automation = s.section == Section::Automation;
        if (automation && !any_automatable) continue;
        AddHeading(s.heading, row++);
        AddColumnTitles(row++, automation);
        ForEachParameter(object, [&](generic_parameter& parameter) {
            // Membership is tested first, so no widget is created for a parameter of another
            // section.
            if (BelongsTo(parameter, s.section) && AddParameterRow(parameter, row, automation)) ++row;
        });
    }
}

void CControlClient_properties::AddLabel(const std::string& text, int row, int column, platform::COLORREF colour) {
    AddPropertyLabel(*this, text, row, column, colour);
}

void CControlClient_properties::AddHeading(const std::string& text, int row) {
    AddLabel(text, row, 0, CMyTextLabel::kSkinColour);
}

void CControlClient_properties::AddColumnTitles(int row, bool automation) {
    AddLabel("Label", row, 0, kColumnTitleColour);
    AddLabel("Default", row, 1, kColumnTitleColour);
    // Automation rows have no unit label, so their titles leave column 2 empty.
    if (automation) {
        AddLabel("Ctrlr", row, 3, kColumnTitleColour);
        AddLabel("RPN", row, 4, kColumnTitleColour);
    } else {
        AddLabel("Units", row, 2, kColumnTitleColour);
    }
}

bool CControlClient_properties::AddParameterRow(generic_parameter& parameter, int row, bool automation) {
    CVisualOb* widget = parameter.CreateDefaultVisual();
    if (!widget) {
        // A parameter without a widget still earns a row if its name can be edited; otherwise
        // false tells the caller to reuse the row number.
        if (!parameter.CanRename()) return false;
        AddNameRow(parameter, row);
        return true;
    }
    widget->SetFlags(VOF_OWNED, true);
    widget->SetTabOrder(m_next_tab++);
    AddItem(widget, row, 1);
    if (!automation) AddLabel(parameter.GetUnitLabel(), row, 2, CMyTextLabel::kSkinColour);
    // This depends on the parameter and not on the section, so an automatable plug shows both
    // fields under "Plugs" too.
    if (parameter.IsAutomatable()) {
        AddPropertyRow(*this, parameter, PMM_CONTROLLER, row, 3);
        AddPropertyRow(*this, parameter, PMM_NRPN, row, 4);
    }
    AddNameRow(parameter, row);
    return true;
}

void CControlClient_properties::AddNameRow(generic_parameter& parameter, int row) {
    AddPropertyRow(*this, parameter, PMM_NAME, row, 0);
}

}  // namespace kv
