#pragma once
// The owner-drawn window as the MIDI panel's controls see it: the recording
// window with the skin's green "tty" font.
#include "platform/canvas/colour.h"
#include "tests/modules/support/recording_window.h"

namespace kv::test {

class PanelWindowFake : public RecordingWindow {
public:
    explicit PanelWindowFake(platform::Size size)
        : RecordingWindow(size, {"DejaVu Sans Mono", 11, platform::Rgb(0, 255, 0)}) {}
};

}  // namespace kv::test
