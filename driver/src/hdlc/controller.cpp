#include "hdlc/controller.h"

#include "board/lpu.h"
#include "board/time_space_switch.h"
#include "core/host_registers.h"
#include "core/interrupt_service.h"
#include "core/time_base.h"
#include "hdlc/interrupt_queue.h"
#include "hdlc/layout.h"
#include "hdlc/records.h"

#include <algorithm>

namespace ixora {
namespace {

constexpr int kStartTries = 5;
constexpr uint32_t kAnswerMs = 500;
constexpr uint32_t kStartSettleMs = 2;

void ResetControlBlock(int16_t board)
{
    HdlcBoardRecord& hdlc = hdlcBoards[board];
    FillMemory(board, hdlc.queueAddress, 0, kQueueLength * sizeof(uint32_t));

    HdlcControlBlock block{};
    block.action = kActionHighwayFormat | CountField(hdlc.maxFrameLen) | kActionSetUpQueue;
    block.queueAddress = hdlc.queueAddress;
    block.queueLengthCode = kQueueLength / 16 - 1;
    for (ChannelSpecification& channel : block.channels) {
        channel.command = ReceiveCommandBits(kCommandOff) | TransmitCommandBits(kCommandOff);
    }
    WriteMemory(board, hdlc.controlBlock, block);
    hdlc.controlBlockReady = true;
}

void StrobeActionRequest(int16_t board) { PulseHostBits(board, kControl, kActionRequest); }

IxoraRc AwaitAnswer(int16_t board)
{
    uint32_t start = MillisecondClock();
    for (uint32_t now = start; now - start <= kAnswerMs;) {
        ServiceHdlcQueue(board);
        if (CheckHdlcBusy(board) == IXORA_OK) {
            return Check(!hdlcBoards[board].actionRefused, IXORA_HDLC_BUSY);
        }
        now = MillisecondClock();
        start = std::min(start, now); // at midnight the clock starts again, and so does the wait
    }
    return IXORA_HDLC_BUSY;
}

IxoraRc InitHdlcController(int16_t board, const LayoutRequest& request, uint32_t& bytesUsed)
{
    IXORA_TRY(CheckBoard(board));
    IXORA_TRY(Check(request.maxFrameLen <= IXORA_MAX_FRAME_LEN, IXORA_DATA_TOO_LARGE));
    if (driver.driverMode == kLpuInCharge) {
        return LayoutHdlcMemory(board, request, bytesUsed);
    }
    for (int tries = 0; tries < kStartTries; ++tries) {
        PulseHostBits(board, kResets, kResetHdlc);
        IXORA_TRY(LayoutHdlcMemory(board, request, bytesUsed));
        ResetControlBlock(board);
        EnableBoardInterrupts(board, IXORA_INT_HDLC);
        const IxoraRc rc = IssueActionRequest(board);
        platform::Delay(kStartSettleMs);
        SetSwitchAuxRegisters(board);
        if (rc == IXORA_OK) {
            return IXORA_OK;
        }
        ClearSwitchAuxRegisters(board);
    }
    return IXORA_HDLC_INIT_FAILED;
}

} // namespace

IxoraRc CheckHdlcBusy(int16_t board)
{
    ServiceIfPolled();
    return Check(!hdlcBoards[board].actionPending, IXORA_HDLC_BUSY);
}

IxoraRc IssueActionRequest(int16_t board)
{
    AcquireLpuLock(board);
    hdlcBoards[board].actionPending = true;
    StrobeActionRequest(board);
    const IxoraRc rc = AwaitAnswer(board);
    ReleaseLpuLock(board);
    return rc;
}

void ForgetHdlcPipes(int16_t board)
{
    HdlcBoardRecord& hdlc = hdlcBoards[board];
    const InterruptsOff guard;
    hdlc.controlBlockReady = false;
    for (PipeRecord& pipe : hdlc.pipes) {
        pipe.txState = kTxNotConfigured;
        pipe.rxState = kRxNotConfigured;
        pipe.patternRunning = false;
        pipe.fillState = kNoLoops;
    }
}

} // namespace ixora

using namespace ixora;

IxoraRc IxoraHdlcInit(int16_t board, uint32_t memLimit, const PipeBufferSpec* txSpec,
                      const PipeBufferSpec* rxSpec, int16_t maxFrameLen, uint32_t* bytesUsed)
{
    return InitHdlcController(board, {memLimit, txSpec, rxSpec, static_cast<uint16_t>(maxFrameLen)},
                              *bytesUsed);
}
