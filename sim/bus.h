// What every chip of the simulated PC and board shares: time, and the shape of a 125 µs frame.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace sim {

using namespace std::chrono_literals;

using Duration = std::chrono::nanoseconds;
constexpr Duration kFrameTime = 125us;

// What a port, an address or a time-slot reads when nothing drives it.
constexpr uint8_t kAllOnes = 0xFF;

constexpr int kSlotsPerFrame = 32;
using Slots = std::array<uint8_t, kSlotsPerFrame>;

template <size_t N>
constexpr std::array<uint8_t, N> AllOnes()
{
    std::array<uint8_t, N> bytes{};
    bytes.fill(kAllOnes);
    return bytes;
}

constexpr Slots kIdleSlots = AllOnes<kSlotsPerFrame>();

// A state read back from a file may hold any byte where a bool belongs, and only the byte can be looked at.
inline bool IsBool(const bool& flag)
{
    uint8_t byte = 0;
    std::memcpy(&byte, &flag, 1);
    return byte <= 1;
}

constexpr bool InRange(Duration time, Duration least, Duration most) { return time >= least && time <= most; }

constexpr bool RisingEdge(uint8_t before, uint8_t after, uint8_t line)
{
    return (~before & after & line) != 0;
}

// A small repeatable generator (xorshift), for line noise and for what RAM holds at power-up.
struct Noise {
    uint64_t state = 0x9E3779B97F4A7C15;

    uint64_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

} // namespace sim
