// An E1/T1 framer. It exchanges a LineFrame with the far end every 125 µs: the slots, with the service
// bits, alarms and robbed bits travelling beside them. Link state, alarms, loops and the event registers
// are modelled. The Si bits travel in the places of the E1 frame format in use, and only as many groups of
// robbed bits as the T1 frame format carries. The payload loop sends the received slots back inside the
// framer's own frame; the remote loop turns the whole line round, so the far end gets back all it sent.
// Of the analogue side only an open transmit line is modelled: a transmitter that is on with no cable to
// drive. Not modelled: line coding, CRC multiframes, slips, the rest of the analogue side (a short on the
// line among it), the jitter attenuator that a remote loop may pass through, and a receiver that expects
// another frame format than the far end sends.
#pragma once

#include "bus.h"

#include <algorithm>
#include <span>

namespace sim {

using SaBits = std::array<uint8_t, 5>;
using RobbedBits = std::array<uint8_t, 12>; // three bytes for each of the groups A to D
constexpr uint8_t kBothSiBits = 0x03;

// What is on the cable for one frame. As it stands, it is a dead line.
struct LineFrame {
    Slots slots = kIdleSlots;
    bool signal = false;
    bool t1 = false;
    uint8_t alarms = 0;
    uint8_t siBits = kBothSiBits; // the first Si bit in bit 1, the second in bit 0
    SaBits saBits = AllOnes<5>();
    uint8_t robbedGroups = 0; // once in a multiframe, the groups of robbed bits that follow
    RobbedBits robbedBits{};
};

class Framer {
public:
    static constexpr int kRegisters = 0x80;

    Framer()
    {
        std::fill_n(&registers_[kEventMasks], kEventRegisters + 1, kAllOnes);
        registers_[kPulseShape1] = 0x03;
        registers_[kLineDriver] = kTransmitterOff;
        registers_[kLineStatus] = kLossOfSignal | kLossOfAlignment;
        registers_[kSignallingStatus] = 0x58;
    }

    bool Interrupting() const { return (Pending(0) | Pending(1) | Pending(2) | Pending(3)) != 0; }

    // Whether every field holds a value that the chip can come to: a saved state may have been changed.
    bool Intact() const
    {
        const LineFrame& line = arrived_;
        return IsBool(line.signal) && IsBool(line.t1) &&
               (line.alarms & ~(kAis | kAuxiliary | kRemoteAlarm)) == 0 && line.siBits <= kBothSiBits &&
               line.robbedGroups * kGroupBytes <= std::ssize(line.robbedBits) &&
               frameInMultiframe_ < kT1MultiframeLength && InRange(huntingFor_, Duration{}, kResyncTime);
    }

    uint8_t Read(int reg)
    {
        if (reg >= kEvents && reg < kEvents + kEventRegisters) {
            const uint8_t events = Pending(reg - kEvents);
            registers_[reg] = 0;
            return events;
        }
        if (reg == kEventSummary) {
            uint8_t summary = 0;
            for (int group = 0; group < kEventRegisters; ++group) {
                summary |= (Pending(group) != 0 ? 1 : 0) << group;
            }
            return summary;
        }
        return IsRobbedBits(reg) ? receivedRobbedBits_[reg - kRobbedBits] : registers_[reg];
    }

    void Write(int reg, uint8_t value)
    {
        if (reg == kCommand && (value & kResetTransmitter) != 0) {
            Raise(kTransmitPoolReady);
        }
        if (reg == kMode0 && RisingEdge(registers_[reg], value, kForceResync)) {
            huntingFor_ = kResyncTime;
        }
        if (IsRobbedBits(reg)) {
            sentRobbedBits_[reg - kRobbedBits] = value;
        } else if (reg < kFirstStatusRegister) {
            registers_[reg] = value;
        }
    }

    // What the host last wrote to the robbed-bit registers; the line shows only the groups of the format.
    const RobbedBits& RobbedBitsToSend() const { return sentRobbedBits_; }

    LineFrame Transmit(const Slots& payload)
    {
        const bool multiframeEnds = AdvanceMultiframe();
        if (Has(kLineDriver, kTransmitterOff)) {
            return LineFrame{};
        }
        if (Has(kLineMode1, kRemoteLoop)) {
            return arrived_;
        }
        LineFrame frame;
        frame.signal = true;
        frame.t1 = IsT1();
        frame.alarms = (Has(kMode1, kSendAis) ? kAis : 0) |
                       (Has(kSpareBits, kSendAuxiliary) ? kAuxiliary : 0) |
                       (!IsT1() && Has(kServiceWord, kSendRemoteAlarm) ? kRemoteAlarm : 0);
        if ((frame.alarms & kAis) == 0) {
            frame.slots = Has(kMode2, kPayloadLoop) ? received_ : payload;
        }
        if (IsT1()) {
            KeepT1Payload(frame.slots);
            if (multiframeEnds && Has(kSpareBits, kRobBits)) {
                frame.robbedGroups = RobbedGroups();
                std::copy_n(sentRobbedBits_.begin(), kGroupBytes * frame.robbedGroups,
                            frame.robbedBits.begin());
            }
        } else {
            frame.siBits = SiBitsToSend();
            frame.saBits = SaBitsToSend();
        }
        return frame;
    }

