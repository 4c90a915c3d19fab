// The 32-channel HDLC controller. It works from board memory alone: an Action Request makes it read its
// control block, and it answers through its interrupt queue. Of the channel options only the choice between
// HDLC and transparent is modelled, and of the channel commands only start, off and abort.
#pragma once

#include "hdlc_receiver.h"
#include "hdlc_transmitter.h"

#include <algorithm>
#include <utility>

namespace sim::hdlc {

// Runs the controller one frame at a time. Request only notes what is asked; RunFrame answers it
// once the wait is over, then lets the transmitters fill their slots before the receivers take
// theirs. An answer may set up the interrupt queue, read the slot table and start or stop a pipe,
// so it takes effect in the same frame. The pipes share the one queue, and no request is answered
// until that queue has been set up.
class Controller {
public:
    void Request(uint32_t controlBlock, bool refuse)
    {
        // A request made while another is pending replaces it and starts the wait anew. The second
        // RunFrame from now gives the answer.
        request_ = {.pending = true, .refuse = refuse, .controlBlock = controlBlock, .dueIn = kAnswerTime};
    }

    // Whether every field holds a value that the controller can come to: a saved state may have been changed.
    bool Intact() const
    {
        // The whole list is tested, also beyond count, where Assignments leaves zeros. RunFrame
        // uses slot and pipe as array indexes without a test of its own.
        const auto fits = [](const Assignments& slots) {
            return slots.count >= 0 && slots.count <= kSlotsPerFrame &&
                   std::ranges::all_of(slots.list, [](const Assignment& use) {
                       return use.slot < kSlotsPerFrame && use.pipe < kPipes;
                   });
        };
        return IsBool(request_.pending) && IsBool(request_.refuse) &&
               InRange(request_.dueIn, Duration{}, kAnswerTime) && events_.Intact() &&
               events_.length % kQueueLengthUnit == 0 && events_.length <= kLongestQueue &&
               maxFrameLength_ <= kMostCount && fits(receiveSlots_) && fits(transmitSlots_) &&
               std::ranges::all_of(receivers_, &Receiver::Intact) &&
               std::ranges::all_of(transmitters_, &Transmitter::Intact);
    }

    // True once for any number of events.
    bool TakeInterrupt() { return std::exchange(events_.interrupt, false); }

    Slots RunFrame(Ram& ram, const Slots& received)
    {
        const Dma dma{ram, events_};
        if (request_.pending) {
            // Stays at zero once there, so an answer that finds no room is tried again in every
            // following frame.
            request_.dueIn = std::max(request_.dueIn - kFrameTime, Duration{});
            if (request_.dueIn <= 0s) {
                Answer(dma);
            }
        }
        Slots sent = kIdleSlots;
        for (int i = 0; i < transmitSlots_.count; ++i) {
            const Assignment& use = transmitSlots_.list[i];
            if (transmitters_[use.pipe].Running()) {
                sent[use.slot] = transmitters_[use.pipe].NextSlot(dma, use.mask);
            }
        }
        for (int i = 0; i < receiveSlots_.count; ++i) {
            // A pipe may own several slots; it is then called once for each, in slot order, which
            // keeps its bits in line order.
            const Assignment& use = receiveSlots_.list[i];
            if (receivers_[use.pipe].Running()) {
                receivers_[use.pipe].TakeSlot(dma, received[use.slot], use.mask);
            }
        }
        return sent;
    }

private:
    static constexpr uint32_t kPipeBits = kPipes - 1;
    static constexpr uint32_t kQueueLengthUnit = 16; // events
    static constexpr uint32_t kLongestQueue = 256 * kQueueLengthUnit;
    static constexpr Duration kAnswerTime = 2 * kFrameTime;

    // The tables adjoin: 32 slot words from 12 end at 140, 32 channels of 16 bytes end at 652, and
    // 32 words for reception end at 780.
    enum ControlBlockOffset : uint32_t {
        kAction = 0,
        kQueueAddress = 4,
        kQueueLength = 8,
        kTimeSlots = 12,
        kChannels = 140,
        kCurrentReceive = 652,
        kCurrentTransmit = 780,
    };
    enum ChannelOffset : uint32_t { kOptions = 0, kFirstReceive = 4, kFirstTransmit = 8, kChannelSize = 16 };
    enum ActionBit : uint32_t {
        kSetUpQueue = 1U << 2,
        kCommandChannel = 1U << 14,
        kConfigureChannel = 1U << 15
    };
    enum Command : uint32_t { kOff = 2, kAbort = 3, kStart = 5 };
    static constexpr uint32_t kHdlcMode = 0x06;
    static constexpr uint32_t kSlotInhibited = 1U << 13;

    struct PendingRequest {
        bool pending = false;
        bool refuse = false;
        std::array<uint8_t, 2> unused{};
        uint32_t controlBlock = 0;
        Duration dueIn{};
    };

    struct Assignment {
        uint8_t slot;
        uint8_t pipe;
        uint8_t mask;
    };

    // The slots that are in use in one direction, in slot order.
    struct Assignments {
        std::array<Assignment, kSlotsPerFrame> list{};
        int count = 0;

