// The bit level of HDLC, as tables that take eight bits at a step. In every bit string here the bit that is
// first on the line is the lowest.
#pragma once

#include <array>
#include <cstdint>

namespace sim::hdlc {

constexpr uint8_t kFlag = 0x7E;

// Runs of ones: the longest in data, the one in a flag, and the shortest that aborts a frame.
constexpr int kDataRun = 5;
constexpr int kFlagRun = 6;
constexpr int kAbortRun = 7;

template <typename Entry>
constexpr auto ForEveryByte(Entry entry)
{
    std::array<decltype(entry(0)), 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        table[byte] = entry(byte);
    }
    return table;
}

// A time-slot goes to the line high bit first.
inline constexpr auto kReversed = ForEveryByte([](int byte) {
    uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
        reversed |= (byte >> bit & 1) << (7 - bit);
    }
    return reversed;
});

// CRC-16/X.25. The complement of the result follows the data, low octet first.
constexpr uint16_t kCrcStart = 0xFFFF;
constexpr uint16_t kCrcPolynomial = 0x8408;
inline constexpr auto kCrcSteps = ForEveryByte([](int byte) {
    auto crc = static_cast<uint16_t>(byte);
    for (int bit = 0; bit < 8; ++bit) {
        crc = crc >> 1 ^ ((crc & 1) != 0 ? kCrcPolynomial : 0);
    }
    return crc;
});

constexpr uint16_t AddToCrc(uint16_t crc, uint8_t octet)
{
    return crc >> 8 ^ kCrcSteps[(crc ^ octet) & 0xFF];
}

// What eight bits become when zeros are inserted or removed, and the run of ones that they end in.
struct Recoded {
    uint16_t bits = 0;
    uint8_t count = 0;
    uint8_t run = 0;
    bool delimits = false; // a flag or an abort ends among these bits

    constexpr void Append(int bit) { bits |= bit << count++; }

    constexpr void Stuff(int bit)
    {
        Append(bit);
        run = bit != 0 ? run + 1 : 0;
        if (run == kDataRun) {
            Append(0);
            run = 0;
        }
    }

    // The first six bits of a flag cannot yet be told from data, and are passed on.
    constexpr void Unstuff(int bit)
    {
        if (run < kDataRun) {
            Append(bit);
        }
        delimits = delimits || run == kFlagRun;
        run = bit == 0 ? 0 : run == kAbortRun ? kAbortRun : run + 1;
    }
};

// Indexed by the run of ones so far, then by the next eight bits.
template <int Runs>
constexpr auto RecodingTable(void (Recoded::*step)(int))
{
    std::array<std::array<Recoded, 256>, Runs> table{};
    for (int run = 0; run < Runs; ++run) {
        table[run] = ForEveryByte([=](int byte) {
            Recoded recoded{.run = static_cast<uint8_t>(run)};
            for (int bit = 0; bit < 8; ++bit) {
                (recoded.*step)(byte >> bit & 1);
            }
            return recoded;
        });
    }
    return table;
}

inline constexpr auto kStuffed = RecodingTable<kDataRun>(&Recoded::Stuff);
inline constexpr auto kUnstuffed = RecodingTable<kAbortRun + 1>(&Recoded::Unstuff);

// A first-in, first-out store of bits.
struct BitQueue {
    static constexpr int kCapacity = 64;

    uint64_t bits = 0;
    int count = 0;
    std::array<uint8_t, 4> unused{};

    // No more than `most` bits, and nothing beyond them.
    bool Intact(int most) const
    {
        return count >= 0 && count <= most && (count == kCapacity || bits >> count == 0);
    }

    void Push(uint64_t more, int moreCount)
    {
        bits |= more << count;
        count += moreCount;
    }

    uint8_t Pop(int taken)
    {
        const uint8_t first = bits & ((1 << taken) - 1);
        bits >>= taken;
        count -= taken;
        return first;
    }
};

} // namespace sim::hdlc
