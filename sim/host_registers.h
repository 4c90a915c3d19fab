// The sixteen ports at a board's I/O base as the host last wrote them, and the two windows that they set.
#pragma once

#include "bus.h"

#include <optional>

namespace sim {

struct HostRegisters {
    enum Offset {
        kMemoryAddress = 0,
        kMemoryMask = 2,
        kMemoryPage = 4,
        kIoAddress = 6,
        kIoMask = 7,
        kIoPage = 8,
        kInterrupts = 9,
        kSignals = 10,
        kControl = 11,
        kResets = 12,
        kFpgaPrepare = 13,
        kFpgaLines = 14,
        kProcessor = 15,
        kCount = 16,
    };

    // kInterrupts: the enables when written, the status when read.
    static constexpr uint8_t kHdlcSource = 0x01, kLi0Source = 0x02, kLi1Source = 0x04, kDtmf0Source = 0x10,
                             kDtmf1Source = 0x20, kWatchdogSource = 0x80;
    // kControl
    static constexpr uint8_t kIrqCode = 0x07, kInterruptProcessor = 0x08, kActionRequest = 0x10,
                             kInterruptOff = 0x20, kProcessorRun = 0x80;
    // kResets
    static constexpr uint8_t kResetProcessor = 0x01, kResetHdlc = 0x10, kResetDevices = 0xE8;
    // kFpgaLines, read
    static constexpr uint8_t kPresence = 0x40, kFpgasLoaded = 0x80;
    // kProcessor: the watchdogs that have run out when read, and kHalt either way
    static constexpr uint8_t kHardwareWatchdog = 0x04, kOsWatchdog = 0x08, kApplicationWatchdog = 0x10,
                             kHalt = 0x80;

    std::array<uint8_t, kCount> bytes{};

    bool Has(Offset offset, uint8_t bits) const { return (bytes[offset] & bits) != 0; }
    uint32_t Word(Offset offset) const { return bytes[offset] | bytes[offset + 1] << 8; }

    uint32_t MemoryWindowAddress() const { return Word(kMemoryAddress) << 8; }
    uint32_t MemoryWindowSize() const
    {
        return MemoryWindowAddress() == 0 ? 0 : (0x10000 - Word(kMemoryMask)) << 8;
    }
    uint32_t MemoryWindowStart() const { return Word(kMemoryPage) << 10; }

    // The board register that a host port reaches through the I/O window.
    std::optional<uint16_t> RegisterAt(uint16_t port) const
    {
        const uint32_t offset = port - (bytes[kIoAddress] << 2);
        if (bytes[kIoAddress] == 0 || offset >= (0x100U - bytes[kIoMask]) << 2) {
            return std::nullopt;
        }
        return (bytes[kIoPage] << 2) + offset;
    }

    int Irq() const
    {
        constexpr int kIrqOfCode[] = {3, 4, 5, 7, 10, 11, 12, 15};
        return kIrqOfCode[bytes[kControl] & kIrqCode];
    }
};

} // namespace sim
