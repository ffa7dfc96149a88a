/*
 * Creates, fills, breeds and writes back the candidate values of one parameter. A random fill
 * makes a round trip: the array asks its parameter, which draws from the array's generator and
 * stores each result through the array's setters. The generator must therefore be set before
 * filling or crossing, or both leave the values alone. Crossing changes only the array; the
 * parameter sees a candidate when it is applied as text.
 */
#include "parameters/gp_array.h"

#include <charconv>
#include <cmath>
#include <string>

#include "engine/core/interface_object.h"
#include "parameters/generic_parameter.h"
#include "parameters/gp_random.h"

namespace kv {

namespace {

// "%f" without the locale: six decimals, '.' as separator.
std::string FixedSix(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    // Only a value too long for the buffer gets here: 1e57 needs 58 digits, the point and six
    // decimals, 65 characters in all.
    if (result.ec != std::errc()) return "0.000000";
    return std::string(text, result.ptr);
}

// u x (max - min) + min + 0.5, truncated toward zero (min when the range is
// one value, without a draw).
int DrawInRange(gp_random& random, int min, int max) {
    if (max == min) return min;
    const double u = random.NextUnit();
    // With min 0 and max 3, u = 0.5 gives 2.0 and so 2, while u = 1 gives 3.5 and so 3. Widening
    // max first keeps the subtraction from overflowing int.
    return static_cast<int>(std::trunc(u * (static_cast<double>(max) - min) + min + 0.5));
}

}  // namespace

gp_array::gp_array(generic_parameter* parameter, int datatype, int count)
    : m_count(count < 0 ? 0 : count), m_datatype(datatype), m_parameter(parameter) {
    // The count is already raised to at least 0, so this cast cannot turn a negative number into a
    // huge size.
    const auto n = static_cast<size_t>(m_count);
    switch (datatype) {
        case DT_ENUM: m_ints.assign(n, 0); break;
        case DT_TEXT: m_texts.assign(n, std::string()); break;
        case DT_DOUBLE: m_doubles.assign(n, 0.0); break;
        case DT_BOOL: m_bools.assign(n, 0); break;
        case DT_AUDIO: m_audio.assign(n, 0); break;
        default: break;
    }
}

void gp_array::Randomise() {
    if (m_parameter) m_parameter->RandomiseValues(*this);
}

void gp_array::SetInt(int n, int value) {
    // The datatype test matters as much as the index: in an array of another datatype m_ints is
    // empty, though Valid(n) may still hold.
    if (m_datatype == DT_ENUM && Valid(n)) m_ints[static_cast<size_t>(n)] = static_cast<int16_t>(value);
}

void gp_array::SetDouble(int n, double value) {
    if (m_datatype == DT_DOUBLE && Valid(n)) m_doubles[static_cast<size_t>(n)] = value;
}

int gp_array::GetInt(int n) const {
    return m_datatype == DT_ENUM && Valid(n) ? m_ints[static_cast<size_t>(n)] : 0;
}

double gp_array::GetDouble(int n) const {
    return m_datatype == DT_DOUBLE && Valid(n) ? m_doubles[static_cast<size_t>(n)] : 0.0;
}

void gp_array::Crossover(int n, int a, int b) {
    if (!m_random || !Valid(n) || !Valid(a) || !Valid(b)) return;
    switch (m_datatype) {
        case DT_ENUM: {
            // Draws 0..16383 pick b and 16384..32767 pick a, so both parents have an equal chance.
            const int parent = m_random->NextUnit() > 0.5 ? a : b;
            // This draw is taken for each DT_ENUM child, mutated or not, which keeps the sequence
            // repeatable for a given seed.
            if ((m_random->Next() & 0xFFF) != 0) {
                m_ints[static_cast<size_t>(n)] = m_ints[static_cast<size_t>(parent)];
            } else if (m_parameter) {
                const int max = m_parameter->GetMaximum();
                const int min = m_parameter->GetMinimum();
                SetInt(n, DrawInRange(*m_random, min, max));
            }
            break;
        }
        case DT_DOUBLE: {
            const int parent = m_random->NextUnit() > 0.5 ? a : b;
            const double u = m_random->NextUnit();
            // The offset runs from -0.0025 volts at u = 0 to +0.0025 at u = 1.
            m_doubles[static_cast<size_t>(n)] = m_doubles[static_cast<size_t>(parent)] + (u - 0.5) * 0.005;
            break;
        }
        default: break;
    }
}

void gp_array::ApplyToParameter(int n) {
    if (!m_parameter || !Valid(n)) return;
    switch (m_datatype) {
        case DT_ENUM: m_parameter->SetValueText(std::to_string(m_ints[static_cast<size_t>(n)])); break;
        // The parameter gets the value rounded to six decimals, 1.23456789 as "1.234568"; the
        // array keeps full precision.
        case DT_DOUBLE: m_parameter->SetValueText(FixedSix(m_doubles[static_cast<size_t>(n)])); break;
        default: break;
    }
}

// ---- the parameter's side -----------------------------------------------------

std::unique_ptr<gp_array> generic_parameter::CreatePatchArray(int count) {
    return std::make_unique<gp_array>(this, GetDatatype(), count);
}

void generic_parameter::RandomiseValues(gp_array& array) {
    gp_random* random = array.Random();
    if (!random) return;
    // The array's own datatype decides, since its storage was chosen by that.
    switch (array.Datatype()) {
        case DT_ENUM: {
            const int max = GetMaximum();
            const int min = GetMinimum();
            for (int i = 0; i < array.Count(); ++i) array.SetInt(i, DrawInRange(*random, min, max));
            break;
        }
        case DT_DOUBLE:
            for (int i = 0; i < array.Count(); ++i) array.SetDouble(i, random->NextUnit() * 10.0);
            break;
        default: break;
    }
}

}  // namespace kv
