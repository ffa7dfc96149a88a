#pragma once
// The parameters of a VST 2 plug-in hosted inside the patch, as parameters
// of its "VST Plugin" module: one per plug-in parameter (parameter_vst), and
// the plug-in's current program and program name (parameter_vst_xtra). Each
// carries its own MIDI controller and NRPN assignment, which the module's
// unit follows with "MIDI Automation".
//
// GUI thread, except SendController14 (audio thread).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/iterator.h"
#include "parameters/generic_parameter.h"

namespace kv {

class Ctl_VST_Plugin;

class parameter_vst : public generic_parameter {
public:
    parameter_vst(Ctl_VST_Plugin* module, int index) : m_module(module), m_index(index) {}

    int GetIndex() const { return m_index; }

    bool IsAutomatable() override;
    int GetMidiController() override { return m_controller; }
    int GetMidiNrpn() override { return m_nrpn; }
    // Stores, then the module's unit rebuilds its controller map.
    void SetMidiController(int controller) override;
    void SetMidiNrpn(int nrpn) override { m_nrpn = nrpn; }
    float GetNormalised() override;
    // The plug-in's value, then NotifyValueChanged.
    void SetNormalised(float normalised) override;
    std::string GetValueText() override;
    // The plug-in's value from the text; no notification.
    void SetValueText(const std::string& text) override;
    std::string GetDisplayText() override;
    std::string GetUnitLabel() override;
    std::string GetName() override;
    void SetName(const std::string&) override {}
    std::string GetHint() override { return GetName(); }
    int GetDatatype() override;
    std::string GetEnumList() override { return {}; }
    std::string GetFileExtension() override { return {}; }
    bool IsFileName() override { return false; }
    bool HasPatchValues() override { return true; }
    bool CanRename() override { return false; }
    bool IsEditable() override { return true; }
    // The plug-in keeps its values per program itself: the genetic
    // programmer breeds none of them.
    std::unique_ptr<gp_array> CreatePatchArray(int) override { return nullptr; }
    void RandomiseValues(gp_array&) override {}

    // Audio thread: the 14-bit controller value (high 7 bits, low 7 bits).
    void SetController14Msb(int value);
    void SetController14Lsb(int value);
    uint16_t GetController14() const { return m_value14; }
    // Audio thread: the plug-in gets the 14-bit value over 16256, and the
    // parameter is marked changed by the engine (its observers hear of it
    // from the module's refresh on the GUI thread).
    void SendController14();
    // Marks the parameter changed outside the GUI thread.
    void MarkChangedByEngine() { m_changed_by_engine.store(true, std::memory_order_release); }
    // GUI thread: true once after a mark.
    bool TakeChangedByEngine() { return m_changed_by_engine.exchange(false, std::memory_order_acq_rel); }

protected:
    Ctl_VST_Plugin* m_module;
    int m_index;
    uint16_t m_value14 = 0;
    std::atomic<bool> m_changed_by_engine{false};
    int m_controller = -1;
    int m_nrpn = 0;
};

// "Program" (kind 0) and "Program Name" (kind 1). Neither reaches the
// plug-in's own parameters: not automatable, no controller, and the
// normalised value, display text and label do nothing.
class parameter_vst_xtra : public parameter_vst {
public:
    enum { kProgram = 0, kProgramName = 1 };
    parameter_vst_xtra(Ctl_VST_Plugin* module, int kind) : parameter_vst(module, kind) {}

    bool IsAutomatable() override { return false; }
    int GetMidiController() override { return -1; }
    int GetMidiNrpn() override { return -1; }
    void SetMidiController(int) override {}
    void SetMidiNrpn(int) override {}
    float GetNormalised() override { return 0.0f; }
    void SetNormalised(float) override {}
    std::string GetName() override;
    int GetDatatype() override;
    std::string GetValueText() override;
    void SetValueText(const std::string& text) override;
    std::string GetDisplayText() override { return GetValueText(); }
    std::string GetUnitLabel() override { return {}; }
    std::string GetEnumList() override;
    int GetMaximum() override;
    bool HasPatchValues() override { return false; }
    std::unique_ptr<gp_array> CreatePatchArray(int) override { return nullptr; }
    void RandomiseValues(gp_array&) override {}
};

// Walks the module's parameter table, skipping its empty entries.
class it_parameter_vst : public GenericIterator<generic_parameter> {
public:
    explicit it_parameter_vst(const std::vector<parameter_vst*>& table) : m_table(table) {}
    void First() override {
        m_index = 0;
        Skip();
    }
    void Next() override {
        ++m_index;
        Skip();
    }
    bool IsDone() override { return m_index >= m_table.size(); }
    generic_parameter* CurrentItem() override { return IsDone() ? nullptr : m_table[m_index]; }

private:
    void Skip() {
        while (m_index < m_table.size() && !m_table[m_index]) ++m_index;
    }
    const std::vector<parameter_vst*>& m_table;
    size_t m_index = 0;
};

}  // namespace kv
