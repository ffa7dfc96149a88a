#pragma once
// What the two MIDI-learn modules have in common: the "ID" and "Instance"
// pins that name their shared controller map, the folder the host resolves
// for the map file, and opening the map.
//
// Threads: the host calls every entry from its processing. Opening a map
// (a shared-memory attach and, for a new map, a read of its 1152-byte file)
// and saving it happen inside those calls, when "ID" or "Instance" changes,
// at the remapper's first process call and at destruction; nothing else in
// the modules makes a system call.
#include <cstdint>
#include <string>

#include "plugins/midi_learn/controller_map.h"
#include "plugins/sdk2/kv_module_base2.h"

namespace midi_learn {

class MidiLearnHub : public kv_sdk2::KVModule_base2 {
public:
    MidiLearnHub(kv_sdk2::host_callback2 callback, void* host_ptr, int id_pin, int instance_pin);

protected:
    // The "ID" pin's path from the host, cut to the map folder. A path the
    // host cannot give whole (one that fills the buffer) or one whose folder
    // climbs with ".." leaves no usable folder: no map then. No path at all
    // leaves the map without a file.
    void ResolveFolder();
    // Lets go of any open map (saving it first when `save_first`) and opens
    // the one named by "ID" and "Instance". False when no map is open after.
    bool OpenSharedMap(bool save_first);
    // For the "ID" or "Instance" pin, once an ID text is set: resolve the
    // folder and open the map. True when the pin was one of them.
    bool OnMapPinChange(kv_sdk2::KVPin2* pin, bool save_first);
    void CloseMap(bool save_first);
    // Describes the "ID" or "Instance" pin (both modules list them); false
    // for any other index.
    bool DescribeMapPin(int index, kv_sdk::pin_description* description);

    ControllerMap m_map;
    char* m_id_text = nullptr;  // the "ID" pin's variable; the host writes it
    int16_t m_instance = 0;     // the "Instance" pin's variable

private:
    enum class Folder { None, Known, Unusable };

    const int m_id_pin;
    const int m_instance_pin;
    Folder m_folder_state = Folder::None;
    std::string m_folder;
};

}  // namespace midi_learn
