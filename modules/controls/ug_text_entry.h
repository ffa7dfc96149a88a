#pragma once
// The engine unit of the "Text Entry" module: holds the control's text on
// its "Text Out" output and passes every new text to the inputs it feeds
// (file names and the like). It takes no values from MIDI controllers or
// the host: the base answers of ug_control (false, "") stay.
//
// The text of a program is read from the document's published copies
// (Ctl_Text, PublishedTexts) into the output's own string, whose room the
// GUI thread makes beforehand (ReserveText), so a recall allocates nothing.
//
// Audio thread, except where noted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/voices/ug_control.h"

namespace kv {

class ug_text_entry : public ug_control {
public:
    // After the six pins of every control (ug_control).
    enum {
        PN_TEXT_OUT = PN_CONTROL_COUNT,
        PN_SHOW_TITLE_ON_PANEL,
    };
    // The room the output's text has from the start, in bytes.
    static constexpr std::size_t kInitialRoom = 4096;

    // The module-type table's unit creator; null when allocation fails.
    static ug_base* CreateInstance();

    ug_text_entry();

    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;
    // Room for the document's longest text (set-up thread), then
    // ug_control::Open.
    void Open() override;
    // The program's text (-1: the current one) becomes the output's, sent
    // as a one-off change to every input it feeds. The ramp flag means
    // nothing here.
    void RecallPatchValue(int32_t program, int32_t ramp) override;

    // GUI or set-up thread: makes room for a text of `length` bytes, under
    // the lock every text value crosses with.
    void ReserveText(std::size_t length);
    // The output's text; set-up thread or tests (no lock).
    const std::string& GetText() const { return m_text; }

private:
    template <class Fn>
    void WithValueLock(Fn&& fn);

    std::string m_text;  // the variable of "Text Out"
};

}  // namespace kv
