// A codec: its registers behind a bit-serial port, its G.711 coder and its two-tone generator. Gains, path
// selection and the code option are stored but have no effect, and the handset is silent.
#pragma once

#include "audio.h"
#include "bus.h"

namespace sim {

class Codec {
public:
    // The board wires each codec's data line to a different bit of its port.
    explicit Codec(uint8_t dataLine) : dataLine_(dataLine) { ResetRegisters(); }

    // Whether every field holds a value that the chip can come to, wired to `dataLine`: a saved state may
    // have been changed.
    bool Intact(uint8_t dataLine) const { return dataLine_ == dataLine && clocks_ <= kTransferClocks; }

    uint8_t ReadPort() const { return (reply_ & 0x80) != 0 ? dataLine_ : 0; }

    void WritePort(uint8_t port)
    {
        if ((port & kSelect) == 0) {
            clocks_ = 0;
        } else if (RisingEdge(port_, port, kClock) && clocks_ < kTransferClocks) {
            Clock((port & dataLine_) != 0);
        }
        port_ = port;
    }

    int Decode(uint8_t slot) const { return IsALaw() ? DecodeALaw(slot) : DecodeMuLaw(slot); }

    // The next time-slot to send: the analogue input, and the generator's tones on top of it.
    uint8_t Encode(int input)
    {
        if ((registers_[kGenerator] & kBothTonesOn) == kBothTonesOn) {
            input += TonePair(registers_[kFirstTone] * kHertzPerStep, registers_[kSecondTone] * kHertzPerStep,
                              toneSample_++);
        }
        return IsALaw() ? EncodeALaw(input) : EncodeMuLaw(input);
    }

    uint8_t Register(int number) const { return registers_[number]; }

private:
    enum RegisterNumber { kCoding = 15, kGenerator = 24, kToneLevel = 25, kFirstTone = 26, kSecondTone = 27 };

    static constexpr uint8_t kSelect = 0x01;
    static constexpr uint8_t kClock = 0x02;
    static constexpr int kCommandClocks = 8;
    static constexpr int kTransferClocks = 16;
    static constexpr uint8_t kReadCommand = 0x80;
    static constexpr uint8_t kALaw = 0x20;
    static constexpr uint8_t kReset = 0x80;
    static constexpr uint8_t kBothTonesOn = 0xC0;
    static constexpr double kHertzPerStep = 7.8125;

    bool IsALaw() const { return (registers_[kCoding] & kALaw) != 0; }

    void ResetRegisters()
    {
        registers_ = {};
        registers_[kToneLevel] = 0x88;
    }

    void Clock(bool data)
    {
        shifted_ = shifted_ << 1 | (data ? 1 : 0);
        reply_ <<= 1;
        if (++clocks_ == kCommandClocks) {
            command_ = shifted_;
        }
        const size_t number = command_ >> 1 & (registers_.size() - 1);
        const bool read = (command_ & kReadCommand) != 0;
        if (read && clocks_ == kCommandClocks) {
            reply_ = registers_[number];
        } else if (!read && clocks_ == kTransferClocks) {
            if (number == kCoding && (shifted_ & kReset) != 0) {
                ResetRegisters();
            }
            registers_[number] = shifted_;
        }
    }

    uint8_t dataLine_;
    uint8_t port_ = 0;
    uint8_t clocks_ = 0;
    uint8_t shifted_ = 0;
    uint8_t command_ = 0;
    uint8_t reply_ = 0;
    [[maybe_unused]] std::array<uint8_t, 2> unused_{};
    uint32_t toneSample_ = 0;
    std::array<uint8_t, 64> registers_{};
};

} // namespace sim
