// The receive side of one pipe of the HDLC controller: it takes time-slots, transparently or as HDLC, and
// fills a chain of descriptors. Short-frame and idle-change events are not modelled.
#pragma once

#include "hdlc_line_code.h"
#include "hdlc_memory.h"

#include <tuple>

namespace sim::hdlc {

// Turns the slots of one pipe into octets in board memory. A transparent slot is stored as it
// comes; a framed one loses its stuffed zeros, passes through line_ and reaches the descriptors an
// octet at a time, until a flag or an abort closes the frame. Start must come first, and the
// caller has to ask Running, as TakeSlot does not. A descriptor is opened by its first octet:
// filled_ at zero means that it is not open yet.
class Receiver {
public:
    // Whether every field holds a value that the receiver can come to: a saved state may have been changed.
    bool Intact() const
    {
        return setUp_.Intact() && maxFrameLength_ <= kMostCount && IsBool(running_) && size_ <= kMostCount &&
               filled_ <= size_ && IsBool(inFrame_) && run_ <= kAbortRun && line_.Intact(kBitsHeldBack + 7);
    }

    bool Running() const { return running_; }
    void Stop() { running_ = false; }

    void Start(const Dma& dma, const ChannelSetUp& setUp, uint16_t maxFrameLength)
    {
        *this = Receiver{};
        running_ = true;
        setUp_ = setUp;
        maxFrameLength_ = maxFrameLength;
        MoveTo(dma, setUp.firstDescriptor);
    }

    void TakeSlot(const Dma& dma, uint8_t slot, uint8_t mask)
    {
        if (!setUp_.framed) {
            // Bits outside the mask are stored as ones: slot 0x35 under mask 0xF0 becomes 0x3F.
            StoreTransparent(dma, slot | ~mask);
            return;
        }
        if (idle_ == Slot{slot, mask}) {
            return;
        }
        // The skip holds only in the state in which idle_ was noted, so any other slot clears it.
        idle_ = {};
        const Recoded& unstuffed = kUnstuffed[run_][kReversed[slot]];
        // The table takes all eight bits and does not tell at which one a frame ended, so part
        // slots and delimiters go bit by bit.
        if (mask == kAllOnes && !unstuffed.delimits) {
            TakeBits(dma, unstuffed);
        } else {
            TakeBitByBit(dma, {slot, mask});
        }
    }

private:
    enum Offset { kControl = 0, kStatus = 4, kData = 8, kNext = 12 };
    enum StatusBit : uint32_t {
        kAborted = 0x0200,
        kTooLong = 0x0800,
        kBadCrc = 0x1000,
        kPartialOctet = 0x2000
    };

    // Bits count as data only once a CRC and the start of a flag could follow them.
    static constexpr int kBitsHeldBack = 16 + 1 + kDataRun;

    struct Slot {
        uint8_t bits = 0;
        uint8_t mask = 0;

        bool operator==(const Slot&) const = default;
    };

    void TakeBitByBit(const Dma& dma, Slot slot)
    {
        const auto state = [this] { return std::tuple(length_, inFrame_, run_, line_.bits, line_.count); };
        const auto before = state();
        for (int bit = 7; bit >= 0; --bit) {
            if ((slot.mask >> bit & 1) != 0) {
                TakeBit(dma, slot.bits >> bit & 1);
            }
        }
        // With no octet stored, an unchanged state means that the same slot would again do
        // nothing.
        if (length_ == 0 && state() == before) {
            idle_ = slot;
        }
    }

    void TakeBit(const Dma& dma, int bit)
    {
        Recoded unstuffed{.run = run_};
        unstuffed.Unstuff(bit);
        TakeBits(dma, unstuffed);
        if (unstuffed.delimits) {
            // Six ones came before this bit: a zero makes them a flag, a seventh one an abort.
            const bool aborted = bit != 0;
            if (inFrame_ && length_ > 0) {
                CloseFrame(dma, aborted ? kAborted : FrameErrors());
            }
            inFrame_ = !aborted;
            line_ = {};
            length_ = 0;
            crc_ = kCrcStart;
            // Must follow CloseFrame, which moves descriptor_ on to the next in the chain.
            frameStart_ = descriptor_;
            descriptorsFilled_ = 0;
        }
    }

    void TakeBits(const Dma& dma, const Recoded& unstuffed)
    {
        // Kept up outside a frame too, or the flag that opens one would go unseen.
        run_ = unstuffed.run;
        if (!inFrame_) {
            return;
        }
        line_.Push(unstuffed.bits, unstuffed.count);
        if (line_.count >= kBitsHeldBack + 8) {
            StoreFramed(dma, line_.Pop(8));
        }
    }

