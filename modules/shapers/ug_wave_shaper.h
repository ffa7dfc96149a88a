#pragma once
// The unit of "WaveShaper" and "WaveShaper2": every input sample is mapped
// through the transfer curve of its document module (Ctl_WaveShape or
// Ctl_WaveShape2), read from a 514-entry table that all voices of the
// module share. Entry i is the output for the input i / 512 - 0.5 (1.0 =
// 10 V): -5 V reads entry 0, +5 V entry 512, and inputs beyond take the end
// values. Between entries the curve is interpolated linearly.
//
// The document fills the table: each program change (unless "Ignore
// Program Change" is set) and each UI event 1 or 2 copies the curve that the
// document published for the program; an unchanged curve is not copied.
//
// Sleep: with a static input the output is written for one countdown and
// the unit sleeps; a state change of the input or a new curve wakes it.
//
// Audio thread, except FetchCurve (set-up thread, right after creation).
#include <cstdint>
#include <new>
#include <vector>

#include "engine/voices/ug_control.h"

namespace kv {

class Ctl_WaveShape;
class ULookup;

class ug_wave_shaper : public ug_control {
public:
    enum { PN_SIGNAL_IN, PN_SIGNAL_OUT, PN_IGNORE_PROGRAM_CHANGE };
    static constexpr int kTableSize = 514;

    static ug_base* CreateInstance() { return new (std::nothrow) ug_wave_shaper(); }
    ug_wave_shaper();
    ug_base* Create() override { return CreateInstance(); }

    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // A voice clone runs just before the units of its primary's order and
    // reads its primary's table. The control's registration with the
    // container is not done: the unit answers to no MIDI controller.
    void Open() override;
    void InputStateChanged(uint32_t time, plug_connection* connection, state_type state) override;
    // Copies the program's curve from the document (-1: the current one),
    // then picks the routine; a changed curve reaches the receivers.
    void RecallPatchValue(int32_t program, int32_t report) override;

    // Set-up thread: the shared table of this document module, named
    // "ug_wave_shaper Curve " and the module's full address in lower-case
    // hexadecimal, sized to 514 zeros when new.
    void FetchCurve();
    const float* CurveEntries() const { return m_curve; }
    ULookup* CurveTable() const { return m_table; }

    // The shaping of one sample through a curve of 513 entries. An input
    // that is not a number reads the curve at 0 V.
    static float Shape(const float* curve, float x);

    void ProcessStreaming(int buffer_offset, int sample_frames);
    void ProcessStatic(int buffer_offset, int sample_frames);

private:
    void SelectRoutine();
    void ShapeSpan(int buffer_offset, int sample_frames);
    Ctl_WaveShape* Document() const;

    ULookup* m_table = nullptr;
    float* m_curve = nullptr;
    const float* m_in = nullptr;
    float* m_out = nullptr;
};

}  // namespace kv
