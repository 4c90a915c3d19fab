// Appending data to a pipe's transmit ring.
#include "hdlc/records.h"

#include <algorithm>

namespace ixora {
namespace {

// The descriptors between the tail and the one that the controller is on.
uint32_t FreeDescriptors(int16_t board, const PipeRecord& pipe)
{
    const uint32_t count = pipe.txDescriptorCount;
    const uint32_t current = (CurrentTxDescriptor(board, pipe) - pipe.txDescriptors) / sizeof(TxDescriptor);
    return (current + count - pipe.txTail - 1) % count;
}

IxoraRc TransmitFrame(int16_t board, int16_t pipeNumber, std::span<const uint8_t> data, bool frameEnd)
{
    IXORA_TRY(CheckPipe(board, pipeNumber));
    PipeRecord& pipe = PipeOf(board, pipeNumber);
    IXORA_TRY(Check(pipe.txState != kTxNotConfigured, IXORA_PIPE_NOT_CONFIGURED));
    IXORA_TRY(Check(pipe.txState == kTxRunning && !pipe.patternRunning && pipe.fillState == kNoLoops,
                    IXORA_BAD_TX_STATE));
    // One descriptor always lies between the tail and the controller, so data that needs all of them would
    // find the ring full however long it waited.
    IXORA_TRY(Check(pipe.TxDescriptorsFor(data.size()) < pipe.txDescriptorCount, IXORA_FRAME_TOO_LONG));
    if (data.empty()) {
        return IXORA_OK;
    }

    const InterruptsOff guard;
    IXORA_TRY(Check(pipe.TxDescriptorsFor(data.size()) <= FreeDescriptors(board, pipe), IXORA_TX_BUSY));
    uint32_t k = pipe.txTail;
    while (!data.empty()) {
        const size_t chunk = std::min<size_t>(data.size(), pipe.txBufferSize);
        const uint32_t ending = chunk < data.size() ? 0 : kHold | (frameEnd ? kFrameEnd : 0);
        WriteMemoryBlock(board, pipe.TxBufferAt(++k), data.first(chunk));
        WriteUpperHalf(board, pipe.TxDescriptorAt(k), ending | CountField(chunk));
        data = data.subspan(chunk);
    }

    // The controller is let past the old tail only now that the new one holds it.
    platform::AssertInterruptsOff("a transmit ring");
    ChangeUpperHalf(board, pipe.TxDescriptorAt(pipe.txTail), kHold, 0);
    pipe.txTail = k % pipe.txDescriptorCount;
    return IXORA_OK;
}

} // namespace
} // namespace ixora

using namespace ixora;

IxoraRc IxoraPipeSend(int16_t board, int16_t pipe, const void* data, uint16_t length, int16_t frameEnd)
{
    return TransmitFrame(board, pipe, Bytes(data, length), frameEnd != 0);
}