    uint32_t FrameErrors() const
    {
        // The 22 bits left over are the CRC, then a zero and five ones of the flag, whose last two
        // bits are never queued. Three bits too many in the frame leave 25.
        if (line_.count != kBitsHeldBack) {
            return kPartialOctet | kBadCrc;
        }
        return static_cast<uint16_t>(line_.bits) == static_cast<uint16_t>(~crc_) ? 0 : uint32_t{kBadCrc};
    }

    void StoreTransparent(const Dma& dma, uint8_t octet)
    {
        if (Store(dma, octet) && filled_ == size_) {
            CloseDescriptor(dma, 0);
        }
    }

    // A full descriptor stays open until the next octet, for it may yet be the frame's last.
    void StoreFramed(const Dma& dma, uint8_t octet)
    {
        // After MoveTo, size_ still belongs to the descriptor before, so filled_ has to be tested
        // as well.
        if (filled_ > 0 && filled_ == size_) {
            CloseDescriptor(dma, 0);
            ++descriptorsFilled_;
        }
        if (!Store(dma, octet)) {
            DropFrame(dma);
            return;
        }
        crc_ = AddToCrc(crc_, octet);
        ++length_;
    }

    bool Store(const Dma& dma, uint8_t octet)
    {
        if (filled_ == 0 && !OpenDescriptor(dma)) {
            return false;
        }
        dma.ram.Write(data_ + filled_++, octet);
        return true;
    }

    bool OpenDescriptor(const Dma& dma)
    {
        // Read anew at each try, so the host can lift a hold at any time. reportedHold_ limits the
        // event to one for each hold.
        const uint32_t control = dma.Read(descriptor_ + kControl);
        if ((control & kHold) != 0) {
            if ((control & kHostInterrupt) != 0 && reportedHold_ != descriptor_) {
                reportedHold_ = descriptor_;
                dma.Post(setUp_.pipe | kReceiveEvent | kHostInterruptEvent);
            }
            return false;
        }
        if (reportedHold_ == descriptor_) {
            reportedHold_ = kNoDescriptor;
        }
        size_ = CountOf(control);
        data_ = dma.Read(descriptor_ + kData);
        return size_ > 0;
    }

    void CloseDescriptor(const Dma& dma, uint32_t status)
    {
        // Needs descriptor_ and filled_ as they are before MoveTo. A good frame that ends with
        // five octets here gives 0xC0050000.
        dma.Write(descriptor_ + kStatus, status | kComplete | uint32_t{filled_} << kCountShift);
        MoveTo(dma, dma.Read(descriptor_ + kNext));
    }

    void MoveTo(const Dma& dma, uint32_t descriptor)
    {
        descriptor_ = descriptor;
        filled_ = 0;
        dma.Write(setUp_.currentDescriptorWord, descriptor);
    }

    void CloseFrame(const Dma& dma, uint32_t errors)
    {
        errors |= length_ > maxFrameLength_ ? uint32_t{kTooLong} : 0;
        CloseDescriptor(dma, kFrameEnd | errors);
        dma.Post(setUp_.pipe | kReceiveEvent | kFrameEvent | (errors != 0 ? kErrorEvent : 0));
    }

    // Takes back a frame that ran out of descriptors. If two were filled and the third is held,
    // both status words are cleared, and the next frame starts at the first again.
    void DropFrame(const Dma& dma)
    {
        for (uint32_t descriptor = frameStart_; descriptorsFilled_ > 0; --descriptorsFilled_) {
            dma.Write(descriptor + kStatus, 0);
            descriptor = dma.Read(descriptor + kNext);
        }
        MoveTo(dma, frameStart_);
        inFrame_ = false;
        dma.Post(setUp_.pipe | kReceiveEvent | kFrameEvent);
    }

    static constexpr uint32_t kNoDescriptor = 0xFFFFFFFF;

    ChannelSetUp setUp_;
    uint16_t maxFrameLength_ = 0;
    bool running_ = false;
    [[maybe_unused]] uint8_t unused1_ = 0;

    uint32_t descriptor_ = 0;
    uint32_t data_ = 0;
    uint16_t size_ = 0;
    uint16_t filled_ = 0;
    uint32_t reportedHold_ = kNoDescriptor;

    bool inFrame_ = false;
    // As after an abort, so that six ones and a zero do not pass for a flag before a first zero
    // has come.
    uint8_t run_ = kAbortRun;
    uint16_t crc_ = 0;
    uint16_t descriptorsFilled_ = 0;
    [[maybe_unused]] std::array<uint8_t, 2> unused2_{};
    uint32_t length_ = 0;
    uint32_t frameStart_ = 0;
    [[maybe_unused]] std::array<uint8_t, 4> unused3_{};
    BitQueue line_;
    Slot idle_; // a slot of flags that has just been seen to change nothing, and so will not the next time
    [[maybe_unused]] std::array<uint8_t, 6> unused4_{};
};

} // namespace sim::hdlc
