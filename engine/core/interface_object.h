#pragma once
// Pin descriptors and the codes the whole system shares: documents, engine
// plugs and module plug-ins all store these numbers, so none may change.
#include <cstdint>
#include <string>

namespace kv {

enum plug_direction : int32_t {
    DR_IN = 0,
    DR_OUT = 1,
    DR_CONTAINER_IO = 2,  // a container's IO pin, mirrored as an outer plug; also placeholder pins
    DR_PARAMETER = 3,     // a setting edited in the module's properties, never wired
};

enum datatype : int32_t {
    DT_ENUM = 0,        // int16: the value of the chosen item
    DT_TEXT = 1,        // text
    DT_MIDI = 2,        // UMidiBuffer for outputs, midi_input for inputs
    DT_DOUBLE = 3,      // 64-bit float
    DT_BOOL = 4,        // 8-bit boolean
    DT_AUDIO = 5,       // USampBlock; as a static value volts / 10
    DT_FLOAT = 6,       // 32-bit float
    DT_NORMALISED = 7,  // parameters only, never a pin: a 0..1 float
};

enum state_type : int32_t {
    ST_STOP = 0,     // static: the value is the one last delivered
    ST_ONE_OFF = 1,  // changed once at this time, static afterwards
    ST_RUN = 2,      // streams: read it sample by sample
};

enum interface_flags : int32_t {
    IOF_AUDIO_INPUT_DEFAULT = 0x1,  // no meaning; added to audio inputs by the constructor
    IOF_IGNORE_PROGRAM_CHANGE = 0x2,
    IOF_RENAMEABLE = 0x4,
    IOF_AUTODUPLICATE = 0x8,
    IOF_FILENAME = 0x10,
    IOF_VALUE_OUTPUT = 0x20,
    IOF_DYNAMIC = 0x40,
    IOF_MULTI_INPUT = 0x80,
    IOF_HIDE_UNCONNECTED = 0x100,
    IOF_NO_POLY = 0x200,
};

// Pins whose engine plug the document module makes (spare and dynamic pins).
constexpr int32_t IOF_DOCUMENT_MADE_MASK = IOF_DYNAMIC | IOF_AUTODUPLICATE;

// Display range of an audio pin: the high and low values are what a panel
// control wired to the pin takes; the first two are carried unread.
struct plug_range {
    double m_first = 100.0;
    double m_second = 0.0;
    double m_high = 10.0;
    double m_low = 0.0;
};

// A typed reference to a value. As the base of InterfaceObject it points into
// a unit and owns nothing; a UParameter allocates and frees its own storage.
class sVariable {
public:
    sVariable() = default;
    sVariable(void* variable, int32_t type) : m_variable(variable), m_datatype(type) {}
    virtual ~sVariable() = default;
    sVariable(const sVariable&) = default;
    sVariable& operator=(const sVariable&) = default;

    // Creates the storage of the datatype: int16, std::string (empty),
    // double, bool, USampBlock of sub_block_size zeroed samples, float;
    // nothing for DT_MIDI. Numbers start at 0.
    void Allocate(int32_t type, int sub_block_size);
    // Sets the value from a value text. Audio values in texts are volts and
    // samples hold volts / 10. Single-word values and samples are stored
    // atomically, so the audio thread may read them meanwhile; a DT_TEXT
    // value must be set under the lock its readers take (see UPlug).
    void SetFromText(const std::string& text);
    // Frees storage made by Allocate.
    void Free();

    void* m_variable = nullptr;
    int32_t m_datatype = DT_ENUM;
};

class InterfaceObject : public sVariable {
public:
    InterfaceObject() = default;
    // Every unit lists its pins with this constructor. An audio input listed
    // without 0x1 and without IOF_NO_POLY gains 0x1.
    InterfaceObject(void* variable, const std::string& name, int32_t direction, int32_t type,
                    const std::string& default_text, const std::string& enum_list, int32_t flags,
                    const std::string& notes, void* buffer_address = nullptr);

    void CopyFrom(const InterfaceObject& other) { *this = other; }

    int32_t GetDatatype() const { return m_datatype; }
    int32_t GetDirection() const { return m_direction; }
    const std::string& GetName() const { return m_name; }
    const std::string& GetDefault() const { return m_default; }
    const std::string& GetEnumList() const { return m_enum_list; }
    void* GetVariable() const { return m_variable; }
    std::string GetNotes() const { return m_notes; }
    int32_t GetFlags() const { return m_flags; }
    bool IsPolyInput() const { return (m_flags & IOF_NO_POLY) == 0; }
    // Reads the range text: exactly four numbers separated by a blank or a
    // comma (with any white space after the separator); anything else keeps
    // the defaults (100, 0, 10, 0).
    void GetRange(plug_range& range) const;

    // The module variable (float**) that receives the address of the
    // engine's sample buffer for a module plug-in's audio pin; null otherwise.
    void* m_buffer_address = nullptr;
    int32_t m_direction = DR_IN;
    std::string m_notes;
    std::string m_name;
    std::string m_default;
    std::string m_enum_list;
    int32_t m_flags = 0;
};

}  // namespace kv