        void Add(uint8_t slot, uint16_t half)
        {
            // Bits 0 to 7 are the mask, bits 8 to 12 the pipe: 0x03F0 gives pipe 3 the high four
            // bits of the slot, and 0x23F0, with the inhibit bit, gives it nothing.
            const uint8_t mask = half & 0xFF;
            if (mask != 0 && (half & kSlotInhibited) == 0) {
                list[count++] = {slot, static_cast<uint8_t>(half >> 8 & kPipeBits), mask};
            }
        }
    };

    // The bits of the two commands are interleaved in the third byte of a channel's options.
    static uint32_t ReceiveCommand(uint32_t options) { return (options >> 16 & 0x3) | (options >> 20 & 0x4); }
    static uint32_t TransmitCommand(uint32_t options)
    {
        // Bit 18 is the highest bit of this command, above bits 19 to 21. Options of 0x690000
        // start both directions, as each command then reads 5.
        return (options >> 19 & 0x7) | (options >> 15 & 0x8);
    }

    void Answer(const Dma& dma)
    {
        const uint32_t block = request_.controlBlock;
        const uint32_t action = dma.Read(block + kAction);
        // Done before the test for room and even for a request to be refused, since the answer
        // goes into the new queue.
        if ((action & kSetUpQueue) != 0) {
            events_.address = dma.Read(block + kQueueAddress);
            // The byte holds the number of units less one: 0 gives 16 events, 255 gives 4096.
            // Length 0 is thus left to mean that no queue has been set up.
            events_.length = (dma.ram.Read<uint8_t>(block + kQueueLength) + 1) * kQueueLengthUnit;
            events_.next = 0;
            maxFrameLength_ = CountOf(action);
        }
        // Unlike an event, an answer waits for room.
        if (events_.length == 0 || events_.Full(dma.ram)) {
            return;
        }
        request_.pending = false;
        const bool forChannel = (action & (kConfigureChannel | kCommandChannel)) != 0;
        const bool obeyed = !request_.refuse && (!forChannel || ObeyChannelRequest(dma, block, action));
        dma.Post(obeyed ? kAcknowledgedEvent : kRefusedEvent);
    }

    // Changes nothing until both first descriptors have been checked, so a refusal here leaves
    // pipes and slots as they were. For pipe 3 the channel entry is at block + 188, and the
    // current descriptors are reported at block + 664 and block + 792.
    bool ObeyChannelRequest(const Dma& dma, uint32_t block, uint32_t action)
    {
        const uint32_t pipe = action >> 8 & kPipeBits;
        const uint32_t channel = block + kChannels + kChannelSize * pipe;
        const uint32_t options = dma.Read(channel + kOptions);
        const bool framed = (options & kHdlcMode) == kHdlcMode;
        const ChannelSetUp receive{.pipe = pipe,
                                   .framed = framed,
                                   .firstDescriptor = dma.Read(channel + kFirstReceive),
                                   .currentDescriptorWord = block + kCurrentReceive + 4 * pipe};
        const ChannelSetUp transmit{.pipe = pipe,
                                    .framed = framed,
                                    .firstDescriptor = dma.Read(channel + kFirstTransmit),
                                    .currentDescriptorWord = block + kCurrentTransmit + 4 * pipe};
        if (receive.firstDescriptor >= Ram::kSize || transmit.firstDescriptor >= Ram::kSize) {
            return false;
        }

        const bool configure = (action & kConfigureChannel) != 0;
        if (configure) {
            ReadTimeSlots(dma, block);
        }
        // A configure request starts both directions whatever their commands say, even one that is
        // running. A start command alone leaves a running direction at its place in the chain.
        if (Obey(receivers_[pipe], ReceiveCommand(options)) || configure) {
            receivers_[pipe].Start(dma, receive, maxFrameLength_);
        }
        if (Obey(transmitters_[pipe], TransmitCommand(options)) || configure) {
            transmitters_[pipe].Start(dma, transmit);
        }
        return true;
    }

    // Stops the direction if it is told to; true if it is to be started.
    static bool Obey(auto& direction, uint32_t command)
    {
        if (command == kOff || command == kAbort) {
            direction.Stop();
        }
        return command == kStart && !direction.Running();
    }

    void ReadTimeSlots(const Dma& dma, uint32_t block)
    {
        // The table covers all pipes, so both lists are rebuilt whole. Add runs once a slot, which
        // keeps count within the list.
        receiveSlots_ = transmitSlots_ = {};
        for (uint8_t slot = 0; slot < kSlotsPerFrame; ++slot) {
            const uint32_t word = dma.Read(block + kTimeSlots + 4 * slot);
            receiveSlots_.Add(slot, word & 0xFFFF);
            transmitSlots_.Add(slot, word >> 16);
        }
    }

    PendingRequest request_;
    EventQueue events_;
    uint16_t maxFrameLength_ = 0;
    [[maybe_unused]] std::array<uint8_t, 2> unused1_{};
    Assignments receiveSlots_;
    Assignments transmitSlots_;
    [[maybe_unused]] std::array<uint8_t, 4> unused2_{};
    std::array<Receiver, kPipes> receivers_;
    std::array<Transmitter, kPipes> transmitters_;
};

} // namespace sim::hdlc
