#include "plugins/midi_learn/midi_learn_hub.h"

#include <cstring>

namespace midi_learn {

namespace {

std::string_view IdText(const char* text) {
    if (!text)
        return {};
    // Only the first characters name the map; the host's text may be longer.
    return std::string_view(text, strnlen(text, kMapNameIdChars + 1));
}

}  // namespace

MidiLearnHub::MidiLearnHub(kv_sdk2::host_callback2 callback, void* host_ptr, int id_pin, int instance_pin)
    : KVModule_base2(callback, host_ptr), m_id_pin(id_pin), m_instance_pin(instance_pin) {}

void MidiLearnHub::ResolveFolder() {
    char path[kResolveBufferSize];
    std::memset(path, 0, sizeof path);
    CallHost(kv_sdk2::HOST_RESOLVE_FILENAME, m_id_pin, static_cast<intptr_t>(sizeof path), path);
    const size_t length = strnlen(path, sizeof path);
    // The ID is matched whole against the path's end, so read it whole here.
    const std::string_view id =
        m_id_text ? std::string_view(m_id_text, strnlen(m_id_text, kResolveBufferSize)) : std::string_view();
    if (length == 0) {
        // A host that resolves no path: the map is shared but has no file.
        m_folder_state = Folder::None;
        m_folder.clear();
        return;
    }
    if (length + 1 >= sizeof path || !MapFolder(std::string_view(path, length), id, &m_folder)) {
        m_folder_state = Folder::Unusable;
        m_folder.clear();
        return;
    }
    m_folder_state = Folder::Known;
}

void MidiLearnHub::CloseMap(bool save_first) {
    if (!m_map.IsOpen())
        return;
    if (save_first)
        m_map.Save();
    m_map.Close();
}

bool MidiLearnHub::OpenSharedMap(bool save_first) {
    CloseMap(save_first);
    if (m_folder_state == Folder::Unusable)
        return false;
    // A number outside the pin's range would make a name that another ID
    // and instance can make too.
    if (m_instance < 0 || m_instance > kMaxInstance)
        return false;
    const std::string name = MapName(IdText(m_id_text), m_instance);
    return m_map.Open(name, m_folder_state == Folder::Known ? &m_folder : nullptr);
}

bool MidiLearnHub::OnMapPinChange(kv_sdk2::KVPin2* pin, bool save_first) {
    if (pin->Index() != m_id_pin && pin->Index() != m_instance_pin)
        return false;
    if (m_id_text) {
        // The map let go of keeps the folder it was opened with, so it is
        // saved where it came from.
        ResolveFolder();
        OpenSharedMap(save_first);
    }
    return true;
}

bool MidiLearnHub::DescribeMapPin(int index, kv_sdk::pin_description* description) {
    using namespace kv_sdk;
    if (index == m_id_pin) {
        description->variable = &m_id_text;
        description->direction = DR_IN;
        description->datatype = DT_TEXT;
        description->name = "ID";
        description->default_value = " ";
        description->type_text = "txt";
        description->flags = kv_sdk2::IOF_FILENAME;
        return true;
    }
    if (index == m_instance_pin) {
        description->variable = &m_instance;
        description->direction = DR_IN;
        description->datatype = DT_ENUM;
        description->name = "Instance";
        description->default_value = "0";
        description->type_text = "range:0,99";
        return true;
    }
    return false;
}

}  // namespace midi_learn
