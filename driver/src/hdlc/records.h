// What the host keeps about a board's HDLC controller, its pipes and its data pool.
#pragma once

#include "core/windows.h"
#include "hdlc/formats.h"

namespace ixora {

enum RxState : uint8_t { kRxNotConfigured, kRxOff, kRxOn, kRxPrepared, kRxNotAllowed };
enum TxState : uint8_t { kTxNotConfigured, kTxOff, kTxRunning, kTxPrepared, kTxHeld, kTxNotAllowed };
enum FillState : uint8_t { kNoLoops, kInLoopA, kInLoopB };

struct PipeRecord {
    int16_t number = 0;
    uint16_t type = IXORA_PIPE_TRANSPARENT;
    bool pipeModeBit = false;
    bool configured = false;
    uint16_t fillCount = 2;

    // The receive ring. From rxNext on, the descriptors are the controller's, as far as the one that carries
    // the Hold mark; behind that lie frames that the program has not read.
    RxState rxState = kRxNotConfigured;
    BoardAddress rxDescriptors = 0;
    BoardAddress rxBuffers = 0;
    uint32_t rxDescriptorCount = 0;
    uint16_t rxBufferSize = 0;
    uint32_t rxBytes = 0;
    BoardAddress rxNext = 0;
    BoardAddress rxHold = 0;
    bool rxBuffersFromPool = false;

    // The transmit ring. The controller rests on descriptor txTail, the last one written, which carries Hold.
    TxState txState = kTxNotConfigured;
    BoardAddress txDescriptors = 0;
    BoardAddress txBuffers = 0;
    uint32_t txDescriptorCount = 0;
    uint16_t txBufferSize = 0;
    uint32_t txBytes = 0;
    uint32_t txTail = 0;

    // Patterns and fill-in loops. Each loop is one descriptor.
    bool patternRunning = false;
    FillState fillState = kNoLoops;
    BoardAddress fillLoopA = 0;
    BoardAddress fillLoopB = 0;
    BoardAddress insertStart = 0;

    // SS7
    uint32_t ss7Filter = 0;
    uint32_t fisuCount = 0;
    uint32_t lssuCount = 0;
    uint32_t msuCount = 0;
    uint32_t lastFisuHeader = 0;
    uint16_t fillDataIdA = 0;
    uint16_t fillDataIdB = 0;
    uint16_t messageDataId = 0;

    BoardAddress TxDescriptorAt(uint32_t index) const
    {
        return txDescriptors + sizeof(TxDescriptor) * (index % txDescriptorCount);
    }
    BoardAddress TxBufferAt(uint32_t index) const
    {
        return txBuffers + txBufferSize * (index % txDescriptorCount);
    }
    uint32_t TxDescriptorsFor(uint32_t length) const { return (length + txBufferSize - 1) / txBufferSize; }

    // Walks go by these and not by the links in board memory, so that nothing can lead one out of its ring.
    BoardAddress RxLast() const { return rxDescriptors + sizeof(RxDescriptor) * (rxDescriptorCount - 1); }
    BoardAddress RxAfter(BoardAddress at) const
    {
        return at >= RxLast() ? rxDescriptors : at + sizeof(RxDescriptor);
    }
    BoardAddress RxBefore(BoardAddress at) const
    {
        return at <= rxDescriptors ? RxLast() : at - sizeof(RxDescriptor);
    }
};

enum BufferState : uint8_t { kBufferFree, kBufferAllocated, kBufferUnusable };

struct DataBufferEntry {
    BufferState state = kBufferUnusable;
    BoardAddress address = 0;
    uint16_t bytesUsed = 0;
    uint16_t dataId = 0;

    bool BelongsTo(int id) const { return state == kBufferAllocated && dataId == id; }
};

// A data ID is the index of its first entry. The first and the last entry never get a buffer.
using DataBufferTable = std::array<DataBufferEntry, kMaintenanceBuild ? 2 : 100>;

struct HdlcBoardRecord {
    BoardAddress controlBlock = 0;
    uint32_t layoutSize = 0; // 0 without a successful layout
    BoardAddress memLimit = 0;
    uint16_t maxFrameLen = 0;
    bool controlBlockReady = false;

    bool actionPending = false;
    bool actionRefused = false;

    BoardAddress queueAddress = 0;
    uint16_t queueRead = 0;
    uint16_t queueBacklog = 0; // words handled since the queue was last seen empty
    bool queueResync = false;
    uint32_t pipesWaiting = 0; // a bit for each SS7 pipe with a unit for which the pool has no buffer

    std::array<PipeRecord, IXORA_PIPES> pipes;
    uint16_t pipesConfigured = 0;
    uint32_t pipesToRearm = 0; // a bit for each pipe that has frames in its ring which no record points to

    std::array<uint8_t, IXORA_PIPES> transparentList{};
    uint16_t transparentCount = 0;
    uint16_t frameReadIndex = 0;

    DataBufferTable dataBuffers;
};

inline std::array<HdlcBoardRecord, IXORA_MAX_BOARDS> hdlcBoards;

inline IxoraRc CheckPipe(int16_t board, int16_t pipe)
{
    return CheckUnit(board, pipe, IXORA_PIPES, IXORA_BAD_PIPE);
}
inline PipeRecord& PipeOf(int16_t board, int16_t pipe) { return hdlcBoards[board].pipes[pipe]; }

inline BoardAddress ChannelSpecificationOf(int16_t board, const PipeRecord& pipe)
{
    return hdlcBoards[board].controlBlock + offsetof(HdlcControlBlock, channels) +
           sizeof(ChannelSpecification) * pipe.number;
}

inline BoardAddress CurrentRxDescriptor(int16_t board, const PipeRecord& pipe)
{
    const BoardAddress words =
        hdlcBoards[board].controlBlock + offsetof(HdlcControlBlock, currentRxDescriptor);
    return ReadMemory32(board, words + sizeof(BoardAddress) * pipe.number);
}

inline BoardAddress CurrentTxDescriptor(int16_t board, const PipeRecord& pipe)
{
    const BoardAddress words =
        hdlcBoards[board].controlBlock + offsetof(HdlcControlBlock, currentTxDescriptor);
    return ReadMemory32(board, words + sizeof(BoardAddress) * pipe.number);
}

// Every flag and count lies in the upper half of its word, and half a word is half the time on the bus.
inline uint32_t ReadUpperHalf(int16_t board, BoardAddress word)
{
    return uint32_t{ReadMemory16(board, word + 2)} << 16;
}
inline void WriteUpperHalf(int16_t board, BoardAddress word, uint32_t value)
{
    WriteMemory16(board, word + 2, value >> 16);
}

inline void ChangeUpperHalf(int16_t board, BoardAddress word, uint32_t mask, uint32_t bits)
{
    WriteUpperHalf(board, word, Replaced(ReadUpperHalf(board, word), mask, bits));
}

} // namespace ixora
