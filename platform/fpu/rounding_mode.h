#pragma once
// Sets the floating-point rounding mode for a scope and restores the mode
// the caller had, whatever it was (table look-ups that index by 512 x value
// round toward minus infinity or toward zero).
#include <cfenv>

namespace kv::platform {

class RoundingModeGuard {
public:
    explicit RoundingModeGuard(int mode) : m_saved(std::fegetround()) { std::fesetround(mode); }
    ~RoundingModeGuard() { std::fesetround(m_saved); }
    RoundingModeGuard(const RoundingModeGuard&) = delete;
    RoundingModeGuard& operator=(const RoundingModeGuard&) = delete;

private:
    int m_saved;
};

}  // namespace kv::platform
