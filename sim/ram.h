// The board's 2 MB of RAM, as its bus masters see it: beyond the end, reads give all ones and writes are
// lost. It powers up holding noise. Access times and arbitration are not modelled.
#pragma once

#include "bus.h"

#include <bit>
#include <cstring>

namespace sim {

static_assert(std::endian::native == std::endian::little, "words are copied to and from RAM as they are");

struct Ram {
    static constexpr uint32_t kSize = 0x200000;

    std::array<uint8_t, kSize> bytes;

    void PowerUp()
    {
        Noise noise;
        for (uint32_t address = 0; address < kSize; address += sizeof(uint64_t)) {
            Write(address, noise.Next());
        }
    }

    template <typename T>
    T Read(uint32_t address) const
    {
        auto value = static_cast<T>(~T{});
        if (address <= kSize - sizeof(T)) {
            std::memcpy(&value, &bytes[address], sizeof(T));
        }
        return value;
    }

    template <typename T>
    void Write(uint32_t address, T value)
    {
        if (address <= kSize - sizeof(T)) {
            std::memcpy(&bytes[address], &value, sizeof(T));
        }
    }
};

} // namespace sim
