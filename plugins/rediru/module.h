#pragma once
// Rediru: a two-tap modulated delay (a two-voice chorus, a flanger with
// feedback, or a multi-tap delay feeding back into its pre-delay). The input
// is written backwards into a power-of-two ring, so a tap reads
// write position + delay; both taps interpolate linearly between samples.
#include <cstdint>
#include <memory>

#include "plugins/sdk/kv_module_base.h"

namespace rediru {

class Module : public kv_sdk::KVModule_base {
public:
    enum {
        PN_AUDIO_IN, PN_PRE_DELAY1, PN_PRE_DELAY2, PN_MOD1, PN_MOD2, PN_MOD_DEPTH, PN_FEEDBACK,
        PN_OUT1, PN_OUT2, PN_MAX_PRE_DELAY, PN_FEEDBACK_MODE, PN_ACTIVE
    };
    enum { MODE_PRE_DELAY = 0, MODE_REDIRU = 1 };
    static constexpr int kChoices = 7;

    explicit Module(kv_sdk::host_callback callback);

    void Open() override;
    void Resume() override;
    void OnInputStatusChange(kv_sdk::KVPin* pin) override;
    bool GetModuleProperties(kv_sdk::module_properties* properties) override;
    bool GetPinProperties(int index, kv_sdk::pin_description* description) override;

    // The ring length of a "Max Pre Delay(s)" choice at a sample rate.
    static uint32_t BufferLength(int choice, float sample_rate);

    // Outputs 0; sleeps a block after the last input change (nothing to lose:
    // the ring was cleared when processing was switched off).
    virtual void ProcessInactive(int bufferOffset, int sampleFrames);
    virtual void ProcessModulated(int bufferOffset, int sampleFrames);
    virtual void ProcessNoFeedback(int bufferOffset, int sampleFrames);
    virtual void ProcessFeedbackRediru(int bufferOffset, int sampleFrames);
    virtual void ProcessFeedbackPreDelay(int bufferOffset, int sampleFrames);

    uint32_t Mask() const { return m_mask; }

private:
    enum Feedback { FEEDBACK_NONE, FEEDBACK_REDIRU, FEEDBACK_PRE_DELAY };
    template <bool kModulated, Feedback kFeedback>
    void ProcessTaps(int bufferOffset, int sampleFrames);
    // Uses the choice's length of the ring (allocated once at Open for the
    // largest choice): zeroed, write index 0.
    void SelectChoice(int choice);
    void ClearBuffer();

    float* m_in = nullptr;
    float* m_pre_delay1 = nullptr;
    float* m_pre_delay2 = nullptr;
    float* m_mod1 = nullptr;
    float* m_mod2 = nullptr;
    float* m_mod_depth = nullptr;
    float* m_feedback = nullptr;
    float* m_out1 = nullptr;
    float* m_out2 = nullptr;
    short m_max_pre_delay = 4;
    short m_feedback_mode = MODE_REDIRU;
    short m_active = 1;

    std::unique_ptr<float[]> m_buffer;
    uint32_t m_capacity = 0;  // samples allocated
    uint32_t m_mask = 0;      // the used length - 1
    uint32_t m_write_index = 0;
    int m_choice = -1;
    // Per instance: samples per unit of a pre-delay and of a depth value.
    double m_k_pre = 441000.0;
    double m_k_depth = 441.0;
    int m_block_size = 1024;
    bool m_out1_connected = false;
    bool m_out2_connected = false;
    bool m_depth_streams = false;
    float m_static_feedback = 0.0f;
    int m_sleep_countdown = 0;
};

}  // namespace rediru
