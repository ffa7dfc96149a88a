#pragma once
// "Voice Combiner": sums every voice of a polyphonic signal into one
// monophonic signal. An audio adder at which the polyphony walk stops, so it
// stays shared while each voice's clone feeds its "In".
#include <new>

#include "engine/graph/ug_adder.h"

namespace kv {

class ug_voice_combiner : public ug_adder {
public:
    ug_voice_combiner() { m_flags |= UGF_NO_PROPAGATE; }
    static ug_base* CreateInstance() { return new (std::nothrow) ug_voice_combiner(); }
    ug_base* Create() override { return CreateInstance(); }
};

}  // namespace kv
