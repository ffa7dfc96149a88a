/*
 * Creates, sets and frees typed values behind an untyped pointer, and reads a pin's range text.
 * The datatype code selects the real C++ type in Allocate, SetFromText and Free alike, so the
 * three switches must agree and the code must not change while storage exists. Types without
 * storage here leave the pointer null, which makes the other two return at once.
 */
#include "engine/core/interface_object.h"

#include <atomic>
#include <vector>

#include "base/leading_number.h"
#include "engine/core/samp_block.h"

namespace kv {

// The old pointer is overwritten without being freed, so call Free before allocating again.
void sVariable::Allocate(int32_t type, int sub_block_size) {
    m_datatype = type;
    switch (type) {
        case DT_ENUM: m_variable = new int16_t(0); break;
        case DT_TEXT: m_variable = new std::string(); break;
        case DT_DOUBLE: m_variable = new double(0.0); break;
        case DT_BOOL: m_variable = new bool(false); break;
        case DT_AUDIO: m_variable = new USampBlock(sub_block_size); break;
        case DT_FLOAT: m_variable = new float(0.0f); break;
        default: m_variable = nullptr; break;
    }
}

void sVariable::SetFromText(const std::string& text) {
    if (!m_variable) return;
    switch (m_datatype) {
        case DT_ENUM:
            // The cast keeps the low 16 bits of the integer read. Relaxed order is enough because
            // the value stands alone and publishes no other data.
            std::atomic_ref<int16_t>(*static_cast<int16_t*>(m_variable))
                .store(static_cast<int16_t>(ReadLeadingInteger(text)), std::memory_order_relaxed);
            break;
        case DT_TEXT: *static_cast<std::string*>(m_variable) = text; break;
        case DT_DOUBLE:
            std::atomic_ref<double>(*static_cast<double*>(m_variable))
                .store(ReadLeadingDecimal(text), std::memory_order_relaxed);
            break;
        case DT_BOOL:
            std::atomic_ref<bool>(*static_cast<bool*>(m_variable))
                .store(ReadLeadingInteger(text) != 0, std::memory_order_relaxed);
            break;
        case DT_AUDIO:
            // Volts become sample values here: the text "5" fills the block with 0.5.
            static_cast<USampBlock*>(m_variable)->SetAllShared(ClampToFloat(ReadLeadingDecimal(text)) * 0.1f);
            break;
        case DT_FLOAT:
            std::atomic_ref<float>(*static_cast<float*>(m_variable))
                .store(ClampToFloat(ReadLeadingDecimal(text)), std::memory_order_relaxed);
            break;
        default: break;
    }
}

void sVariable::Free() {
    if (!m_variable) return;
    // Deleting needs the real type, since a void pointer would run no destructor for the string or
    // the sample block.
    switch (m_datatype) {
        case DT_ENUM: delete static_cast<int16_t*>(m_variable); break;
        case DT_TEXT: delete static_cast<std::string*>(m_variable); break;
        case DT_DOUBLE: delete static_cast<double*>(m_variable); break;
        case DT_BOOL: delete static_cast<bool*>(m_variable); break;
        case DT_AUDIO: delete static_cast<USampBlock*>(m_variable); break;
        case DT_FLOAT: delete static_cast<float*>(m_variable); break;
        default: break;
    }
    // Clearing the pointer makes a second Free do nothing.
    m_variable = nullptr;
}

InterfaceObject::InterfaceObject(void* variable, const std::string& name, int32_t direction, int32_t type,
                                 const std::string& default_text, const std::string& enum_list, int32_t flags,
                                 const std::string& notes, void* buffer_address)
    : sVariable(variable, type),
      m_buffer_address(buffer_address),
      m_direction(direction),
      m_notes(notes),
      m_name(name),
      m_default(default_text),
      m_enum_list(enum_list),
      m_flags(flags) {
    // Audio inputs with flags 0 end up with 0x1, while flags holding IOF_NO_POLY (0x200) stay as
    // listed.
    if (direction == DR_IN && type == DT_AUDIO && (flags & (IOF_AUDIO_INPUT_DEFAULT | IOF_NO_POLY)) == 0)
        m_flags |= IOF_AUDIO_INPUT_DEFAULT;
}

void InterfaceObject::GetRange(plug_range& range) const {
    // Defaults go in first, so the early return below leaves a complete range.
    range = plug_range{};
    // A token runs to the first blank or comma; that separator and the white
    // space after it are dropped.
    std::vector<std::string> tokens;
    const std::string& t = m_enum_list;
    size_t i = 0;
    while (i < t.size()) {
        // Only a blank or comma ends a token; a tab does not. A leading separator or two commas in
        // a row give an empty token that still counts: "100,,0,10,0" makes five and keeps the
        // defaults. One trailing separator adds none.
        size_t end = t.find_first_of(" ,", i);
        if (end == std::string::npos) {
            tokens.push_back(t.substr(i));
            break;
        }
        tokens.push_back(t.substr(i, end - i));
        i = end + 1;
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
    }
    if (tokens.size() != 4) return;
    // The high value comes before the low one: "100, 0, 5, -5" gives a high of 5 and a low of -5.
    range.m_first = ReadLeadingDecimal(tokens[0]);
    range.m_second = ReadLeadingDecimal(tokens[1]);
    range.m_high = ReadLeadingDecimal(tokens[2]);
    range.m_low = ReadLeadingDecimal(tokens[3]);
}

}  // namespace kv
