// 512 KB of word-wide flash with the JEDEC program and erase commands. Programming only clears bits, takes
// time and is polled through bits 7 and 5. Identification, suspend, protection and wear are not modelled.
#pragma once

#include "bus.h"

#include <algorithm>

namespace sim {

// The part that survives power-off. Offsets are in bytes.
struct FlashCells {
    static constexpr uint32_t kSize = 0x80000;
    static constexpr uint16_t kErased = 0xFFFF;

    // Where the factory puts the fields of the info block.
    static constexpr uint32_t kEpldRevision = 0x7FFD4;
    static constexpr uint32_t kBootstrapRevision = 0x7FFE8;
    static constexpr uint32_t kComPortSupport = 0x7FFEC;
    static constexpr uint32_t kResetJump = 0x7FFF0;
    static constexpr uint32_t kHdlcStartAddress = 0x7FFFC;

    // Indexed by half the byte offset, so an odd offset reaches the word that contains it.
    std::array<uint16_t, kSize / 2> words;

    uint32_t Read32(uint32_t offset) const
    {
        // The low half comes first. The cast keeps the shift unsigned; a promoted uint16_t would
        // be shifted as a signed int.
        return words[offset / 2] | uint32_t{words[offset / 2 + 1]} << 16;
    }

    void Write32(uint32_t offset, uint32_t value)
    {
        // Replaces both words outright, without the AND that Program applies.
        words[offset / 2] = value;
        words[offset / 2 + 1] = value >> 16;
    }

    void Erase(uint32_t from, uint32_t to)
    {
        // Both bounds are byte offsets, and `to` is exclusive.
        std::fill(words.begin() + from / 2, words.begin() + to / 2, kErased);
    }

    void LeaveFactory()
    {
        // Has to come first, as it would wipe the fields written below.
        Erase(0, kSize);
        Write32(kEpldRevision, 0x01050000);
        Write32(kBootstrapRevision, 0x07000000);
        Write32(kComPortSupport, 1);
        Write32(kResetJump, 0xFF000DE9);
        Write32(kHdlcStartAddress, 0x80000);
    }
};

class Flash {
public:
    // Whether every field holds a value that the chip can come to, on a board that has been up for `uptime`.
    bool Intact(Duration uptime) const
    {
        // No operation outlasts a chip erase, so a later busyUntil_ cannot have come from Begin.
        return phase_ <= Phase::Erase && failureReadsLeft_ <= kReadsOfAFailedPoll &&
               (status_ & ~kDataPoll) == 0 &&
               InRange(busyUntil_, Duration{}, uptime + kFrameTime + kChipEraseTime);
    }

    uint16_t Read(const FlashCells& cells, uint32_t offset, Duration now)
    {
        if (now < busyUntil_) {
            return status_;
        }
        // Reached once the time is up: a failed programming shows its status with bit 5 for two
        // more reads, and then the cells appear.
        if (failureReadsLeft_ > 0) {
            --failureReadsLeft_;
            return status_ | kTimedOut;
        }
        return cells.words[offset / 2];
    }

    void Write(FlashCells& cells, uint32_t offset, uint16_t value, Duration now)
    {
        if (now < busyUntil_) {
            return;
        }
        // An accepted write ends a failed poll early. This precedes Program, which may set the
        // count again.
        failureReadsLeft_ = 0;
        // The write is judged by the phase it arrived in, while phase_ already moves on. To
        // program a word, 0xAA goes to byte offset 0xAAAA, 0x55 to 0x5554 and 0xA0 to 0xAAAA; the
        // fourth write is then data, whatever its value or offset.
        const Phase phase = phase_;
        phase_ = NextPhase(offset, value);
        if (phase == Phase::Program) {
            Program(cells.words[offset / 2], value, now);
        } else if (phase == Phase::Erase && IsCommand(offset, value, kFirstUnlock, kEraseChip)) {
            cells.Erase(0, FlashCells::kSize);
            // The cells change at once, but reads return the status until the time is up.
            Begin(FlashCells::kErased, now + kChipEraseTime);
        } else if (phase == Phase::Erase && (value & 0xFF) == kEraseSector) {
            // Finds the first bound above the offset, so an offset on a bound belongs to the
            // sector starting there. For 0x79000 that is 0x7A000, and 0x78000 up to 0x7A000 is
            // erased. The offset must be below kSize, or there is no such bound.
            const auto* end = std::upper_bound(std::begin(kSectorBounds), std::end(kSectorBounds), offset);
            cells.Erase(end[-1], end[0]);
            Begin(FlashCells::kErased, now + kSectorEraseTime);
        }
    }

private:
    // Erase must stay last, because Intact uses it as the upper limit.
    enum class Phase : uint8_t { Read, Unlocking, Unlocked, Program, EraseSetUp, EraseUnlocking, Erase };

