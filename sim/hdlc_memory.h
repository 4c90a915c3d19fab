// What the HDLC controller's channels share: the descriptor bits and the interrupt queue in board memory.
#pragma once

#include "ram.h"

namespace sim::hdlc {

// Descriptor control and status words.
constexpr uint32_t kFrameEnd = 1U << 31;
constexpr uint32_t kHold = 1U << 30;     // control
constexpr uint32_t kComplete = 1U << 30; // status
constexpr uint32_t kHostInterrupt = 1U << 29;
constexpr int kCountShift = 16;

constexpr uint16_t kMostCount = 0x1FFF;
constexpr uint16_t CountOf(uint32_t word) { return word >> kCountShift & kMostCount; }

constexpr uint32_t kPipes = 32;

// Interrupt queue words; the low five bits are the pipe.
constexpr uint32_t kReceiveEvent = 1U << 5;
constexpr uint32_t kErrorEvent = 1U << 9;
constexpr uint32_t kFrameEvent = 1U << 12;
constexpr uint32_t kHostInterruptEvent = 1U << 13;
constexpr uint32_t kRefusedEvent = 1U << 14;
constexpr uint32_t kAcknowledgedEvent = 1U << 15;
constexpr uint32_t kValidEvent = 1U << 31;

struct EventQueue {
    uint32_t address = 0;
    uint32_t length = 0;
    uint32_t next = 0;
    bool interrupt = false;
    std::array<uint8_t, 3> unused{};

    bool Intact() const { return IsBool(interrupt) && (length == 0 ? next == 0 : next < length); }

    bool Full(const Ram& ram) const { return (ram.Read<uint32_t>(address + 4 * next) & kValidEvent) != 0; }

    // A word that the host has not handed back is never overwritten: the event is lost instead.
    void Post(Ram& ram, uint32_t event)
    {
        interrupt = true;
        if (!Full(ram)) {
            ram.Write(address + 4 * next, event | kValidEvent);
            next = next + 1 == length ? 0 : next + 1;
        }
    }
};

// The controller's way into board memory.
struct Dma {
    Ram& ram;
    EventQueue& events;

    uint32_t Read(uint32_t address) const { return ram.Read<uint32_t>(address); }
    void Write(uint32_t address, uint32_t word) const { ram.Write(address, word); }
    void Post(uint32_t event) const { events.Post(ram, event); }
};

// What a request tells one direction of a pipe.
struct ChannelSetUp {
    uint32_t pipe = 0;
    bool framed = false;
    std::array<uint8_t, 3> unused{};
    uint32_t firstDescriptor = 0;
    uint32_t currentDescriptorWord = 0; // where the host is told which descriptor is in use

    bool Intact() const { return pipe < kPipes && IsBool(framed); }
};

} // namespace sim::hdlc
