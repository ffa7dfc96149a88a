#pragma once
// Forward transform of 1024 real samples, in place, for the spectrum
// analyser: a 512-point complex radix-2 transform of the samples taken in
// pairs (even samples real, odd imaginary), unpacked into the spectrum of
// the real sequence.
//
// Packing of the result: data[0] the DC term, data[1] the (real) term at
// half the sample rate, and for k = 1..511 data[2k], data[2k + 1] the real
// and imaginary parts of bin k, X[k] = sum x[n] e^(-2 pi i k n / 1024). No
// scaling: a constant 1 gives data[0] = 1024.
//
// Any thread; allocation-free, no state.
namespace kv {

class real_fft {
public:
    static constexpr int kPoints = 1024;
    static void Forward(float* data);
};

}  // namespace kv
