#include "hdlc/rings.h"

#include "hdlc/data_ids.h"
#include "hdlc/receive.h"
#include "hdlc/ss7.h"

namespace ixora {
namespace {

void FreeUnitBuffers(int16_t board, const PipeRecord& pipe, uint32_t descriptors)
{
    for (uint32_t k = 0; k < descriptors; ++k) {
        const auto descriptor =
            ReadMemory<RxDescriptor>(board, pipe.rxDescriptors + sizeof(RxDescriptor) * k);
        FreeDataBufferByAddress(board, descriptor.data - kUnitHeadroom);
    }
}

void WriteRxDescriptor(int16_t board, const PipeRecord& pipe, uint32_t k, BoardAddress data, uint16_t size)
{
    const BoardAddress at = pipe.rxDescriptors + sizeof(RxDescriptor) * k;
    auto descriptor = ReadMemory<RxDescriptor>(board, at);
    descriptor.control = Replaced(descriptor.control, kHoldMark | kCountBits, CountField(size));
    descriptor.status &= ~(kFrameEnd | kComplete);
    descriptor.data = data;
    descriptor.next = pipe.RxAfter(at);
    WriteMemory(board, at, descriptor);
}

// Interrupts stay off, or another pipe's unit could take the buffers that this ring has just given back.
IxoraRc BuildUnitRing(int16_t board, PipeRecord& pipe)
{
    const InterruptsOff guard;
    ReleaseRingBuffers(board, pipe);
    for (uint32_t k = 0; k < pipe.rxDescriptorCount; ++k) {
        const std::optional<BoardAddress> data = AllocateUnitBuffer(board);
        if (!data) {
            FreeUnitBuffers(board, pipe, k);
            return IXORA_NO_MEMORY;
        }
        WriteRxDescriptor(board, pipe, k, *data, hdlcBoards[board].maxFrameLen);
    }
    platform::AssertInterruptsOff("a receive ring");
    pipe.rxBuffersFromPool = true;
    return IXORA_OK;
}

} // namespace

// The transmitter will rest on descriptor 0, which is empty and held.
void BuildTransmitRing(int16_t board, PipeRecord& pipe)
{
    WriteMemory32(board,
                  ChannelSpecificationOf(board, pipe) + offsetof(ChannelSpecification, firstTxDescriptor),
                  pipe.txDescriptors);
    for (uint32_t k = 0; k < pipe.txDescriptorCount; ++k) {
        const uint32_t rest = k == 0 && pipe.txDescriptorCount > 1 ? kHold | kFrameEnd : 0;
        auto descriptor = ReadMemory<TxDescriptor>(board, pipe.TxDescriptorAt(k));
        descriptor.control =
            Replaced(descriptor.control,
                     kFrameEnd | kHold | kHostInterrupt | kCountBits | kTxOptionBits | kFillCountBits,
                     rest | FillCountField(pipe.fillCount));
        descriptor.data = pipe.TxBufferAt(k);
        descriptor.next = pipe.TxDescriptorAt(k + 1);
        WriteMemory(board, pipe.TxDescriptorAt(k), descriptor);
    }
    pipe.txTail = 0;
    pipe.patternRunning = false;
    pipe.fillState = kNoLoops;
    ReleaseTransmitUnits(board, pipe);
}

IxoraRc BuildReceiveRing(int16_t board, PipeRecord& pipe)
{
    DiscardUnreadFrames(board, pipe.number);
    WriteMemory32(board,
                  ChannelSpecificationOf(board, pipe) + offsetof(ChannelSpecification, firstRxDescriptor),
                  pipe.rxDescriptors);
    pipe.rxNext = pipe.rxDescriptors;
    pipe.rxHold = pipe.RxLast();
    if (pipe.type == IXORA_PIPE_SS7) {
        return BuildUnitRing(board, pipe);
    }
    ReleaseRingBuffers(board, pipe);
    for (uint32_t k = 0; k < pipe.rxDescriptorCount; ++k) {
        WriteRxDescriptor(board, pipe, k, pipe.rxBuffers + pipe.rxBufferSize * k, pipe.rxBufferSize);
    }
    ChangeUpperHalf(board, pipe.rxHold, kHoldMark, kHoldMark);
    return IXORA_OK;
}

void ReleaseRingBuffers(int16_t board, PipeRecord& pipe)
{
    if (pipe.rxBuffersFromPool) {
        FreeUnitBuffers(board, pipe, pipe.rxDescriptorCount);
        pipe.rxBuffersFromPool = false;
    }
}

} // namespace ixora
