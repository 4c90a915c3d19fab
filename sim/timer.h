// Channel 0 of the PC's interval timer, in the square-wave mode that the BIOS sets, and the BIOS tick count
// that it drives. Both are functions of the clock. The other channels and the speaker are not modelled.
#pragma once

#include "bus.h"

namespace sim {

class Timer {
public:
    static constexpr uint16_t kChannel0 = 0x40;
    static constexpr uint16_t kCommand = 0x43;

    void WriteCommand(uint8_t command, Duration timeOfDay)
    {
        if (command == kLatchChannel0) {
            // A square wave counts down by two, twice for each period.
            latched_ = static_cast<uint16_t>(0 - 2 * Clocks(timeOfDay));
            highByteNext_ = false;
        }
    }

    uint8_t ReadChannel0()
    {
        const uint8_t byte = highByteNext_ ? latched_ >> 8 : latched_;
        highByteNext_ = !highByteNext_;
        return byte;
    }

    static uint32_t BiosTicks(Duration timeOfDay)
    {
        return Clocks(timeOfDay) / kClocksPerTick % kTicksPerDay;
    }

private:
    static constexpr uint8_t kLatchChannel0 = 0x00;
    static constexpr uint64_t kClocksPerSecond = 1193182;
    static constexpr uint64_t kClocksPerTick = 65536;
    static constexpr uint64_t kTicksPerDay = 0x1800B0;

    static uint64_t Clocks(Duration time)
    {
        return time / 1s * kClocksPerSecond + (time % 1s * kClocksPerSecond) / 1s;
    }

    uint16_t latched_ = 0;
    bool highByteNext_ = false;
};

} // namespace sim
