#pragma once
// A named property of a document object, read and written through two of
// the object's own operations, so that the property panel, panel widgets
// and MIDI learn can treat it like any other parameter: every module's
// "Title", a control's "Hint", a tab box's "Tab List".
//
// A property is one of four kinds, fixed by the constructor that made it:
// a float, an int (optionally with a fixed choice list), an int whose
// choice list the object builds, or a text (optionally a file name).
//
// GUI thread. The object owns its properties and deletes them with itself;
// the bound operations may assume the object is alive.
#include <functional>
#include <memory>
#include <string>

#include "parameters/generic_parameter.h"

namespace kv {

class CDocOb;

class parameter_cug_xtra2 : public generic_parameter {
public:
    using float_setter = std::function<void(float)>;
    using float_getter = std::function<float()>;
    using int_setter = std::function<void(int)>;
    using int_getter = std::function<int()>;
    using text_setter = std::function<void(const std::string&)>;
    using text_getter = std::function<std::string()>;
    using list_provider = std::function<std::string()>;

    // Value text "%f" of the getter; a set reads the text as a number.
    static std::unique_ptr<parameter_cug_xtra2> ConstructFloat(CDocOb* owner, std::string name,
                                                               float_setter setter,
                                                               float_getter getter);
    // Value text "%d"; a set reads the text as a base-10 integer. A choice
    // list that is not empty makes the property a list (DT_ENUM).
    static std::unique_ptr<parameter_cug_xtra2> ConstructInt(CDocOb* owner, std::string name,
                                                             int_setter setter, int_getter getter,
                                                             std::string choices);
    // As ConstructInt, with the choice list asked of the object each time.
    static std::unique_ptr<parameter_cug_xtra2> ConstructIntList(CDocOb* owner, std::string name,
                                                                 int_setter setter,
                                                                 int_getter getter,
                                                                 list_provider choices);
    // The getter's text; a set passes the text on. With is_file_name the
    // panel offers a file browser for the extension.
    static std::unique_ptr<parameter_cug_xtra2> ConstructText(CDocOb* owner, std::string name,
                                                              text_setter setter,
                                                              text_getter getter,
                                                              bool is_file_name,
                                                              std::string file_extension);

    CDocOb* GetOwner() const { return m_owner; }

    std::string GetUnitLabel() override { return {}; }
    bool HasPatchValues() override { return false; }
    bool CanRename() override { return false; }
    bool IsEditable() override { return true; }
    std::string GetValueText() override;
    // Passes the value to the object's setter, then NotifyValueChanged.
    void SetValueText(const std::string& text) override;
    std::string GetName() override { return m_name; }
    void SetName(const std::string&) override {}
    // DT_ENUM with a choice list that is not empty or a list provider,
    // else DT_TEXT (floats and plain ints are edited as text).
    int GetDatatype() override;
    std::string GetEnumList() override;
    // 0 for every property.
    int GetMaximum() override { return 0; }
    std::string GetHint() override { return {}; }
    std::string GetFileExtension() override { return m_file_extension; }
    bool IsFileName() override { return m_is_file_name; }
    float GetNormalised() override { return 0.0f; }

private:
    enum class Kind { Float, Int, IntList, Text };

    parameter_cug_xtra2(CDocOb* owner, std::string name, Kind kind);

    CDocOb* m_owner;
    std::string m_name;
    Kind m_kind;
    float_setter m_set_float;
    float_getter m_get_float;
    int_setter m_set_int;
    int_getter m_get_int;
    text_setter m_set_text;
    text_getter m_get_text;
    list_provider m_list_provider;
    std::string m_choices;
    bool m_is_file_name = false;
    std::string m_file_extension;
};

}  // namespace kv
