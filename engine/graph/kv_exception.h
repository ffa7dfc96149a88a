#pragma once
// The engine's own exception, thrown by value while the unit graph is set up.
#include <cstdint>

namespace kv {

class ug_base;

enum kv_exception_code : int32_t {
    KVE_FEEDBACK = 1,  // a feedback path: m_unit1 is being ordered, m_unit2 closes the loop
};

struct KvException {
    int32_t m_code;
    ug_base* m_unit1;
    ug_base* m_unit2;
};

}  // namespace kv
