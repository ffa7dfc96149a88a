#pragma once
// The automatic audio adder ("Float Adder"): sums the sources wired into its
// multi-input "In" sample by sample. Static sources are folded into one
// constant, so they cost nothing per sample; with every source static the
// adder writes the sum for one sub-block and then sleeps until a source
// changes. The engine makes it (never the document) when a single input gets
// a second wire, and to mix voices into a shared input. The voice combiner
// and the voice monitor derive from it.
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "engine/core/input_array.h"
#include "engine/core/samp_block.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_adder : public ug_base {
public:
    enum { PN_OUT, PN_IN };

    static ug_base* CreateInstance() { return new (std::nothrow) ug_adder(); }
    ug_adder();
    // Detaches the plugs while the input array still exists.
    ~ug_adder() override;

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Replaces the base's: "Out" writes the adder's own block (made here, at
    // the engine's sub-block size: the master must be set), "In" reads the
    // input array. Runs once per unit.
    void SetupPlugs() override;
    void Open() override;
    // Records the source's state (and a static source's value at the
    // adder's clock), refolds the constant and the streaming list, chooses
    // the routine and sends ST_ONE_OFF (all static) or ST_RUN.
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;

    // Every sample := the constant; sleeps once the countdown has run out.
    void ProcessAddStatic(int buffer_offset, int sample_frames);
    // The sum of the streaming sources.
    void ProcessAdd(int buffer_offset, int sample_frames);
    // The constant plus the sum of the streaming sources.
    void ProcessAddWithOffset(int buffer_offset, int sample_frames);

    InputArray_Float m_inputs;

protected:
    // Adds the streaming sources after the first, last to second.
    void AddFurtherSources(float* out, int sample_frames, int buffer_offset);

    float m_constant = 0.0f;  // sum of the static sources' values
    // Sample arrays of the streaming sources; rebuilt on state changes,
    // its capacity only grows.
    std::vector<const float*> m_streaming;
    float* m_output_samples = nullptr;
    int32_t m_last_streaming_index = -1;
    std::unique_ptr<USampBlock> m_output;
};

}  // namespace kv
