#pragma once
// The running unit of a type served by a classic module file: one unit per
// document module and voice, each bound to its own module instance (made by
// the library's `main`, see Module_Info_Plugin::BindInstance). It lists the
// module's pins, hands the module its sample rate, block size and events,
// calls the module's process entry once per span, and answers the module's
// requests (OnHostCallback). Audio is never copied: each audio pin's module
// variable holds the address of the engine's own sample buffer.
//
// Threads: set-up, open, close and deletion on the GUI thread while the
// engine is stopped; processing, resume, wake, idle queries, the host
// requests they cause, and the binding of a voice clone added during play
// on the audio thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ug_base.h"
#include "engine/module_host/classic_module_abi.h"

namespace kv {

class Module_Info_Plugin;

// One text pin of one unit: the copy of the pin's text that the module's
// text variable points at. Its buffer is made with the conversion (set-up
// thread) and reused for every later text, so handing a text to the module
// never allocates on the audio thread.
struct StringConversion {
    static constexpr size_t kMaxChars = 999;

    explicit StringConversion(int32_t pin_index);

    int32_t m_pin_index;
    std::string m_text;                // the pin's current text as handed over
    std::unique_ptr<char[]> m_buffer;  // kMaxChars + 1 characters, always terminated
    // The source's text as it was when the pin's latest state-change frame
    // was made; the frame carries its address. kMaxChars + 1 characters,
    // always terminated. Apart from m_buffer, so the module's text variable
    // changes only when the module handles the frame at its time.
    std::unique_ptr<char[]> m_frame_text;
    char** m_module_variable = nullptr;  // the module's text variable
};

class ug_plugin : public ug_base {
public:
    // Pins a unit without a module lists (the built-in type "Plugin").
    static constexpr int kPlaceholderPins = 20;

    // A new unit without a module instance: no record, no type, no pins.
    static ug_base* CreateInstance();
    ug_plugin();
    // Deletes the text conversions and takes a bound unit off the list of
    // bound units. Sends nothing to the module.
    ~ug_plugin() override;

    ug_base* Create() override { return CreateInstance(); }
    // A clone for another voice with its own module instance (bound through
    // the type); null when the binding fails. Audio thread during play.
    ug_base* Clone() override;
    // The base resume, then MOD_RESUME: the module hears of every event
    // queued while it is awake before the event's frame.
    void Resume() override;
    void Wake() override;
    // One span: queues the MIDI inputs' entries (tag = position in the MIDI
    // input list), forwards every queued event due before the span's end as
    // a frame, then makes one process call for the whole span. A state
    // change of a text pin carries the address of the source's text (a copy
    // the unit owns, valid until the pin's next state change or the close).
    void ProcessBlock(int sample_frames) override;
    // The module's pins (at most kMaxModulePins); a unit without a module
    // lists the placeholder pins.
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // The base open, then MOD_SET_SAMPLE_RATE, MOD_SET_BLOCK_SIZE, MOD_OPEN.
    void Open() override;
    // Clears the module's text variables and frees the texts, sends
    // MOD_CLOSE (the module deletes itself), then the base close. Nothing
    // reaches the module afterwards.
    void Close() override;
    // Audio plugs as the base makes them; every other plug makes its own
    // storage, and the MIDI inputs' readers are collected, highest pin first.
    void SetupPlugs() override;
    // True only when the module answers MOD_QUERY_IDLE with exactly 1.
    bool NoEventsPending() override;

    // The engine's answer to a module request (host_opcode). Unknown
    // opcodes, and every request to a closed unit, answer 0. Indices and
    // addresses from the module are checked before use. Virtual so that a
    // test can watch requests made while a module binds.
    virtual intptr_t OnHostCallback(int32_t opcode, int32_t index, intptr_t value, void* pointer,
                                    float opt);

    // Clears the description and asks the module for pin index; false
    // without a module or when the module has no such pin.
    bool QueryPinProperties(int index, pin_description* description);

    // A module instance is bound and not closed: the only state in which
    // anything is sent to it.
    bool HasModule() const { return m_module_record != nullptr && !m_module_closed; }
    size_t TextConversionCount() const { return m_text_conversions.size(); }
    const std::vector<midi_input*>& MidiInputs() const { return m_midi_inputs; }

    // The record `main` returned for this unit's instance; null until bound
    // and for a unit without a module. Kept after MOD_CLOSE until deletion,
    // so a closed unit is never taken for one being bound.
    module_record* m_module_record = nullptr;
    // The type that bound this unit; null until bound.
    Module_Info_Plugin* m_module_type = nullptr;
    bool m_module_closed = false;

    // The module's dispatcher answer; 0 without a module.
    int32_t SendToModule(int32_t opcode, int32_t index = 0, int32_t value = 0, void* pointer = nullptr,
                         float opt = 0.0f);

private:
    UPlug* PlugAt(int32_t index) const;
    StringConversion* FindConversion(int32_t pin_index) const;
    intptr_t UpdatePinText(int32_t index);
    // The text source of a text input (the source of its first connection
    // that targets it); null when it has none.
    static const UPlug* TextSourceOf(const UPlug* input);
    // Copies the source's text, cut to StringConversion::kMaxChars and
    // terminated, into buffer (and into text when given), under the lock
    // the GUI thread sets texts with.
    void CopySourceText(const UPlug* source, char* buffer, std::string* text);
    // The frame value of a text pin's state change: the address of the
    // conversion's frame copy of the source's text; 0 without either.
    intptr_t FrameText(int32_t pin_index, const UPlug* source);
    intptr_t SendMidi(int32_t index, int32_t message, uint32_t time);
    static module_record* RecordOf(ug_base* unit);

    std::vector<std::unique_ptr<StringConversion>> m_text_conversions;
    std::vector<midi_input*> m_midi_inputs;  // not owned: the plugs own them
};

// The process-wide list of units bound to a module instance, in binding
// order (Plugin_Wrapper_List2), and the routing of module requests to the
// unit that answers them.
class Plugin_Wrapper_List2 {
public:
    static void AddUnit(ug_plugin* unit);
    // Takes this very unit off the list (wherever it stands).
    static void RemoveUnit(ug_plugin* unit);
    static bool Contains(const ug_plugin* unit);
    static size_t Count();

    // The unit that answers a request: the record's host pointer when it is
    // set; otherwise the unit whose `main` is running on this thread (the
    // innermost one when bindings nest); otherwise none, and the answer is 0.
    static intptr_t RouteHostCall(module_record* record, int32_t opcode, int32_t index, intptr_t value,
                                  void* pointer, float opt);

    // While it lives, requests without a bound record made on this thread go
    // to the unit: BindInstance holds one around the call of `main`.
    class BindingScope {
    public:
        explicit BindingScope(ug_plugin* unit);
        ~BindingScope();
        BindingScope(const BindingScope&) = delete;
        BindingScope& operator=(const BindingScope&) = delete;

    private:
        ug_plugin* m_previous;
    };
};

// The host callback handed to every module's `main`. No exception leaves
// it: a failure answers 0.
intptr_t Plugin_HostCallback(module_record* record, int32_t opcode, int32_t index, intptr_t value,
                             void* pointer, float opt);

}  // namespace kv
