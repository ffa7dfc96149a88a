#pragma once
// One parameter's candidate values for the genetic programmer: an array of
// `count` values of the parameter's datatype (taken when the array was made)
// that can be filled at random, bred (a child of two candidates, with an
// occasional mutation) and written back into the parameter.
//
// Only DT_ENUM (16-bit integers) and DT_DOUBLE (volts) arrays are filled,
// crossed and applied; DT_TEXT, DT_BOOL and DT_AUDIO arrays keep storage
// that nothing fills, and every other datatype has none.
//
// GUI thread. The parameter must outlive the array; the generator is the
// programmer's (gp_random) and must outlive it too.
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

class generic_parameter;
class gp_random;

class gp_array {
public:
    // Storage by datatype, every value 0 (or "") to start with.
    gp_array(generic_parameter* parameter, int datatype, int count);
    virtual ~gp_array() = default;
    gp_array(const gp_array&) = delete;
    gp_array& operator=(const gp_array&) = delete;

    int Count() const { return m_count; }
    int Datatype() const { return m_datatype; }
    generic_parameter* Parameter() const { return m_parameter; }

    // The generator the array draws from (Randomise, Crossover); without
    // one, nothing is drawn and nothing changes.
    void SetRandom(gp_random* random) { m_random = random; }
    gp_random* Random() const { return m_random; }

    // Asks the parameter to fill the array (generic_parameter::RandomiseValues).
    void Randomise();
    // Candidate n (ignored outside 0..count-1 or for another datatype); the
    // integer is stored as 16 bits.
    void SetInt(int n, int value);
    void SetDouble(int n, double value);
    int GetInt(int n) const;
    double GetDouble(int n) const;
    // Candidate n becomes a child of candidates a and b. DT_ENUM: one parent
    // taken whole (a when a draw over 32767 exceeds 0.5, else b); one time
    // in 4096 (a second draw whose low 12 bits are all 0) a fresh value in
    // the parameter's range replaces it. DT_DOUBLE: a parent chosen the same
    // way plus (u - 0.5) x 0.005 volts with a second draw u.
    void Crossover(int n, int a, int b);
    // Writes candidate n into the parameter as its value text: "%d" for
    // DT_ENUM, "%f" for DT_DOUBLE; other datatypes write nothing.
    void ApplyToParameter(int n);

private:
    bool Valid(int n) const { return n >= 0 && n < m_count; }

    int m_count;
    int m_datatype;
    std::vector<int16_t> m_ints;         // DT_ENUM
    std::vector<std::string> m_texts;    // DT_TEXT
    std::vector<double> m_doubles;       // DT_DOUBLE
    std::vector<uint8_t> m_bools;        // DT_BOOL
    std::vector<int32_t> m_audio;        // DT_AUDIO
    generic_parameter* m_parameter;
    gp_random* m_random = nullptr;
};

}  // namespace kv
