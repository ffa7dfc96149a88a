#pragma once
// The engine unit of the "List Entry" module: holds the chosen item value on
// its "Choice" output (a list value that feeds inputs taking a list). Values
// come from the document (panel edits and program changes: the stored item
// value of a program), from MIDI controllers its container routes and from
// host automation (a 0..1 position over the list's value range). The unit
// produces no audio: each change goes out as a one-off state change.
//
// Audio thread, except Create/ListInterface and SetRange (set-up thread,
// before the engine runs) and GetValueText (GUI thread, from the refresh).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/voices/ug_control.h"

namespace kv {

class ug_combobox : public ug_control {
public:
    // After the six pins of every control (ug_control).
    enum {
        PN_CHOICE = PN_CONTROL_COUNT,
        PN_APPEARANCE,
        PN_SHOW_TITLE_ON_PANEL,
    };

    // The module-type table's unit creator; null when allocation fails.
    static ug_base* CreateInstance();

    // Never put to sleep with its voice (UGF_NEVER_SLEEP).
    ug_combobox();

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // ug_control::Open; the unit then waits for events in
    // ProcessSleepWhenIdle.
    void Open() override;
    // The document's stored item value of the program (-1: the current
    // one); "Choice" sends it as a one-off change even when it did not
    // change, so inputs re-read it after a program change. The ramp flag
    // means nothing here.
    void RecallPatchValue(int32_t program, int32_t ramp) override;
    // A routed MIDI controller or the host: the value
    // floor((max - min) x + min + 0.5), x held to 0..1 (NaN changes
    // nothing). True, with a one-off change and a panel refresh, when the
    // value changed.
    bool SetNormalisedValue(float normalised) override;
    // "%d" of the chosen value. Any thread.
    std::string GetValueText() override;
    // (chosen - min) / (max - min); 0 when the list has one value.
    float GetNormalisedValue() override;

    // Set-up thread (the document's unit creation): the list's smallest
    // and largest item values.
    void SetRange(int16_t minimum, int16_t maximum) {
        m_minimum = minimum;
        m_maximum = maximum;
    }
    int16_t GetChoice() const { return std::atomic_ref<int16_t>(const_cast<int16_t&>(m_choice)).load(std::memory_order_relaxed); }

private:
    void SetChoice(int16_t value);

    int16_t m_minimum = 0;
    int16_t m_maximum = 0;
    // The variable of "Choice": written on the audio thread, read by the
    // GUI thread's refresh (relaxed, through atomic_ref as the engine reads
    // every plug variable).
    int16_t m_choice = 0;
};

}  // namespace kv
