#pragma once
// The sample buffer of one audio output: one sub-block of 32-bit floats,
// aligned to a cache line (so units may work four samples at a time, and a
// sub-block of 64 samples spans four lines, not five), followed by 8
// floats of slack that nothing reads (vector tail loads stay in bounds).
#include <cstdint>

namespace kv {

class USampBlock {
public:
    static constexpr int kSlackFloats = 8;
    static constexpr int kAlignment = 64;

    // Set-up: the length is the sub-block size of the engine that owns the
    // plug; all samples start at 0.
    explicit USampBlock(int sub_block_size);
    virtual ~USampBlock();
    USampBlock(const USampBlock&) = delete;
    USampBlock& operator=(const USampBlock&) = delete;

    void SetSample(int index, float value) { m_samples[index] = value; }
    float GetValue(int index) const { return m_samples[index]; }
    // Samples first .. first + count - 1 := value.
    void Fill(int first, int count, float value);
    // Every sample of the sub-block := value.
    void SetAll(float value) { Fill(0, m_size, value); }
    // SetAll from a thread other than the audio thread (a value text set on
    // the GUI thread): each sample is stored atomically.
    void SetAllShared(float value);

    float* GetSamples() const { return m_samples; }
    int Size() const { return m_size; }

private:
    float* m_samples;
    int m_size;
};

}  // namespace kv