    void SenseTransmitLine(bool cabled)
    {
        const uint8_t status = !cabled && !Has(kLineDriver, kTransmitterOff) ? kTransmitLineOpen : 0;
        if (status != registers_[kTransmitLineStatus]) {
            registers_[kTransmitLineStatus] = status;
            Raise(kTransmitLineChanged);
        }
    }

    const Slots& Receive(const LineFrame& line)
    {
        static constexpr LineFrame kNothing;
        arrived_ = line;
        const bool aligned = line.signal && line.t1 == IsT1() && huntingFor_ == 0s;
        huntingFor_ = std::max(huntingFor_ - kFrameTime, Duration{});
        const LineFrame& frame = aligned ? line : kNothing;

        SetLineStatus((line.signal ? 0 : kLossOfSignal) | (aligned ? 0 : kLossOfAlignment) | frame.alarms |
                      (Has(kMode0, kSimulateAlarms) ? kAis | kRemoteAlarm : 0));
        StoreSiBits(frame.siBits);
        std::copy(frame.saBits.begin(), frame.saBits.end(), &registers_[kReceivedSaBits]);
        const auto groups = std::span(frame.robbedBits).first(kGroupBytes * frame.robbedGroups);
        if (!std::ranges::equal(groups, std::span(receivedRobbedBits_).first(groups.size()))) {
            std::ranges::copy(groups, receivedRobbedBits_.begin());
            Raise(kSignallingChanged);
        }
        received_ = frame.slots;
        if (IsT1()) {
            KeepT1Payload(received_);
        }
        return received_;
    }

private:
    enum Register {
        kCommand = 0x02,
        kEventMasks = 0x14,
        kMode0 = 0x1A,
        kMode1 = 0x1B,
        kMode2 = 0x1C,
        kServiceWord = 0x1E,
        kSpareBits = 0x1F,
        kPulseShape1 = 0x25,
        kLineDriver = 0x26,
        kSentSaBits = 0x2A,
        kLineMode1 = 0x35,
        kFirstStatusRegister = 0x4C,
        kLineStatus = 0x4C,
        kTransmitLineStatus = 0x4D,
        kReceivedServiceWord = 0x4E,
        kReceivedSpareBits = 0x4F,
        kReceivedSaBits = 0x5C,
        kSignallingStatus = 0x64,
        kEvents = 0x68,
        kEventSummary = 0x6E,
        kRobbedBits = 0x70,
    };
    static constexpr int kEventRegisters = 4;

    static constexpr uint8_t kResetTransmitter = 0x01;                                // kCommand
    static constexpr uint8_t kSimulateAlarms = 0x01, kForceResync = 0x02;             // kMode0
    static constexpr uint8_t kSendAis = 0x01, kSendMultiframe = 0x08, kT1Mode = 0x10, // kMode1
        kSaFromRegisters = 0x20;
    static constexpr uint8_t kPayloadLoop = 0x04, kReceiveMultiframe = 0x80;                  // kMode2
    static constexpr uint8_t kT1FrameFormat = 0x03, kSa4 = 0x10, kSendRemoteAlarm = 0x20;     // kServiceWord
    static constexpr uint8_t kRobBits = 0x40, kSendAuxiliary = 0x80;                          // kSpareBits
    static constexpr uint8_t kTransmitterOff = 0x40;                                          // kLineDriver
    static constexpr uint8_t kRemoteLoop = 0x02;                                              // kLineMode1
    static constexpr uint8_t kAuxiliary = 0x08, kRemoteAlarm = 0x10, kLossOfAlignment = 0x20, // kLineStatus
        kAis = 0x40, kLossOfSignal = 0x80;
    static constexpr uint8_t kTransmitLineOpen = 0x01; // kTransmitLineStatus

    // Where the framer keeps the two Si bits depends on the frame format.
    struct Place {
        Register reg;
        uint8_t bit;
    };
    struct SiPlaces {
        Place first;
        Place second;
    };
    static constexpr SiPlaces kSentInMultiframe{{kSpareBits, 0x02}, {kSpareBits, 0x01}};
    static constexpr SiPlaces kSentInDoubleFrame{{kSpareBits, 0x04}, {kServiceWord, 0x80}};
    static constexpr SiPlaces kReceivedInMultiframe{{kReceivedSpareBits, 0x02}, {kReceivedSpareBits, 0x01}};
    static constexpr SiPlaces kReceivedInDoubleFrame{{kReceivedSpareBits, 0x04},
                                                     {kReceivedServiceWord, 0x80}};
    static constexpr uint8_t kFirstSi = 0x02, kSecondSi = 0x01; // in LineFrame::siBits

    // By T1 frame format: F12, F4, ESF, F72.
    static constexpr uint8_t kRobbedGroupsOfFormat[] = {2, 0, 4, 2};
    static constexpr int kGroupBytes = 3;

