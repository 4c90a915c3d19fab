// The time-space switch: twelve highways of 32 slots. Every output sends a constant or what one input
// received in the frame before. Its clocking is not modelled, and nothing is wired to highways 0 to 7. So
// the control port, the control registers (the timing mode among them) and the marks of an entry's high
// byte other than its constant bit and source bit 8 are only kept, to be read back.
#pragma once

#include "bus.h"

#include <algorithm>
#include <utility>

namespace sim {

class TimeSpaceSwitch {
public:
    enum Highway { kLi0 = 8, kLi1 = 9, kHdlc = 10, kVoice = 11 };
    static constexpr int kRegisters = 4;

    TimeSpaceSwitch()
    {
        low_.fill(kAllOnes);
        high_.fill(kSendConstant);
        source_.fill(kConstants + kAllOnes);
        for (size_t i = 0; i < samples_.size(); ++i) {
            samples_[i] = i < kConstants ? kAllOnes : i - kConstants;
        }
    }

    uint8_t Read(int reg)
    {
        if (reg != kData) {
            return registers_[reg];
        }
        const uint8_t* cell = Cell(Space(), Address());
        return cell != nullptr ? *cell : kAllOnes;
    }

    void Write(int reg, uint8_t value)
    {
        if (reg != kData) {
            registers_[reg] = value;
            bytesStreamed_ = 0;
        } else if ((registers_[kAddressHigh] & kStream) == 0) {
            Store(Space(), Address(), value);
        } else {
            // Low and high bytes in turn, entry after entry.
            Store(bytesStreamed_ % 2 == 0 ? kConnectionLow : kConnectionHigh, Address() + bytesStreamed_ / 2,
                  value);
            ++bytesStreamed_;
        }
    }

    // Whether every field holds a value that the chip can come to: a saved state may have been changed. Each
    // entry's source follows from the entry, and the constants and what is wired to nothing never change.
    bool Intact() const
    {
        for (size_t i = 0; i < samples_.size(); ++i) {
            const bool wired = i >= kLi0 * kSlotsPerFrame && i < (kVoice + 1) * kSlotsPerFrame;
            const size_t fixed = i < kConstants ? kAllOnes : i - kConstants;
            if (!wired && samples_[i] != fixed) {
                return false;
            }
        }
        for (size_t channel = 0; channel < source_.size(); ++channel) {
            if (source_[channel] != SourceOf(low_[channel], high_[channel])) {
                return false;
            }
        }
        return true;
    }

    uint8_t ControlPort() const { return registers_[kControl]; }
    uint8_t ControlRegister(int reg) const { return control_[reg]; }
    std::pair<uint8_t, uint8_t> Entry(int output) const { return {low_[output], high_[output]}; }

    Slots Output(Highway highway) const
    {
        Slots slots;
        for (int slot = 0; slot < kSlotsPerFrame; ++slot) {
            slots[slot] = samples_[source_[highway * kSlotsPerFrame + slot]];
        }
        return slots;
    }

    void Input(Highway highway, const Slots& slots)
    {
        std::copy(slots.begin(), slots.end(), samples_.begin() + highway * kSlotsPerFrame);
    }

private:
    enum Register { kControl, kAddressLow, kAddressHigh, kData };
    enum AddressSpace {
        kControlRegisters = 0x00,
        kDataMemory = 0x10,
        kConnectionLow = 0x20,
        kConnectionHigh = 0x30
    };

    static constexpr int kChannels = 12 * kSlotsPerFrame;
    static constexpr uint8_t kAddressBit8 = 0x01;
    static constexpr uint8_t kSpaceBits = 0x30;
    static constexpr uint8_t kStream = 0x80;
    static constexpr uint8_t kSendConstant = 0x04;

    // samples_ holds every input that nine bits can name and then every constant, so that one look-up
    // serves both kinds of entry.
    static constexpr size_t kConstants = 512;

    // The sample that an entry sends: a constant, or what an input received.
    static uint16_t SourceOf(uint8_t low, uint8_t high)
    {
        return ((high & kSendConstant) != 0 ? kConstants : (high & kAddressBit8) << 8) + low;
    }

    int Space() const { return registers_[kAddressHigh] & kSpaceBits; }
    int Address() const { return (registers_[kAddressHigh] & kAddressBit8) << 8 | registers_[kAddressLow]; }

    uint8_t* Cell(int space, int address)
    {
        if (space == kControlRegisters) {
            return address < std::ssize(control_) ? &control_[address] : nullptr;
        }
        if (address >= kChannels) {
            return nullptr;
        }
        return space == kDataMemory      ? &samples_[address]
               : space == kConnectionLow ? &low_[address]
                                         : &high_[address];
    }

    void Store(int space, int address, uint8_t value)
    {
        uint8_t* cell = Cell(space, address);
        if (cell == nullptr || space == kDataMemory) {
            return;
        }
        *cell = value;
        source_[address] = SourceOf(low_[address], high_[address]);
    }

    std::array<uint8_t, kData> registers_{};
    std::array<uint8_t, 16> control_{};
    [[maybe_unused]] uint8_t unused_ = 0;
    uint16_t bytesStreamed_ = 0;
    std::array<uint8_t, kChannels> low_;
    std::array<uint8_t, kChannels> high_;
    std::array<uint16_t, kChannels> source_;
    std::array<uint8_t, kConstants + 256> samples_;
};

} // namespace sim
