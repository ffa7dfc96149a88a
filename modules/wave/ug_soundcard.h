#pragma once
// "Sound In" and "Sound Out": twelve channels of a computer's audio
// interface. The plug-in has no audio device (its audio goes through the
// host), so these are shells that keep their pins: "Sound In" outputs
// silence and "Sound Out" reads nothing. Their bases also carry the WAV
// player ("Audio In") and recorder ("Audio Out").
#include <cstdint>
#include <new>
#include <vector>

#include "engine/core/ug_base.h"

namespace kv {

class ug_soundcard_in_base : public ug_base {
public:
    // What a device reader would call per block; nothing here.
    virtual void InputHook(int /*unused*/) {}
};

class ug_soundcard_in : public ug_soundcard_in_base {
public:
    static constexpr int kChannels = 12;
    static ug_base* CreateInstance() { return new (std::nothrow) ug_soundcard_in(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;

private:
    float* m_out[kChannels] = {};
};

class ug_soundcard_out_base : public ug_base {
public:
    // Seconds of sound produced; the recorder answers its own.
    virtual double GetElapsedSeconds() { return 0.0; }
    virtual void StartOutput() {}
    virtual void OutputHook() {}

protected:
    // The fade a device writer would use; nothing in the plug-in reads it.
    float m_fade_gain = 0.0f;
    float m_fade_step = 0.0f;
    int16_t m_channel_count = 0;
};

class ug_soundcard_out : public ug_soundcard_out_base {
public:
    static constexpr int kChannels = 12;
    // Walks and voice numbering stop here.
    ug_soundcard_out() { m_flags |= UGF_NO_PROPAGATE; }
    static ug_base* CreateInstance() { return new (std::nothrow) ug_soundcard_out(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListInterface(std::vector<InterfaceObject>& pins) override;

private:
    float* m_in[kChannels] = {};
};

}  // namespace kv