    struct Event {
        int group;
        uint8_t bit;
    };
    static constexpr Event kNoEvent{0, 0};
    static constexpr Event kSignallingChanged{0, 0x08};
    static constexpr Event kTransmitPoolReady{1, 0x01};
    static constexpr Event kTransmitLineChanged{1, 0x02};
    static constexpr Event kSignallingEmpty{1, 0x80};
    static constexpr Event kRemoteAlarmBegan{2, 0x01};
    static constexpr Event kRemoteAlarmEnded{2, 0x02};
    static constexpr Event kSignalLost{2, 0x04};
    static constexpr Event kAisBegan{2, 0x08};
    static constexpr Event kAlignmentLost{2, 0x40};
    static constexpr Event kAlignmentFound{2, 0x80};
    static constexpr Event kAuxiliaryBegan{3, 0x04};
    static constexpr Event kLinkChanged{3, 0x80};

    struct Condition {
        uint8_t statusBit;
        Event began;
        Event ended;
    };
    static constexpr Condition kConditions[] = {
        {kLossOfSignal, kSignalLost, kNoEvent},
        {kLossOfAlignment, kAlignmentLost, kAlignmentFound},
        {kLossOfAlignment, kLinkChanged, kLinkChanged},
        {kAis, kAisBegan, kNoEvent},
        {kRemoteAlarm, kRemoteAlarmBegan, kRemoteAlarmEnded},
        {kAuxiliary, kAuxiliaryBegan, kNoEvent},
    };

    static constexpr int kE1MultiframeLength = 16;
    static constexpr int kT1MultiframeLength = 24;
    static constexpr int kT1Channels = 24;
    static constexpr Duration kResyncTime = 2 * kFrameTime;

    static bool IsRobbedBits(int reg)
    {
        return reg >= kRobbedBits && reg < kRobbedBits + int{sizeof(RobbedBits)};
    }

    static void KeepT1Payload(Slots& slots)
    {
        slots[0] = kAllOnes;
        std::fill(slots.begin() + 1 + kT1Channels, slots.end(), kAllOnes);
    }

    bool Has(Register reg, uint8_t bit) const { return (registers_[reg] & bit) != 0; }
    bool Has(Place place) const { return Has(place.reg, place.bit); }
    bool IsT1() const { return Has(kMode1, kT1Mode); }
    uint8_t Pending(int group) const
    {
        return registers_[kEvents + group] & ~registers_[kEventMasks + group];
    }
    void Raise(Event event)
    {
        registers_[kEvents + event.group] |= event.bit & ~registers_[kEventMasks + event.group];
    }

    bool AdvanceMultiframe()
    {
        if (++frameInMultiframe_ < (IsT1() ? kT1MultiframeLength : kE1MultiframeLength)) {
            return false;
        }
        frameInMultiframe_ = 0;
        Raise(kSignallingEmpty);
        return true;
    }

    uint8_t RobbedGroups() const { return kRobbedGroupsOfFormat[registers_[kServiceWord] & kT1FrameFormat]; }

    uint8_t SiBitsToSend() const
    {
        const SiPlaces& places = Has(kMode1, kSendMultiframe) ? kSentInMultiframe : kSentInDoubleFrame;
        return (Has(places.first) ? kFirstSi : 0) | (Has(places.second) ? kSecondSi : 0);
    }

    void StoreSiBits(uint8_t bits)
    {
        const SiPlaces& places =
            Has(kMode2, kReceiveMultiframe) ? kReceivedInMultiframe : kReceivedInDoubleFrame;
        registers_[kReceivedServiceWord] = registers_[kReceivedSpareBits] = 0;
        registers_[places.first.reg] |= (bits & kFirstSi) != 0 ? places.first.bit : 0;
        registers_[places.second.reg] |= (bits & kSecondSi) != 0 ? places.second.bit : 0;
    }

    // Each Sa bit occurs eight times in a multiframe, so each has a byte.
    SaBits SaBitsToSend() const
    {
        SaBits bits;
        for (size_t i = 0; i < bits.size(); ++i) {
            const uint8_t steady = Has(kServiceWord, kSa4 >> i) ? kAllOnes : 0;
            bits[i] = Has(kMode1, kSaFromRegisters) ? registers_[kSentSaBits + i] : steady;
        }
        return bits;
    }

    void SetLineStatus(uint8_t status)
    {
        const uint8_t changed = status ^ registers_[kLineStatus];
        if (changed == 0) {
            return;
        }
        registers_[kLineStatus] = status;
        for (const Condition& condition : kConditions) {
            if ((changed & condition.statusBit) != 0) {
                Raise((status & condition.statusBit) != 0 ? condition.began : condition.ended);
            }
        }
    }

    std::array<uint8_t, kRegisters> registers_{};
    RobbedBits sentRobbedBits_{};
    RobbedBits receivedRobbedBits_{};
    Slots received_ = kIdleSlots;
    LineFrame arrived_; // as the line brought it, for the remote loop
    uint8_t frameInMultiframe_ = 0;
    [[maybe_unused]] uint8_t unused_ = 0;
    Duration huntingFor_{};
};

} // namespace sim
