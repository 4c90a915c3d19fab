/*
 * Takes recordings apart into frames, digits and frequencies, and builds samples to feed in. A
 * recording interleaves 32 slots, so SlotOf and InSlot convert between it and the bytes of one
 * slot. Those bytes are read either as bits, most significant first, for HDLC, or through Linear
 * as µ-law samples at 8000 a second. No state is kept between calls.
 */
#include "line_reader.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>
#include <utility>

namespace {

constexpr size_t kSlots = 32;
constexpr double kRadiansPerHertz = 2 * std::numbers::pi / 8000;

// The byte travels inverted: 0xFF becomes code 0 and gives (0 + 33) * 1 - 33 = 0, while 0x80
// becomes 127 and gives 4 * (63 * 128 - 33) = 32124. Bytes below 0x80 are the negative half.
double Linear(uint8_t muLaw)
{
    const int code = muLaw ^ 0xFF;
    const double magnitude = (2 * (code % 16) + 33) * std::pow(2, code / 16 % 8) - 33;
    return 4 * (code >= 128 ? -magnitude : magnitude);
}

// The index of the one frequency that carries about half of the power, if there is one.
int HalfOfThePower(const std::string& block, const std::vector<double>& group)
{
    for (size_t i = 0; i < group.size(); ++i) {
        std::complex<double> sum;
        // Starting at 1 keeps the division below defined for a silent block.
        double power = 1;
        for (size_t n = 0; n < block.size(); ++n) {
            const double sample = Linear(block[n]);
            sum += sample * std::polar(1.0, kRadiansPerHertz * group[i] * static_cast<double>(n));
            power += sample * sample;
        }
        // Scaled so that a lone tone gives about 1, and each of two equally strong tones about
        // 0.5. The limits thus reject a single tone as well as noise.
        const double share = 2 * std::norm(sum) / static_cast<double>(block.size()) / power;
        if (share > 0.35 && share < 0.65) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The power at one frequency, by a phasor that turns a step each sample.
double PowerAt(const std::vector<double>& samples, double hertz)
{
    const std::complex<double> turn = std::polar(1.0, -kRadiansPerHertz * hertz);
    std::complex<double> phasor = 1;
    std::complex<double> sum;
    for (const double sample : samples) {
        sum += sample * phasor;
        phasor *= turn;
    }
    return std::norm(sum);
}

// The low byte goes first, as HDLC sends it: "123456789" has the CRC 0x906E, so 6E 90 is appended.
std::string WithCrc(const std::string& frame)
{
    const uint16_t crc = CrcX25(frame);
    return frame + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8);
}

std::string Unstuffed(const std::string& bits)
{
    std::string octets;
    int ones = 0;
    size_t count = 0;
    for (const char bit : bits) {
        // After five ones the next bit is the sender's inserted zero and is dropped, so 111110111
        // yields the octet 0xFF.
        if (ones != 5) {
            octets.resize(count / 8 + 1);
            // The first bit to arrive is the lowest of its octet, the reverse of the order in
            // which a slot's bytes are unpacked.
            octets.back() = static_cast<char>(octets.back() | (bit - '0') << count++ % 8);
        }
        ones = bit == '1' ? ones + 1 : 0;
    }
    // Bits that do not fill whole octets cannot be a frame, and the empty result fails the
    // caller's length check.
    return count % 8 == 0 ? octets : "";
}

} // namespace

std::string SlotOf(const std::string& recording, int slot)
{
    std::string bytes;
    for (size_t i = slot; i < recording.size(); i += kSlots) {
        bytes += recording[i];
    }
    return bytes;
}

// The slot must be 0 to 31, or the last write would land beyond the recording.
std::string InSlot(const std::string& bytes, int slot)
{
    std::string recording(kSlots * bytes.size(), '\xFF');
    for (size_t i = 0; i < bytes.size(); ++i) {
        recording[kSlots * i + slot] = bytes[i];
    }
    return recording;
}

uint16_t CrcX25(const std::string& bytes)
{
    uint16_t crc = 0xFFFF;
    for (const uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            // The shift binds before the exclusive or, so each message bit, lowest first, is
            // compared with the lowest bit of the register.
            crc = ((crc ^ byte >> bit) & 1) != 0 ? crc >> 1 ^ 0x8408 : crc >> 1;
        }
    }
    return ~crc;
}

std::vector<std::string> DecodeHdlc(const std::string& slotBytes)
{
    const std::string flag = "01111110";
    std::string bits;
    for (const uint8_t byte : slotBytes) {
        for (int bit = 7; bit >= 0; --bit) {
            bits += static_cast<char>('0' + (byte >> bit & 1));
        }
    }
    std::vector<std::string> frames;
    // The flag that closes one frame may open the next, so the search resumes at the closing flag
    // and not after it. Adjacent flags give an empty string, which is skipped.
    for (size_t open = bits.find(flag), close; open != std::string::npos; open = close) {
        close = bits.find(flag, open + flag.size());
        const std::string octets = Unstuffed(bits.substr(open + flag.size(), close - open - flag.size()));
        // The length check comes first because size() - 2 would wrap round on a shorter string.
        if (octets.size() > 2 && WithCrc(octets.substr(0, octets.size() - 2)) == octets) {
            frames.push_back(octets.substr(0, octets.size() - 2));
        }
    }
    return frames;
}

size_t HdlcBitsOnLine(const std::string& frame)
{
    size_t bits = 8;
    int ones = 0;
    for (const uint8_t byte : WithCrc(frame)) {
        for (int bit = 0; bit < 8; ++bit, ++bits) {
            ones = (byte >> bit & 1) != 0 ? ones + 1 : 0;
            // The division gives 1 only at the fifth one in a row, and the remainder then restarts
            // the count, which runs on across octets. The frame FF has the CRC octets 00 FF, so it
            // takes 8 + 24 + 2 = 34 bits.
            bits += ones / 5;
            ones %= 5;
        }
    }
    return bits;
}

