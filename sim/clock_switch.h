// The in-system-programmable clock switch, behind its three-wire port: identity, and erasing, programming
// and reading of its sixteen rows, each of which fails if it is not given its time. What the rows route is
// not modelled.
#pragma once

#include "bus.h"

#include <algorithm>

namespace sim {

// The part that survives power-off: rows 0 to 12, then wide rows 1 to 3, without their address bits.
struct ClockSwitchCells {
    static constexpr uint32_t kErased = 0xFFFFFF;
    static constexpr int kConfigCountRow = 11;
    static constexpr int kSerialNumberRow = 12;
    static constexpr int kFirstWideRow = 13;

    std::array<uint32_t, 16> rows;

    void Erase() { rows.fill(kErased); }

    // Programming only clears bits, so no row can hold more than an erased one.
    bool Intact() const
    {
        return std::ranges::all_of(rows, [](uint32_t row) { return row <= kErased; });
    }

    // Counters are kept as two digits to the base 255.
    void SetCounter(int row, uint16_t value) { rows[row] = 0xFF0000 | value / 255 << 8 | value % 255; }

    void LeaveFactory()
    {
        Erase();
        SetCounter(kConfigCountRow, 0);
        SetCounter(kSerialNumberRow, 0x2C05);
    }
};

class ClockSwitch {
public:
    static constexpr uint8_t kIdentity = 0x72;

    // Whether every field holds a value that the chip can come to, on a board that has been up for `uptime`.
    bool Intact(Duration uptime) const
    {
        return phase_ <= Phase::Executing && instruction_ < 1U << kInstructionBits &&
               word_ < 1U << kWordBits && InRange(startedAt_, Duration{}, uptime + kFrameTime);
    }

    uint8_t Read() const { return ((phase_ == Phase::Idle ? identity_ : word_) & 1) != 0 ? kData : 0; }

    void Write(ClockSwitchCells& cells, uint8_t port, uint8_t identity, Duration now)
    {
        const bool clocked = RisingEdge(port_, port, kClock);
        const bool data = (port & kData) != 0;
        port_ = port;
        if (!clocked) {
            return;
        }
        if ((port & kMode) == 0) {
            Shift(data, now);
        } else if (!data) {
            phase_ = Phase::Idle;
            identity_ = identity;
        } else {
            if (phase_ == Phase::Executing) {
                Finish(cells, now - startedAt_);
            }
            phase_ = phase_ == Phase::Instruction ? Phase::Execute : Phase::Instruction;
        }
    }

private:
    enum class Phase : uint8_t { Idle, Instruction, Execute, Executing };
    enum Instruction : uint8_t { kShiftWord = 2, kBulkErase = 3, kProgramRow = 7, kReadRow = 10 };

    static constexpr uint8_t kMode = 0x10;
    static constexpr uint8_t kClock = 0x20;
    static constexpr uint8_t kData = 0x40;
    static constexpr int kInstructionBits = 5;
    static constexpr int kWordBits = 24;
    static constexpr int kWideRowShift = 22;
    static constexpr int kRowShift = 18;
    static constexpr Duration kEraseTime = 200ms;
    static constexpr Duration kRowTime = 40ms;

    void Shift(bool data, Duration now)
    {
        const uint32_t bit = data ? 1 : 0;
        if (phase_ == Phase::Idle) {
            identity_ >>= 1;
        } else if (phase_ == Phase::Instruction) {
            instruction_ = instruction_ >> 1 | bit << (kInstructionBits - 1);
        } else if (instruction_ == kShiftWord) {
            word_ = word_ >> 1 | bit << (kWordBits - 1);
        } else if (phase_ == Phase::Execute) {
            phase_ = Phase::Executing;
            startedAt_ = now;
        }
    }

    void Finish(ClockSwitchCells& cells, Duration taken)
    {
        if (instruction_ == kBulkErase && taken >= kEraseTime) {
            cells.Erase();
        }
        const uint32_t wideRow = word_ >> kWideRowShift;
        const uint32_t row =
            wideRow != 0 ? ClockSwitchCells::kFirstWideRow + wideRow - 1 : word_ >> kRowShift;
        if (taken < kRowTime || (wideRow == 0 && row >= ClockSwitchCells::kFirstWideRow)) {
            return;
        }
        const uint32_t dataBits = (1 << (wideRow != 0 ? kWideRowShift : kRowShift)) - 1;
        if (instruction_ == kProgramRow) {
            cells.rows[row] &= word_ | ~dataBits;
        } else if (instruction_ == kReadRow) {
            word_ = (word_ & ~dataBits) | (cells.rows[row] & dataBits);
        }
    }

    Phase phase_ = Phase::Idle;
    uint8_t port_ = 0;
    uint8_t identity_ = 0;
    uint8_t instruction_ = 0;
    uint32_t word_ = 0;
    Duration startedAt_{};
};

} // namespace sim
