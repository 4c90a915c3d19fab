// Computes VOXPLAY's sounds for the build, as µ-law at 8000 samples a second:
//
//   make_sounds <the twelve DTMF digits> <the voice message>
#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>

namespace {

constexpr double kSampleRate = 8000;

char MuLaw(double sample)
{
    constexpr unsigned kBias = 132;
    const unsigned biased = std::min(static_cast<unsigned>(std::abs(sample)) + kBias, 32767U);
    const unsigned exponent = std::bit_width(biased >> 8);
    const unsigned mantissa = biased >> (exponent + 3) & 0xF;
    return static_cast<char>((sample < 0 ? 0x7F : 0xFF) ^ (exponent << 4 | mantissa));
}

double Sine(double hertz, int n) { return std::sin(2 * std::numbers::pi * hertz * n / kSampleRate); }

// A row of 512 bytes for each digit, of which the first 500 are samples.
std::string DtmfDigits()
{
    constexpr std::string_view kKeypad = "123456789*0#";
    constexpr double kRowHertz[] = {697, 770, 852, 941};
    constexpr double kColumnHertz[] = {1209, 1336, 1477};
    constexpr double kAmplitude = 7000;

    std::string rows;
    for (const char digit : std::string_view("0123456789#*")) {
        const size_t key = kKeypad.find(digit);
        std::string row(512, 0);
        for (int n = 0; n < 500; ++n) {
            row[n] = MuLaw(kAmplitude * (Sine(kRowHertz[key / 3], n) + Sine(kColumnHertz[key % 3], n)));
        }
        rows += row;
    }
    return rows;
}

// There is nobody to speak, so the message is a chime of five notes.
std::string Chime()
{
    constexpr int kNoteSamples = 2400;
    constexpr double kAmplitude = 9000;

    std::string samples;
    for (const double hertz : {392.0, 493.9, 587.3, 493.9, 784.0}) {
        for (int n = 0; n < kNoteSamples; ++n) {
            const double envelope = std::min(n / 40.0, 1.0) * std::exp(-5.0 * n / kNoteSamples);
            samples += MuLaw(kAmplitude * envelope * (Sine(hertz, n) + 0.2 * Sine(2 * hertz, n)));
        }
    }
    return samples;
}

bool Write(const char* name, const std::string& bytes)
{
    std::ofstream file(name, std::ios::binary);
    return (file << bytes).flush().good();
}

} // namespace

int main(int argc, char** argv)
{
    return argc == 3 && Write(argv[1], DtmfDigits()) && Write(argv[2], Chime()) ? 0 : 1;
}
