/*
 * Provides a parameter and an observer that meet through the notifier. A setter on the parameter
 * stores first and notifies afterwards, so whoever reads back during the call finds the new value.
 * The observer can be registered on the parameter or on something that relays its changes, and it
 * must be removed or outlive whatever it is registered on.
 */
#pragma once
// A parameter for the tests of widgets' value sides: it keeps its value,
// name, controller and NRPN, announces each change the way document
// parameters do, and records what was stored.
#include <string>
#include <utility>
#include <vector>

#include "base/notifier.h"
#include "parameters/generic_parameter.h"

namespace kv::test {

class StoringParameter : public generic_parameter {
public:
    StoringParameter(int type, std::string list, std::string value)
        : m_type(type), m_list(std::move(list)), m_value(std::move(value)) {}

    std::string GetUnitLabel() override { return {}; }
    bool HasPatchValues() override { return false; }
    bool CanRename() override { return m_can_rename; }
    bool IsEditable() override { return true; }
    std::string GetValueText() override { return m_value; }
    // Text equal to the current value is stored, recorded and announced like any other, so a test
    // sees redundant writes too.
    void SetValueText(const std::string& text) override {
        m_value = text;
        m_stored.push_back(text);
        NotifyValueChanged();
    }
    std::string GetName() override { return m_name; }
    void SetName(const std::string& name) override {
        m_name = name;
        Notify(NC_NAME_CHANGED, 0);
    }
    int GetDatatype() override { return m_type; }
    std::string GetEnumList() override { return m_list; }
    std::string GetHint() override { return m_hint; }
    std::string GetFileExtension() override { return {}; }
    bool IsFileName() override { return false; }
    int GetMidiController() override { return m_controller; }
    int GetMidiNrpn() override { return m_nrpn; }
    void SetMidiController(int controller) override {
        m_controller = controller;
        Notify(NC_MIDI_CC_CHANGED, 0);
    }
    void SetMidiNrpn(int nrpn) override {
        m_nrpn = nrpn;
        Notify(NC_NRPN_CHANGED, 0);
    }

    int m_type;
    std::string m_list;
    std::string m_value;
    std::string m_name = "Cutoff";
    std::string m_hint = "the cutoff";
    bool m_can_rename = true;
    // -1 means that no controller is assigned; a controller row shows it as "<None>".
    int m_controller = -1;
    int m_nrpn = -1;
    // One entry for each write, oldest first, where m_value holds just the last.
    std::vector<std::string> m_stored;
};

// Counts the notifications of one code.
class CodeCounter : public Notifiable {
public:
    explicit CodeCounter(int code) : m_code(code) {}
    void OnNotify(Notifier*, int code, intptr_t data) override {
        // The data is kept instead of a bare tally: the size gives the count, and the entries show
        // what was sent.
        if (code == m_code) m_data.push_back(data);
    }
    int m_code;
    std::vector<intptr_t> m_data;
};

}  // namespace kv::test
