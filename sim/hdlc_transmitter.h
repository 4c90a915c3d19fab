// The transmit side of one pipe of the HDLC controller: it walks a chain of descriptors and yields
// time-slots, transparently or as HDLC. Fill counts have no effect on a transparent pipe.
#pragma once

#include "hdlc_line_code.h"
#include "hdlc_memory.h"

namespace sim::hdlc {

class Transmitter {
public:
    // Whether every field holds a value that the transmitter can come to: a saved state may have been
    // changed.
    bool Intact() const
    {
        return setUp_.Intact() && IsBool(running_) && octetsLeft_ <= kMostCount && IsBool(finished_) &&
               IsBool(inFrame_) && run_ < kDataRun && flagsOwed_ <= kFillCountBits + 1 &&
               line_.Intact(BitQueue::kCapacity);
    }

    bool Running() const { return running_; }
    void Stop() { running_ = false; }

    void Start(const Dma& dma, const ChannelSetUp& setUp)
    {
        *this = Transmitter{};
        running_ = true;
        setUp_ = setUp;
        Enter(dma, setUp.firstDescriptor);
    }

    // Bits outside the mask are ones.
    uint8_t NextSlot(const Dma& dma, uint8_t mask)
    {
        if (!setUp_.framed) {
            return HasOctet(dma) ? TakeOctet(dma) | ~mask : kAllOnes;
        }
        if (line_.count < 8) {
            Encode(dma);
        }
        if (mask == kAllOnes) {
            return kReversed[line_.Pop(8)];
        }
        uint8_t slot = ~mask;
        for (int bit = 7; bit >= 0; --bit) {
            slot |= line_.Pop(mask >> bit & 1) << bit;
        }
        return slot;
    }

private:
    enum Offset { kControl = 0, kData = 4, kNext = 8 };
    static constexpr uint32_t kFillCountBits = 0x7FF;
    static constexpr int kMostDescriptorsPerOctet = 16;

    void Enter(const Dma& dma, uint32_t descriptor)
    {
        descriptor_ = descriptor;
        control_ = dma.Read(descriptor + kControl);
        data_ = dma.Read(descriptor + kData);
        octetsLeft_ = CountOf(control_);
        finished_ = false;
        dma.Write(setUp_.currentDescriptorWord, descriptor);
    }

    // Moves along the chain until there is an octet to send, a frame has ended or Hold bars the way.
    bool HasOctet(const Dma& dma)
    {
        for (int steps = 0; octetsLeft_ == 0; ++steps) {
            if (!finished_) {
                finished_ = true;
                if ((control_ & kHostInterrupt) != 0) {
                    dma.Post(setUp_.pipe | kHostInterruptEvent);
                }
                if (inFrame_ && (control_ & kFrameEnd) != 0) {
                    CloseFrame(dma);
                    return false;
                }
            }
            if (steps == kMostDescriptorsPerOctet || (dma.Read(descriptor_ + kControl) & kHold) != 0) {
                return false;
            }
            Enter(dma, dma.Read(descriptor_ + kNext));
        }
        return true;
    }

    uint8_t TakeOctet(const Dma& dma)
    {
        --octetsLeft_;
        return dma.ram.Read<uint8_t>(data_++);
    }

    // Adds at least eight bits to those waiting for the line.
    void Encode(const Dma& dma)
    {
        if (flagsOwed_ == 0 && HasOctet(dma)) {
            const uint8_t octet = TakeOctet(dma);
            crc_ = AddToCrc(inFrame_ ? crc_ : kCrcStart, octet);
            inFrame_ = true;
            PushStuffed(octet);
        } else if (inFrame_) {
            line_.Push(kAllOnes, 8);
            EndFrame(dma, 1, kErrorEvent);
        } else {
            line_.Push(kFlag, 8);
            flagsOwed_ -= flagsOwed_ > 0 ? 1 : 0;
        }
    }

    void PushStuffed(uint8_t octet)
    {
        const Recoded& stuffed = kStuffed[run_][octet];
        line_.Push(stuffed.bits, stuffed.count);
        run_ = stuffed.run;
    }

    void CloseFrame(const Dma& dma)
    {
        const uint16_t check = ~crc_;
        PushStuffed(check & 0xFF);
        PushStuffed(check >> 8);
        EndFrame(dma, (control_ & kFillCountBits) + 1, 0);
    }

    void EndFrame(const Dma& dma, uint16_t flags, uint32_t errorEvent)
    {
        inFrame_ = false;
        run_ = 0;
        flagsOwed_ = flags;
        dma.Post(setUp_.pipe | kFrameEvent | errorEvent);
    }

    ChannelSetUp setUp_;
    bool running_ = false;
    [[maybe_unused]] std::array<uint8_t, 3> unused1_{};

    uint32_t descriptor_ = 0;
    uint32_t control_ = 0;
    uint32_t data_ = 0;
    uint16_t octetsLeft_ = 0;
    bool finished_ = false;

    bool inFrame_ = false;
    uint8_t run_ = 0;
    [[maybe_unused]] uint8_t unused2_ = 0;
    uint16_t crc_ = 0;
    uint16_t flagsOwed_ = 1;
    [[maybe_unused]] std::array<uint8_t, 6> unused3_{};
    BitQueue line_;
};

} // namespace sim::hdlc
