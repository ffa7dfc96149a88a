#pragma once
// A container's own settings as parameters, so that the property panel and
// panel widgets edit them like any other: its skin, its current program and
// the current program's name. They belong to the container (its own
// parameter list), never to its children, so they are never host
// parameters.
//
// GUI thread. The container owns its three parameters and deletes them with
// itself.
#include <string>

#include "parameters/generic_parameter.h"

namespace kv {

class CContainer;

class parameter_cug_xtra : public generic_parameter {
public:
    enum kind_type { KIND_SKIN = 0, KIND_PROGRAM = 1, KIND_PROGRAM_NAME = 2 };

    parameter_cug_xtra(CContainer* container, int kind) : m_container(container), m_kind(kind) {}

    int GetKind() const { return m_kind; }

    // "Skin", "Program", "Program Name"; "error" for another kind.
    std::string GetName() override;
    void SetName(const std::string&) override {}
    // DT_ENUM for the skin, DT_TEXT for the program and its name.
    int GetDatatype() override;
    // The skin's position in the skin list, the current program (both
    // "%d"), or the current program's name; "error" for another kind.
    std::string GetValueText() override;
    // The skin at that position (the "default" skin when the list has none
    // there) becomes the container's; the program number becomes current
    // (CContainer::SetCurrentProgram); the current program is renamed. A
    // number is read as a base-10 integer; a text that is none changes
    // nothing.
    void SetValueText(const std::string& text) override;
    // The skins' names, comma-separated in list order; ""; the names of
    // programs 0 .. 127, the first followed by "=0".
    std::string GetEnumList() override;
    // Number of skins - 1; 127; 127.
    int GetMaximum() override;
    float GetNormalised() override { return 0.0f; }
    bool IsEditable() override { return true; }
    std::string GetUnitLabel() override { return {}; }
    bool HasPatchValues() override { return false; }
    bool CanRename() override { return false; }
    std::string GetHint() override { return {}; }
    std::string GetFileExtension() override { return {}; }
    bool IsFileName() override { return false; }

private:
    CContainer* m_container;  // the owner
    int m_kind;
};

}  // namespace kv
