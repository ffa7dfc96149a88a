#pragma once
// The engine unit of the control-plugs document module: it measures each of
// its audio inputs as a running average for the panel to show, and passes
// its text inputs on to the panel. Its plugs are the document module's own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/core/interface_object.h"
#include "engine/core/ug_base.h"

namespace kv {

// What the unit asks of its document module (the control-plugs module
// implements it). Called on the audio thread.
class ControlPlugsTarget {
public:
    // A text input changed: the text for the panel entry of that plug.
    virtual void SetEntryText(int plug_index, const std::string& text) = 0;

protected:
    ~ControlPlugsTarget() = default;
};

class ug_control_plugs : public ug_base {
public:
    // One audio input's measurement. The audio thread writes it; the
    // document module reads the shown value and the flag on the GUI thread,
    // so those two are atomic words.
    struct measurement {
        const float* m_samples = nullptr;  // the input's samples; null unconnected
        float m_average = 0.0f;            // running average, audio thread only
        std::atomic<float> m_shown{0.0f};  // value last handed to the panel
        std::atomic<bool> m_changed{false};
        int32_t m_plug_index = 0;
    };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_control_plugs(); }
    ug_base* Create() override { return CreateInstance(); }

    // One pin, "hide this!", made by the document module like all the
    // others (they are all document-made).
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Every plug makes its own value storage: there are no module variables.
    void SetupPlugs() override;
    // Measures every audio input from plug 1 on; the first check follows a
    // tenth of a second later.
    void Open() override;
    // An audio input is only measured; a text input goes to the panel;
    // every other input change asks for a panel refresh.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // Averages each input over roughly the last 1000 samples.
    void ProcessAverage(int buffer_offset, int sample_frames);
    // Deferred call, every CheckPeriod samples: hands averages that moved
    // to the panel.
    void Check();
    // Sample rate / checks per second, and at least one sample: a check
    // queued at its own clock would run again at once, for ever.
    uint32_t CheckPeriod() const;

    // GUI thread: when the measurement of the plug changed since the last
    // call, its value and true (the flag is cleared).
    bool TakeChangedValue(int plug_index, float& value);

    void SetTarget(ControlPlugsTarget* target) { m_target = target; }
    int MeasurementCount() const { return m_measurement_count; }
    const measurement& GetMeasurement(int i) const { return m_measurements[static_cast<size_t>(i)]; }

    int32_t m_checks_per_second = 10;

private:
    std::unique_ptr<measurement[]> m_measurements;
    int m_measurement_count = 0;
    ControlPlugsTarget* m_target = nullptr;
};

}  // namespace kv
