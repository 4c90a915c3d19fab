#include "hdlc/interrupt_queue.h"

#include "core/info_codes.h"
#include "hdlc/receive.h"
#include "hdlc/ss7.h"

namespace ixora {
namespace {

BoardAddress NextWord(const HdlcBoardRecord& hdlc)
{
    return hdlc.queueAddress + sizeof(uint32_t) * hdlc.queueRead;
}
void Advance(HdlcBoardRecord& hdlc) { hdlc.queueRead = (hdlc.queueRead + 1) % kQueueLength; }
bool Has(uint32_t word, uint32_t bits) { return (word & bits) == bits; }

void SkipToValidWord(int16_t board, HdlcBoardRecord& hdlc)
{
    for (uint16_t i = 0; i < kQueueLength && !Has(ReadUpperHalf(board, NextWord(hdlc)), kEventValid); ++i) {
        Advance(hdlc);
    }
}

void TakeUnits(int16_t board, PipeRecord& pipe)
{
    const bool waits =
        pipe.type == IXORA_PIPE_SS7 && pipe.rxState == kRxOn && !ReceiveSignalUnits(board, pipe);
    uint32_t& waiting = hdlcBoards[board].pipesWaiting;
    waiting = Replaced(waiting, 1U << pipe.number, waits ? 1U << pipe.number : 0);
}

// The controller posts one event for each frame, whether it stored the frame or had to drop it. So an event
// that finds no frame stands for a dropped one, even if the mark has moved on since.
void HandleReceivedFrame(int16_t board, PipeRecord& pipe, uint32_t word)
{
    if (Has(word, kEventShortFrame)) {
        if (!Has(word, kEventError) || !pipe.pipeModeBit) {
            QueueStatus(board, pipe.number,
                        Has(word, kEventError) ? kInfoShortFrameAndError : kInfoShortFrame);
        }
        return;
    }
    if (Has(word, kEventError)) {
        QueueStatus(board, pipe.number, kInfoHdlcProtocolError);
    }
    if (pipe.type == IXORA_PIPE_SS7) {
        TakeUnits(board, pipe);
    } else if (!QueueNextFrame(board, pipe)) {
        QueueStatus(board, pipe.number, kInfoReceiveDataLost);
    }
}

void HandlePipeEvent(int16_t board, PipeRecord& pipe, uint32_t word)
{
    if (Has(word, kEventHostInterrupt)) {
        QueueStatus(board, pipe.number,
                    Has(word, kEventReceive) ? kInfoHostInterruptReceive : kInfoHostInterruptTransmit);
    }
    // An SS7 ring is held only for a unit that waits, and the controller has now come round to it.
    if (Has(word, kEventHostInterrupt | kEventReceive) && pipe.type == IXORA_PIPE_SS7) {
        QueueStatus(board, pipe.number, kInfoReceiveDataLost);
    }
    if (Has(word, kEventFrame) && !pipe.configured) {
        QueueStatus(board, pipe.number, kInfoUnconfiguredPipe);
        hdlcBoards[board].queueResync = true;
        return;
    }
    if (Has(word, kEventFrame | kEventReceive)) {
        HandleReceivedFrame(board, pipe, word);
    } else if (Has(word, kEventFrame | kEventError)) {
        QueueStatus(board, pipe.number, kInfoHdlcUnderrun);
    }
    if (Has(word, kEventTimeFill)) {
        QueueStatus(board, pipe.number, kInfoTimeFillChange);
    }
    if (Has(word, kEventInternalBuffer)) {
        QueueStatus(board, pipe.number, kInfoHdlcInternalBuffer);
    }
}

void HandleWord(int16_t board, HdlcBoardRecord& hdlc, uint32_t word)
{
    if ((word & (kEventAcknowledged | kEventRefused)) != 0) {
        hdlc.actionRefused = !Has(word, kEventAcknowledged);
        hdlc.actionPending = false;
        if (hdlc.actionRefused) {
            QueueStatus(board, IXORA_SRC_CTL, kInfoActionRequestFailed);
        }
    } else {
        HandlePipeEvent(board, hdlc.pipes[word & kEventPipeBits], word);
    }
}

// A queue that has been full has lost events, and their frames would each wait for a later frame's event.
void RecoverFromOverflow(int16_t board, HdlcBoardRecord& hdlc)
{
    hdlc.queueResync = true;
    QueueStatus(board, IXORA_SRC_CTL, kInfoHdlcQueueOverflow);
    for (PipeRecord& pipe : hdlc.pipes) {
        TakeUnits(board, pipe);
        if (pipe.rxState == kRxOn && pipe.type == IXORA_PIPE_HDLC) {
            for (uint32_t i = 0; i < pipe.rxDescriptorCount && QueueNextFrame(board, pipe); ++i) {
            }
        }
    }
}

} // namespace

void ServiceHdlcQueue(int16_t board)
{
    HdlcBoardRecord& hdlc = hdlcBoards[board];
    const InterruptsOff guard;
    if (hdlc.layoutSize == 0) {
        return;
    }
    if (hdlc.queueResync) {
        hdlc.queueResync = false;
        SkipToValidWord(board, hdlc);
    }
    for (uint32_t pipes = hdlc.pipesWaiting; pipes != 0; pipes &= pipes - 1) {
        TakeUnits(board, hdlc.pipes[std::countr_zero(pipes)]);
    }
    for (; hdlc.queueBacklog < kQueueLength; ++hdlc.queueBacklog) {
        // A unit that waits holds the board's other events up, but not the answer to a request.
        if (hdlc.pipesWaiting != 0 && !hdlc.actionPending) {
            return;
        }
        const uint32_t word = ReadMemory32(board, NextWord(hdlc));
        if (!Has(word, kEventValid) || (word & kEventContentBits) == 0) {
            hdlc.queueBacklog = 0;
            return;
        }
        HandleWord(board, hdlc, word);
        WriteUpperHalf(board, NextWord(hdlc), word & ~kEventValid);
        Advance(hdlc);
    }
    hdlc.queueBacklog = 0;
    RecoverFromOverflow(board, hdlc);
}

void ResumeWaitingQueues()
{
    for (int16_t board = 0; board < driver.numBoards; ++board) {
        if (hdlcBoards[board].pipesWaiting != 0 || hdlcBoards[board].queueResync) {
            ServiceHdlcQueue(board);
        }
    }
}

} // namespace ixora
