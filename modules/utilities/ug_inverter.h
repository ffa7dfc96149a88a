#pragma once
// "Inverter" (and the structure-view types that create the same unit:
// "Phaser", "Tester" and the four "UConverter" types): out = -in.
// "Denormal Cleaner": passes the input, except that a zero or denormal
// sample (exponent field 0) becomes +0.0. "Denormal Detector": 5.0 for a
// denormal sample (exponent field 0, fraction not 0), else 0.0. Both
// denormal units look at the sample's bit pattern only, so they work the
// same whatever flush-to-zero mode the host's thread runs in.
#include <new>

#include "modules/utilities/ug_generic_1_1.h"

namespace kv {

class ug_inverter : public ug_generic_1_1 {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_inverter(); }
    ug_base* Create() override { return CreateInstance(); }
    void ProcessSignal(int start, int count) override;
};

class ug_denormal_stop : public ug_generic_1_1 {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_denormal_stop(); }
    ug_base* Create() override { return CreateInstance(); }
    void ProcessSignal(int start, int count) override;
};

class ug_denormal_detect : public ug_generic_1_1 {
public:
    static ug_base* CreateInstance() { return new (std::nothrow) ug_denormal_detect(); }
    ug_base* Create() override { return CreateInstance(); }
    void ProcessSignal(int start, int count) override;
};

}  // namespace kv
