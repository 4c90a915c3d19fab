// Sound at 8000 samples a second, on a 16-bit scale: G.711 coding and pairs of tones.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace sim {

constexpr int kSampleRate = 8000;

// Added to each magnitude before coding. It makes the sum at least 8 bits wide, so the segment is
// never negative; the limit of 0x7FFF keeps it at 7 or less.
constexpr int kMuLawBias = 0x84;
constexpr uint8_t kALawInversion = 0x55;
constexpr uint8_t kG711Sign = 0x80;

constexpr uint8_t EncodeMuLaw(int sample)
{
    const unsigned magnitude = std::min((sample < 0 ? -sample : sample) + kMuLawBias, 0x7FFF);
    // 1000 becomes 1132, 11 bits wide: segment 3, step 1, code 0xCE, which decodes to 988.
    const int segment = static_cast<int>(std::bit_width(magnitude)) - 8;
    return ~((sample < 0 ? kG711Sign : 0) | segment << 4 | (magnitude >> (segment + 3) & 0xF));
}

constexpr int DecodeMuLaw(uint8_t code)
{
    const uint8_t bits = ~code;
    const int magnitude = ((((bits & 0xF) << 3) + kMuLawBias) << (bits >> 4 & 7)) - kMuLawBias;
    return (bits & kG711Sign) != 0 ? -magnitude : magnitude;
}

constexpr uint8_t EncodeALaw(int sample)
{
    // Negative samples count from -1, so -1 has magnitude 0 and -32768 still fits as 32767.
    const unsigned magnitude = std::min(sample < 0 ? -sample - 1 : sample, 0x7FFF);
    const int segment = std::max(static_cast<int>(std::bit_width(magnitude)) - 8, 0);
    // Segments 0 and 1 share a step of 16. 1000 gives segment 2 and step 15, code 0xFA, which
    // decodes to 1008.
    const unsigned step = magnitude >> (std::max(segment, 1) + 3) & 0xF;
    return ((sample < 0 ? 0 : kG711Sign) | segment << 4 | step) ^ kALawInversion;
}

constexpr int DecodeALaw(uint8_t code)
{
    const uint8_t bits = code ^ kALawInversion;
    const int segment = bits >> 4 & 7;
    // The 8 puts the result in the middle of its step; the 0x100 below restores the leading bit
    // that the code leaves out.
    const int step = ((bits & 0xF) << 4) + 8;
    const int magnitude = segment == 0 ? step : (step + 0x100) << (segment - 1);
    return (bits & kG711Sign) != 0 ? magnitude : -magnitude;
}

inline double RadiansPerSample(double hertz) { return 2 * std::numbers::pi * hertz / kSampleRate; }

// Sample n of two tones, each at about -10 dBm0.
inline int TonePair(double firstHertz, double secondHertz, uint32_t n)
{
    constexpr double kAmplitude = 7200;
    return static_cast<int>(std::lround(kAmplitude * (std::sin(RadiansPerSample(firstHertz) * n) +
                                                      std::sin(RadiansPerSample(secondHertz) * n))));
}

} // namespace sim
