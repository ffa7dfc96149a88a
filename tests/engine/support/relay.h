#pragma once
// The audio relay that the engine and application tests share: it copies
// its input to its output sample by sample and passes its input's state on,
// so whatever reaches it, streaming or static, leaves it unchanged.
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/interface_object.h"
#include "engine/core/uplug.h"
#include "tests/engine/support/test_root.h"

namespace kv::test {

class Relay : public TestUnit {
public:
    enum { PN_IN, PN_OUT };
    // The flags of the input: 0 lets polyphony pass (a path element inside
    // voices), IOF_NO_POLY makes it a shared end.
    explicit Relay(int32_t input_flags = 0) : m_input_flags(input_flags) {}
    // A module type's unit creator: the shared-end relay.
    static ug_base* CreateShared() { return new (std::nothrow) Relay(IOF_NO_POLY); }
    ug_base* Create() override { return new (std::nothrow) Relay(m_input_flags); }

    void ListInterface(std::vector<InterfaceObject>& pins) override {
        pins.emplace_back(nullptr, "In", DR_IN, DT_AUDIO, "0", "", m_input_flags, "");
        pins.emplace_back(nullptr, "Out", DR_OUT, DT_AUDIO, "0", "", 0, "");
    }
    void Open() override {
        SET_PROCESS(&Relay::ProcessCopy);
        ug_base::Open();
    }
    void InputStateChanged(uint32_t time, plug_connection*, state_type state) override {
        GetPlug(PN_OUT)->TransmitState(time, state);
    }
    void ProcessCopy(int offset, int n) {
        const float* in = GetPlug(PN_IN)->GetSamplePtr();
        float* out = GetPlug(PN_OUT)->GetSamplePtr();
        for (int i = 0; i < n; ++i) out[offset + i] = in ? in[offset + i] : 0.0f;
    }

    int32_t m_input_flags;
};

}  // namespace kv::test
