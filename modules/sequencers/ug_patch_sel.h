#pragma once
// The engine side of "Patch Select": keeps the container's current program
// in step between the document, the engine and MIDI. A program change from
// the document (UI code 5, after the document wrote the number) goes out on
// "MIDI Out" and every unit of the container recalls that program; a
// program change arriving on "MIDI In" on the unit's channel does the same
// and asks the document to follow (its refresh switches the container).
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "modules/midi/ug_midi_device.h"

namespace kv {

class ug_patch_sel : public ug_midi_device {
public:
    enum { PN_MIDI_OUT = 2 };
    enum { UI_PROGRAM_WRITTEN = 5 };

    ug_patch_sel();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_patch_sel(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Sleeps once nothing waits on "MIDI In".
    void ProcessBlock(int sample_frames) override;
    // Program changes only: a new number is taken, sent and recalled, and
    // the document is asked to follow.
    void OnMidiData(uint32_t time, int32_t word) override;
    // Code 5: the document wrote a new program number: send it.
    void OnUiNotify(int32_t code, int32_t value) override;
    // Only while open: the program change on "MIDI Out" (channel "All"
    // sends on channel 1) and UET_PROG_CHANGE to every unit of the
    // container in every open voice.
    void SendProgramChange();

    // Written by the document (GUI thread) before it posts code 5, and by
    // incoming MIDI on the audio thread; read by the document's refresh.
    uint16_t GetProgram() const { return m_program.load(std::memory_order_acquire); }
    void SetProgram(uint16_t program) { m_program.store(program, std::memory_order_release); }

private:
    std::atomic<uint16_t> m_program{0};
    UMidiBuffer m_out;
};

}  // namespace kv