std::string DecodeDtmf(const std::string& samples)
{
    constexpr size_t kBlock = 160;
    std::string digits;
    char sounding = 0;
    for (size_t at = 0; at + kBlock <= samples.size(); at += kBlock) {
        const int row = HalfOfThePower(samples.substr(at, kBlock), {697, 770, 852, 941});
        const int column = HalfOfThePower(samples.substr(at, kBlock), {1209, 1336, 1477});
        // The string is the keypad read row by row: 770 Hz with 1477 Hz is row 1, column 2, so
        // index 5, the digit 6.
        const char digit = row < 0 || column < 0 ? '\0' : "123456789*0#"[3 * row + column];
        // A key held over several 20 ms blocks counts once. The same digit counts again only after
        // a block without it.
        if (digit != 0 && digit != sounding) {
            digits += digit;
        }
        sounding = digit;
    }
    return digits;
}

std::vector<Stretch> SoundingStretches(const std::string& samples)
{
    constexpr double kLeastLevel = 256; // far below any tone, far above the idle code
    constexpr size_t kLongestLull = 16; // 2 ms
    std::vector<Stretch> stretches;
    for (size_t n = 0; n < samples.size(); ++n) {
        if (std::abs(Linear(samples[n])) < kLeastLevel) {
            continue;
        }
        // The difference is the number of quiet samples since the last loud one, so 15 of them are
        // bridged and 16 begin a new stretch.
        if (!stretches.empty() && n - stretches.back().end < kLongestLull) {
            stretches.back().end = n + 1;
        } else {
            stretches.push_back({n, n + 1});
        }
    }
    return stretches;
}

std::vector<double> StrongestTones(const std::string& samples, size_t count)
{
    // A Hann window keeps each tone's leakage far from the others.
    std::vector<double> windowed;
    for (size_t n = 0; n < samples.size(); ++n) {
        const double share = static_cast<double>(n) / static_cast<double>(samples.size());
        windowed.push_back(Linear(samples[n]) * std::pow(std::sin(std::numbers::pi * share), 2));
    }
    // A scan in steps finer than the window's main lobe finds the peaks, and each is then narrowed down.
    constexpr double kStep = 2;
    constexpr double kHighest = 3900;
    std::vector<std::pair<double, double>> peaks; // power, hertz
    double before = 0;
    double at = PowerAt(windowed, kStep);
    for (double hertz = kStep; hertz < kHighest; hertz += kStep) {
        const double after = PowerAt(windowed, hertz + kStep);
        // The strict comparison on one side counts two equal neighbours as one peak, and finds
        // none in silence.
        if (at > before && at >= after) {
            peaks.emplace_back(at, hertz);
        }
        before = at;
        at = after;
    }
    std::ranges::sort(peaks, std::greater{});
    std::vector<double> tones;
    for (size_t i = 0; i < std::min(count, peaks.size()); ++i) {
        double low = peaks[i].second - kStep;
        double high = peaks[i].second + kStep;
        // A ternary search: the third beyond the weaker probe is cut off, which relies on a single
        // hump within the 4 Hz bracket. About 21 rounds bring it below 0.001 Hz.
        while (high - low > 0.001) {
            const double third = (high - low) / 3;
            if (PowerAt(windowed, low + third) < PowerAt(windowed, high - third)) {
                low += third;
            } else {
                high -= third;
            }
        }
        tones.push_back((low + high) / 2);
    }
    return tones;
}

std::string Tones(const std::vector<double>& hertz, int milliseconds)
{
    // Codes 255 down to 128 are the levels from zero up.
    std::vector<double> levels;
    for (int code = 255; code >= 128; --code) {
        levels.push_back(Linear(code));
    }
    std::string samples;
    for (int n = 0; n < 8 * milliseconds; ++n) {
        double sum = 0;
        for (const double tone : hertz) {
            sum += 4000 * std::sin(kRadiansPerHertz * tone * n);
        }
        // Picks the first level not below the magnitude. Leaving the last level out of the search
        // makes it the answer for anything louder, so loud sums are clipped.
        const auto step = std::lower_bound(levels.begin(), levels.end() - 1, std::abs(sum)) - levels.begin();
        // Codes 127 down to 0 mirror 255 down to 128: a sum of 5 takes level 8, code 254, and -5
        // takes code 126.
        samples += static_cast<char>((sum < 0 ? 127 : 255) - step);
    }
    return samples;
}

// The standard fixes this generator's sequence, so a seed gives the same bytes on each run.
std::string RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, 0);
    std::ranges::generate(bytes, [&] { return static_cast<char>(random()); });
    return bytes;
}

std::vector<int> FlagsBetweenFrames(const std::string& slotBytes)
{
    const std::string flag = "01111110";
    std::string bits;
    for (const uint8_t byte : slotBytes) {
        for (int bit = 7; bit >= 0; --bit) {
            bits += static_cast<char>('0' + (byte >> bit & 1));
        }
    }
    std::vector<int> runs;
    for (size_t at = bits.find(flag); at != std::string::npos; at = bits.find(flag, at)) {
        int flags = 0;
        for (; bits.compare(at, flag.size(), flag) == 0; at += flag.size()) {
            ++flags;
        }
        runs.push_back(flags);
    }
    if (!runs.empty()) {
        // The first run precedes the first frame, so it is not a gap between frames.
        runs.erase(runs.begin());
    }
    return runs;
}
