#pragma once
// "KeyBoard": the engine side of the panel's on-screen keyboard. The panel
// posts each key press (UI code 3) and release (code 4) with the key
// number; the unit queues the notes and writes them to "MIDI Out" at its
// clock, in the order they came.
#include <array>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/midi_buffer.h"
#include "engine/core/ug_base.h"

namespace kv {

class ug_midi_keyboard : public ug_base {
public:
    enum { PN_CHANNEL, PN_MIDI_OUT };
    enum { UI_KEY_DOWN = 3, UI_KEY_UP = 4 };
    // Panel requests waiting for the next flush; a press beyond them is
    // dropped (a hand cannot outrun one block by this much).
    static constexpr int kPendingCapacity = 256;

    ug_midi_keyboard();
    static ug_base* CreateInstance() { return new (std::nothrow) ug_midi_keyboard(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Audio thread: codes 3 and 4 queue a note-on (velocity 90) or note-off
    // (velocity 64) of key value on the unit's channel; others go to the base.
    void OnUiNotify(int32_t code, int32_t value) override;

private:
    void Flush(int offset, int count);

    // A fixed ring, so a key press never allocates on the audio thread.
    std::array<int32_t, kPendingCapacity> m_pending{};
    int32_t m_pending_head = 0;
    int32_t m_pending_count = 0;
    UMidiBuffer m_midi_out;
    int16_t m_channel = 0;
};

}  // namespace kv
