#include "hdlc/layout.h"

#include "board/flash.h"
#include "hdlc/receive.h"

#include <algorithm>
#include <utility>

namespace ixora {
namespace {

// A descriptor's count field is as wide as a frame length.
bool Buildable(const PipeBufferSpec& spec)
{
    return spec.bufferSize > 0 && spec.bufferSize <= IXORA_MAX_FRAME_LEN && spec.total >= spec.bufferSize;
}

// Addresses are reckoned in 64 bits, so that an area that does not fit cannot wrap and seem to.
uint64_t LayOutPipe(PipeRecord& pipe, const PipeBufferSpec& tx, const PipeBufferSpec& rx, uint64_t next)
{
    const auto take = [&next](uint64_t size) {
        return static_cast<BoardAddress>(std::exchange(next, next + size));
    };
    pipe.txBufferSize = tx.bufferSize;
    pipe.rxBufferSize = rx.bufferSize;
    pipe.txDescriptorCount = tx.total / tx.bufferSize;
    pipe.rxDescriptorCount = rx.total / rx.bufferSize;
    pipe.txBytes = pipe.txDescriptorCount * tx.bufferSize;
    pipe.rxBytes = pipe.rxDescriptorCount * rx.bufferSize;
    pipe.txDescriptors = take(uint64_t{sizeof(TxDescriptor)} * pipe.txDescriptorCount);
    pipe.rxDescriptors = take(uint64_t{sizeof(RxDescriptor)} * pipe.rxDescriptorCount);
    pipe.txBuffers = take(pipe.txBytes);
    pipe.rxBuffers = take(pipe.rxBytes);
    return next;
}

void LayOutPool(HdlcBoardRecord& hdlc, uint64_t next)
{
    constexpr uint64_t kAlignment = 4;
    for (size_t i = 1; i + 1 < hdlc.dataBuffers.size(); ++i) {
        next = (next + kAlignment - 1) / kAlignment * kAlignment;
        if (next >= hdlc.memLimit || next + hdlc.maxFrameLen > hdlc.memLimit) {
            return;
        }
        hdlc.dataBuffers[i] = {.state = kBufferFree, .address = static_cast<BoardAddress>(next)};
        next += hdlc.maxFrameLen + 1;
    }
}

} // namespace

IxoraRc LayoutHdlcMemory(int16_t board, const LayoutRequest& request, uint32_t& bytesUsed)
{
    LpuInfoBlock info;
    IXORA_TRY(ReadLpuInfoBlock(board, info));

    const InterruptsOff guard;
    for (int16_t pipe = 0; pipe < IXORA_PIPES; ++pipe) {
        DiscardUnreadFrames(board, pipe);
    }
    HdlcBoardRecord& hdlc = hdlcBoards[board];
    platform::AssertInterruptsOff("the HDLC rings and data buffers");
    hdlc = {};

    uint64_t end = uint64_t{info.HdlcStartAddress} + kPipeAreasOffset;
    for (int16_t pipe = 0; pipe < IXORA_PIPES; ++pipe) {
        IXORA_TRY(
            Check(Buildable(request.txSpec[pipe]) && Buildable(request.rxSpec[pipe]), IXORA_DATA_TOO_LARGE));
        hdlc.pipes[pipe].number = pipe;
        end = LayOutPipe(hdlc.pipes[pipe], request.txSpec[pipe], request.rxSpec[pipe], end);
    }
    bytesUsed = std::min<uint64_t>(end - info.HdlcStartAddress, UINT32_MAX);
    IXORA_TRY(Check(end <= request.memLimit, IXORA_NO_MEMORY));

    hdlc.controlBlock = info.HdlcStartAddress;
    hdlc.queueAddress = hdlc.controlBlock + kQueueOffset;
    hdlc.layoutSize = bytesUsed;
    hdlc.memLimit = request.memLimit;
    hdlc.maxFrameLen = request.maxFrameLen;
    LayOutPool(hdlc, end);
    return IXORA_OK;
}

} // namespace ixora
