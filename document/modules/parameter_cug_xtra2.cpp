/*
 * Turns a property's value into text and back through callbacks that the object supplies. The
 * factories each build one kind of property and fill just the callbacks that kind uses; reading
 * and writing then switch on the kind. An unset callback reads as empty text and ignores a write.
 * No value is cached here, so each read asks the object again.
 */
#include "document/modules/parameter_cug_xtra2.h"

#include <utility>

#include "base/conversions.h"
#include "base/leading_number.h"
#include "engine/core/interface_object.h"

namespace kv {

parameter_cug_xtra2::parameter_cug_xtra2(CDocOb* owner, std::string name, Kind kind)
    : m_owner(owner), m_name(std::move(name)), m_kind(kind) {}

std::unique_ptr<parameter_cug_xtra2> parameter_cug_xtra2::ConstructFloat(CDocOb* owner,
                                                                         std::string name,
                                                                         float_setter setter,
                                                                         float_getter getter) {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<parameter_cug_xtra2> p(new parameter_cug_xtra2(owner, std::move(name), Kind::Float));
    p->m_set_float = std::move(setter);
    p->m_get_float = std::move(getter);
    return p;
}

std::unique_ptr<parameter_cug_xtra2> parameter_cug_xtra2::ConstructInt(CDocOb* owner,
                                                                       std::string name,
                                                                       int_setter setter,
                                                                       int_getter getter,
                                                                       std::string choices) {
    std::unique_ptr<parameter_cug_xtra2> p(new parameter_cug_xtra2(owner, std::move(name), Kind::Int));
    p->m_set_int = std::move(setter);
    p->m_get_int = std::move(getter);
    // The kind stays Int even with choices, so the value text is the number, such as "2", and not
    // the choice's name.
    p->m_choices = std::move(choices);
    return p;
}

std::unique_ptr<parameter_cug_xtra2> parameter_cug_xtra2::ConstructIntList(CDocOb* owner,
                                                                           std::string name,
                                                                           int_setter setter,
                                                                           int_getter getter,
                                                                           list_provider choices) {
    std::unique_ptr<parameter_cug_xtra2> p(new parameter_cug_xtra2(owner, std::move(name), Kind::IntList));
    p->m_set_int = std::move(setter);
    p->m_get_int = std::move(getter);
    p->m_list_provider = std::move(choices);
    return p;
}

std::unique_ptr<parameter_cug_xtra2> parameter_cug_xtra2::ConstructText(
    CDocOb* owner, std::string name, text_setter setter, text_getter getter, bool is_file_name,
    std::string file_extension) {
    std::unique_ptr<parameter_cug_xtra2> p(new parameter_cug_xtra2(owner, std::move(name), Kind::Text));
    p->m_set_text = std::move(setter);
    p->m_get_text = std::move(getter);
    p->m_is_file_name = is_file_name;
    // Kept even when is_file_name is false; GetFileExtension returns it either way.
    p->m_file_extension = std::move(file_extension);
    return p;
}

std::string parameter_cug_xtra2::GetValueText() {
    switch (m_kind) {
        // Calling an empty std::function would throw, so an unset getter is tested for first.
        case Kind::Float: return m_get_float ? DoubleToString(m_get_float()) : std::string();
        case Kind::Int:
        case Kind::IntList: return m_get_int ? IntToString(m_get_int()) : std::string();
        case Kind::Text: return m_get_text ? m_get_text() : std::string();
    }
    return {};
}

void parameter_cug_xtra2::SetValueText(const std::string& text) {
    switch (m_kind) {
        case Kind::Float:
            // Held to the float range: a larger number has no float value.
            if (m_set_float) m_set_float(ClampToFloat(StringToDouble(text)));
            break;
        case Kind::Int:
        case Kind::IntList:
            // The number is not checked against the choice list; the setter gets whatever the text
            // parses to.
            if (m_set_int) m_set_int(StringToLong(text, 10));
            break;
        case Kind::Text:
            if (m_set_text) m_set_text(text);
            break;
    }
    // Sent for every kind, even when no setter is bound or the value is the same as before.
    NotifyValueChanged();
}

int parameter_cug_xtra2::GetDatatype() {
    // The provider's presence is enough: one that returns an empty list still makes the property
    // DT_ENUM.
    if (m_list_provider || !m_choices.empty()) return DT_ENUM;
    return DT_TEXT;
}

std::string parameter_cug_xtra2::GetEnumList() {
    // The provider wins over the stored list and is called anew each time.
    return m_list_provider ? m_list_provider() : m_choices;
}

}  // namespace kv
