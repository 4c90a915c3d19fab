// The PC's two 8259s as the BIOS leaves them: edge-triggered, fixed priority, the slave on the master's
// line 2. Masks, remembered edges and in-service until a non-specific end-of-interrupt are modelled;
// initialisation and the other commands are not.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

namespace sim {

class InterruptControllers {
public:
    static constexpr uint16_t kMasterCommand = 0x20;
    static constexpr uint16_t kMasterMask = 0x21;
    static constexpr uint16_t kSlaveCommand = 0xA0;
    static constexpr uint16_t kSlaveMask = 0xA1;

    // One bit for each of IRQ 0 to 15.
    void SetLines(uint16_t lines)
    {
        const uint16_t edges = lines & ~lines_;
        lines_ = lines;
        master_.requested |= edges & 0xFF;
        slave_.requested |= edges >> 8;
    }

    uint8_t ReadMask(uint16_t port) const { return port == kMasterMask ? master_.mask : slave_.mask; }
    void WriteMask(uint16_t port, uint8_t mask) { (port == kMasterMask ? master_ : slave_).mask = mask; }

    void WriteCommand(uint16_t port, uint8_t command)
    {
        Chip& chip = port == kMasterCommand ? master_ : slave_;
        if (command == kEndOfInterrupt) {
            chip.inService &= chip.inService - 1;
        }
    }

    // The processor's acknowledge cycle: the vector of the interrupt that is now in service, if one was due.
    std::optional<uint8_t> Acknowledge()
    {
        if ((master_.requested | slave_.requested) == 0) {
            return std::nullopt;
        }
        const std::optional<int> slaveLine = slave_.Due(0);
        const std::optional<int> masterLine = master_.Due(slaveLine ? 1 << kCascadeLine : 0);
        if (!masterLine) {
            return std::nullopt;
        }
        master_.Serve(*masterLine);
        if (*masterLine != kCascadeLine) {
            return kMasterVectors + *masterLine;
        }
        slave_.Serve(*slaveLine);
        return kSlaveVectors + *slaveLine;
    }

private:
    static constexpr int kCascadeLine = 2;
    static constexpr uint8_t kEndOfInterrupt = 0x20;
    static constexpr uint8_t kMasterVectors = 0x08;
    static constexpr uint8_t kSlaveVectors = 0x70;
    static constexpr uint8_t kTimerKeyboardAndCascadeOpen = 0xF8;

    struct Chip {
        uint8_t mask;
        uint8_t requested = 0;
        uint8_t inService = 0;

        std::optional<int> Due(uint8_t cascade) const
        {
            const int line = std::countr_zero<uint8_t>((requested | cascade) & ~mask);
            return line < std::countr_zero(inService) ? std::optional(line) : std::nullopt;
        }

        void Serve(int line)
        {
            requested &= ~(1 << line);
            inService |= 1 << line;
        }
    };

    Chip master_{kTimerKeyboardAndCascadeOpen};
    Chip slave_{0xFF};
    uint16_t lines_ = 0;
};

} // namespace sim
