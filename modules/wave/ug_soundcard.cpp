/*
 * Lists one audio pin per channel, named "1" to "12" and bound to its own buffer pointer; the
 * output unit's inputs also carry IOF_NO_POLY.
 */
#include "modules/wave/ug_soundcard.h"

#include <string>

namespace kv {

void ug_soundcard_in::ListInterface(std::vector<InterfaceObject>& pins) {
    for (int i = 0; i < kChannels; ++i)
        pins.emplace_back(nullptr, std::to_string(i + 1), DR_OUT, DT_AUDIO, "", "", 0, "", &m_out[i]);
}

void ug_soundcard_out::ListInterface(std::vector<InterfaceObject>& pins) {
    for (int i = 0; i < kChannels; ++i)
        pins.emplace_back(nullptr, std::to_string(i + 1), DR_IN, DT_AUDIO, "", "", IOF_NO_POLY, "", &m_in[i]);
}

}  // namespace kv
