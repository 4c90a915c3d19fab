// A DTMF transceiver on the analogue side of a codec. It sounds the code it was given while its tone bit is
// set; with its interrupt enabled it paces the codes, a burst and a pause each. Its second control register
// and call-progress detection are not modelled.
#pragma once

#include "bus.h"
#include "dtmf_detector.h"

#include <utility>

namespace sim {

class DtmfTransceiver {
public:
    static constexpr int kRegisters = 2;

    bool Interrupting() const { return Paced() && (status_ & kRequest) != 0; }

    // Whether every field holds a value that the chip can come to: a saved state may have been changed.
    bool Intact() const
    {
        return IsBool(secondControlNext_) && (status_ & ~(kRequest | kTransmitEmpty | kCodeReceived)) == 0 &&
               sentCode_ < kCodeOfKey.size() && receivedCode_ < kCodeOfKey.size() && phase_ <= Phase::Pause &&
               InRange(inPhaseFor_, Duration{}, kPhaseTime) && detector_.Intact();
    }

    uint8_t Read(int reg) { return reg == kData ? receivedCode_ : std::exchange(status_, 0); }

    void Write(int reg, uint8_t value)
    {
        if (reg == kData) {
            sentCode_ = value & 0xF;
            phase_ = Phase::Burst;
            inPhaseFor_ = {};
        } else if (secondControlNext_) {
            secondControlNext_ = false;
        } else {
            control_ = value;
            secondControlNext_ = (value & kSelectSecondControl) != 0;
        }
    }

    int NextSample()
    {
        const bool sounding = (control_ & kToneOn) != 0 && (!Paced() || phase_ == Phase::Burst);
        if (Paced() && phase_ != Phase::Idle) {
            Pace();
        }
        if (!sounding) {
            return 0;
        }
        const auto key = std::find(kCodeOfKey.begin(), kCodeOfKey.end(), sentCode_) - kCodeOfKey.begin();
        return TonePair(kDtmfRowHertz[key / 4], kDtmfColumnHertz[key % 4], toneSample_++);
    }

    void Hear(int sample)
    {
        if (const std::optional<int> key = detector_.Hear(sample)) {
            receivedCode_ = kCodeOfKey[*key];
            Signal(kCodeReceived);
        }
    }

private:
    enum Register { kData, kControlAndStatus };
    enum class Phase : uint8_t { Idle, Burst, Pause };

    static constexpr uint8_t kToneOn = 0x01, kInterruptOn = 0x04, kSelectSecondControl = 0x08;
    static constexpr uint8_t kRequest = 0x01, kTransmitEmpty = 0x02, kCodeReceived = 0x04;
    static constexpr Duration kPhaseTime = 50ms;

    // The keypad, row by row: 1 2 3 A, 4 5 6 B, 7 8 9 C, * 0 # D.
    static constexpr std::array<uint8_t, 16> kCodeOfKey = {1, 2, 3, 13, 4,  5,  6,  14,
                                                           7, 8, 9, 15, 11, 10, 12, 0};

    bool Paced() const { return (control_ & kInterruptOn) != 0; }
    void Signal(uint8_t cause) { status_ |= cause | (Paced() ? kRequest : 0); }

    void Pace()
    {
        inPhaseFor_ += kFrameTime;
        if (inPhaseFor_ < kPhaseTime) {
            return;
        }
        inPhaseFor_ = {};
        if (phase_ == Phase::Pause) {
            Signal(kTransmitEmpty);
        }
        phase_ = phase_ == Phase::Burst ? Phase::Pause : Phase::Idle;
    }

    uint8_t control_ = 0;
    bool secondControlNext_ = false;
    uint8_t status_ = 0;
    uint8_t sentCode_ = 0;
    uint8_t receivedCode_ = 0;
    Phase phase_ = Phase::Idle;
    [[maybe_unused]] std::array<uint8_t, 2> unused1_{};
    Duration inPhaseFor_{};
    uint32_t toneSample_ = 0;
    DtmfDetector detector_;
    [[maybe_unused]] std::array<uint8_t, 4> unused2_{};
};

} // namespace sim
