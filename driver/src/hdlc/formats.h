// What the driver and the HDLC controller share in board memory.
//
//   HdlcStartAddress + 0x0000   the control block
//                    + 0x0400   the interrupt queue
//                    + 0x4400   for each pipe: transmit descriptors, receive descriptors, then their buffers
//                      ...      the data pool, up to memLimit
#pragma once

#include "core/state.h"

namespace ixora {

constexpr uint32_t kQueueOffset = 0x400;
constexpr uint32_t kPipeAreasOffset = 0x4400;
constexpr uint16_t kQueueLength = 992;

// ---- Descriptors

// In the control word; kFrameEnd and the count also in a receive descriptor's status.
constexpr uint32_t kFrameEnd = 1U << 31;
constexpr uint32_t kHold = 1U << 30;
constexpr uint32_t kHostInterrupt = 1U << 29;
constexpr int kCountShift = 16;
constexpr uint32_t kCountBits = 0x1FFFU << kCountShift;
constexpr uint32_t kFillCountBits = 0x07FF; // transmit: flags behind a frame, less one
constexpr uint32_t kTxOptionBits = 0x8800;  // transmit: always 0

// In a receive descriptor's status.
constexpr uint32_t kComplete = 1U << 30;
constexpr uint8_t ErrorsOf(uint32_t status) { return status >> 8 & 0xFF; }

constexpr uint16_t CountOf(uint32_t word) { return (word & kCountBits) >> kCountShift; }
constexpr uint32_t CountField(uint32_t count) { return count << kCountShift & kCountBits; }
constexpr uint32_t FillCountField(uint32_t fillCount) { return (fillCount - 1) & kFillCountBits; }
constexpr uint32_t Replaced(uint32_t word, uint32_t mask, uint32_t bits) { return (word & ~mask) | bits; }

struct TxDescriptor {
    uint32_t control;
    BoardAddress data;
    BoardAddress next;
};
static_assert(sizeof(TxDescriptor) == 12);

struct RxDescriptor {
    uint32_t control;
    uint32_t status;
    BoardAddress data;
    BoardAddress next;
};
static_assert(sizeof(RxDescriptor) == 16);

// ---- The control block

struct ChannelSpecification {
    uint16_t options;
    uint8_t command;
    uint8_t eventMask;
    BoardAddress firstRxDescriptor;
    BoardAddress firstTxDescriptor;
    uint8_t internalBuffer;
    uint8_t notUsed[3];
};
static_assert(sizeof(ChannelSpecification) == 16 && offsetof(ChannelSpecification, internalBuffer) == 12);

struct TimeSlotHalf {
    uint8_t mask;
    uint8_t pipe;
};

struct TimeSlotWord {
    TimeSlotHalf receive;
    TimeSlotHalf transmit;
};

struct HdlcControlBlock {
    uint32_t action;
    BoardAddress queueAddress;
    uint32_t queueLengthCode; // in units of 16 words, less one
    TimeSlotWord timeSlots[IXORA_TIME_SLOTS];
    ChannelSpecification channels[IXORA_PIPES];
    BoardAddress currentRxDescriptor[IXORA_PIPES]; // these two are written by the controller
    BoardAddress currentTxDescriptor[IXORA_PIPES];
};
static_assert(sizeof(HdlcControlBlock) == 908 && offsetof(HdlcControlBlock, timeSlots) == 12 &&
              offsetof(HdlcControlBlock, channels) == 140 &&
              offsetof(HdlcControlBlock, currentRxDescriptor) == 652 &&
              offsetof(HdlcControlBlock, currentTxDescriptor) == 780);

// HdlcControlBlock::action. Its count field is maxFrameLen.
constexpr uint32_t kActionHighwayFormat = 0xA0000000;
constexpr uint32_t kActionConfigure = 1U << 15;
constexpr uint32_t kActionCommand = 1U << 14;
constexpr int kActionPipeShift = 8;
constexpr uint32_t kActionPipeBits = 0x1FU << kActionPipeShift;
constexpr uint32_t kActionReset = 1U << 6;
constexpr uint32_t kActionSetUpQueue = 1U << 2;

// ChannelSpecification::command holds a command for each direction, with their bits interleaved.
enum ChannelCommand : uint8_t { kCommandNone = 0, kCommandOff = 2, kCommandPrepare = 3, kCommandStart = 5 };
constexpr uint8_t ReceiveCommandBits(uint8_t command) { return (command & 0x3) | (command & 0x4) << 4; }
constexpr uint8_t TransmitCommandBits(uint8_t command) { return (command & 0x7) << 3 | (command & 0x8) >> 1; }
constexpr uint8_t kCommandIsConfiguration = 0x80;

// ---- Interrupt queue words

constexpr uint32_t kEventPipeBits = 0x1F;
constexpr uint32_t kEventReceive = 1U << 5;
constexpr uint32_t kEventInternalBuffer = 1U << 8;
constexpr uint32_t kEventError = 1U << 9;
constexpr uint32_t kEventShortFrame = 1U << 10;
constexpr uint32_t kEventTimeFill = 1U << 11;
constexpr uint32_t kEventFrame = 1U << 12;
constexpr uint32_t kEventHostInterrupt = 1U << 13;
constexpr uint32_t kEventRefused = 1U << 14;
constexpr uint32_t kEventAcknowledged = 1U << 15;
constexpr uint32_t kEventContentBits = 0x07FFFFE0;
constexpr uint32_t kEventValid = 1U << 31;

} // namespace ixora
