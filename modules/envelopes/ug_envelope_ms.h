#pragma once
// The unit of "Multistage Env": an envelope whose segments come from the
// table its document module (Ctl_Env_Edit) compiled from the drawn shape.
// Each segment ramps at the record's fixed rate (level change per second)
// toward the record's level; the record of kind hold is the hold segment,
// the first of kind end the end segment (with no hold record, the end
// segment holds). Gate edges, the retrigger fade and the block loops are
// the segment engine's (ug_envelope_base).
//
// The table can change while a note sounds (UI event 7): the unit takes the
// newest one; a hold whose level changed ramps to the new level at the
// record's rate, and a segment beyond the new end becomes the end segment.
// Program changes are ignored: the running envelope keeps its table.
//
// Audio thread, apart from Open and Close (set-up thread).
#include <cstdint>
#include <new>
#include <vector>

#include "modules/envelopes/ug_envelope_base.h"

namespace kv {

class Ctl_Env_Edit;
struct ug_env_seg;
struct ug_env_seg_pointer;

class ug_envelope_ms : public ug_envelope_base {
public:
    enum { PN_GATE, PN_OVERALL_LEVEL, PN_SIGNAL_OUT, PN_IGNORE_PROGRAM_CHANGE };

    ug_envelope_ms();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_envelope_ms(); }
    ug_base* Create() override { return CreateInstance(); }

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // A voice clone runs just before the units of its primary's order. The
    // newest table is taken and the envelope rests past its end, at 0.
    void Open() override;
    // The held table is given back.
    void Close() override;
    // "Gate" edges, a streaming gate's start and end; after any input change
    // the segment begins again from the present level (a hold takes the new
    // "Overall Level" at once).
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    // Code 7: SegmentsChanged; other codes as every control.
    void OnUiNotify(int32_t code, int32_t value) override;
    void BeginSegment() override;

    // Takes the newest table and finds its hold and end segments.
    void ReadSegments();
    // A new table while running (see above).
    void SegmentsChanged();

    const ug_env_seg_pointer* HeldTable() const { return m_held; }

protected:
    void ReadSegmentSettings() override { ReadSegments(); }

private:
    Ctl_Env_Edit* Document() const;

    const ug_env_seg_pointer* m_held = nullptr;
    const ug_env_seg* m_segments = nullptr;
    int32_t m_record_count = 0;
};

}  // namespace kv