    struct Step {
        Phase from;
        uint32_t wordAddress;
        uint8_t command;
        Phase to;
    };

    static constexpr uint32_t kFirstUnlock = 0x5555;
    static constexpr uint32_t kSecondUnlock = 0x2AAA;
    // Higher address bits are ignored, so the unlock addresses repeat every 64 KB: byte offset
    // 0x1AAAA matches kFirstUnlock just as 0xAAAA does.
    static constexpr uint32_t kCommandAddressBits = 0x7FFF;
    static constexpr uint8_t kEraseChip = 0x10;
    static constexpr uint8_t kEraseSector = 0x30;
    static constexpr Step kCommandSteps[] = {
        {Phase::Read, kFirstUnlock, 0xAA, Phase::Unlocking},
        {Phase::Unlocking, kSecondUnlock, 0x55, Phase::Unlocked},
        {Phase::Unlocked, kFirstUnlock, 0xA0, Phase::Program},
        {Phase::Unlocked, kFirstUnlock, 0x80, Phase::EraseSetUp},
        {Phase::EraseSetUp, kFirstUnlock, 0xAA, Phase::EraseUnlocking},
        {Phase::EraseUnlocking, kSecondUnlock, 0x55, Phase::Erase},
    };
    // Seven sectors of 64 KB, then 32, 8, 8 and 16 KB. The last entry is the end of the chip, not
    // a sector.
    static constexpr uint32_t kSectorBounds[] = {0x00000, 0x10000, 0x20000, 0x30000, 0x40000, 0x50000,
                                                 0x60000, 0x70000, 0x78000, 0x7A000, 0x7C000, 0x80000};

    static constexpr uint16_t kDataPoll = 0x80;
    static constexpr uint16_t kTimedOut = 0x20;
    static constexpr uint8_t kReadsOfAFailedPoll = 2;

    static constexpr Duration kProgramTime = 12us;
    static constexpr Duration kSectorEraseTime = 100ms;
    static constexpr Duration kChipEraseTime = 1s;

    static bool IsCommand(uint32_t offset, uint16_t value, uint32_t wordAddress, uint8_t command)
    {
        return (offset / 2 & kCommandAddressBits) == wordAddress && (value & 0xFF) == command;
    }

    Phase NextPhase(uint32_t offset, uint16_t value) const
    {
        for (const Step& step : kCommandSteps) {
            if (step.from == phase_ && IsCommand(offset, value, step.wordAddress, step.command)) {
                return step.to;
            }
        }
        // A write that fits no step abandons the sequence. Program and Erase have no steps of
        // their own, so the write after them also leads back here.
        return Phase::Read;
    }

    void Program(uint16_t& word, uint16_t value, Duration now)
    {
        // Programming 0x0FF0 over 0x0F00 leaves 0x0F00, which differs from the value, so it counts
        // as failed: status 0 for 12 µs, then 0x20 twice, then 0x0F00.
        word &= value;
        Begin(value, now + kProgramTime);
        failureReadsLeft_ = word == value ? 0 : kReadsOfAFailedPoll;
    }

    void Begin(uint16_t wanted, Duration until)
    {
        // While busy, bit 7 reads as the complement of the wanted bit 7, so a poller sees it flip
        // when the operation succeeds. An erase wants ones and therefore shows 0.
        status_ = ~wanted & kDataPoll;
        busyUntil_ = until;
    }

    Phase phase_ = Phase::Read;
    uint8_t failureReadsLeft_ = 0;
    uint16_t status_ = 0;
    [[maybe_unused]] std::array<uint8_t, 4> unused_{};
    // A point on the board's uptime clock, not a remaining time; zero means the chip starts out
    // ready.
    Duration busyUntil_{};
};

} // namespace sim
