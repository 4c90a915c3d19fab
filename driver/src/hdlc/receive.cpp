#include "hdlc/receive.h"

#include "core/info_codes.h"
#include "hdlc/data_ids.h"

#include <algorithm>

namespace ixora {
namespace {

int16_t boardLastRead = 0;

// The receiver is released only after the new mark is in place, so the ring is never open-ended.
void MoveHoldMark(int16_t board, PipeRecord& pipe, BoardAddress to)
{
    if (to != pipe.rxHold) {
        ChangeUpperHalf(board, to, kHoldMark, kHoldMark);
        ChangeUpperHalf(board, pipe.rxHold, kHoldMark, 0);
        pipe.rxHold = to;
    }
}

// Copies as much of a descriptor's data as `room` takes, and returns the room that is left.
std::span<uint8_t> TakeDescriptor(int16_t board, BoardAddress at, const RxDescriptor& descriptor,
                                  std::span<uint8_t> room)
{
    const size_t count = std::min<size_t>(CountOf(descriptor.status), room.size());
    WriteUpperHalf(board, StatusOf(at), descriptor.status & ~kComplete);
    ReadMemoryBlock(board, descriptor.data, room.first(count));
    return room.subspan(count);
}

// Meeting the mark means that the ring was full, and that the controller has been discarding data.
IxoraRc ReadTransparentPipe(int16_t board, PipeRecord& pipe, std::span<uint8_t> room, InfoHeader& header)
{
    header = {};
    header.fmSrc = pipe.number;
    BoardAddress last = pipe.rxHold;
    for (uint32_t i = 0; i < pipe.rxDescriptorCount; ++i) {
        const auto descriptor = ReadMemory<RxDescriptor>(board, pipe.rxNext);
        if ((descriptor.control & kHold) != 0) {
            header.fmStatus |= IXORA_STATUS_OVERFLOW;
            break;
        }
        if ((descriptor.status & kComplete) == 0 || CountOf(descriptor.status) > room.size()) {
            break;
        }
        room = TakeDescriptor(board, pipe.rxNext, descriptor, room);
        header.length += CountOf(descriptor.status);
        header.fmStatus |= ErrorsOf(descriptor.status);
        last = pipe.rxNext;
        pipe.rxNext = pipe.RxAfter(last);
    }
    MoveHoldMark(board, pipe, last);
    return Check(header.length > 0, IXORA_NO_DATA);
}

// Boards and pipes take turns, so that a busy one cannot starve the others.
IxoraRc ReadFrame(std::span<uint8_t> buffer, InfoHeader& header)
{
    for (int16_t boards = 0; boards < driver.numBoards; ++boards) {
        const int16_t board = boardLastRead = (boardLastRead + 1) % driver.numBoards;
        HdlcBoardRecord& hdlc = hdlcBoards[board];
        for (uint16_t pipes = 0; pipes < hdlc.transparentCount; ++pipes) {
            hdlc.frameReadIndex = (hdlc.frameReadIndex + 1) % hdlc.transparentCount;
            PipeRecord& pipe = hdlc.pipes[hdlc.transparentList[hdlc.frameReadIndex]];
            if (CurrentRxDescriptor(board, pipe) != pipe.rxNext) {
                return ReadTransparentPipe(board, pipe, buffer, header);
            }
        }
    }
    return IXORA_NO_DATA;
}

// The mark may pass the dropped frames only when no record points into the ring any more.
void RearmRing(int16_t board, PipeRecord& pipe)
{
    const InterruptsOff guard;
    platform::AssertInterruptsOff("a receive ring's hold mark");
    if (!InfoQueueHoldsFrame(board, pipe.number)) {
        MoveHoldMark(board, pipe, pipe.RxBefore(pipe.rxNext));
        hdlcBoards[board].pipesToRearm &= ~(1U << pipe.number);
    }
}

// A ring of one descriptor has no room for a mark behind rxNext, so the mark that it was built with can only
// be taken off. An SS7 ring is built without one: its mark holds a unit that waits for a pool buffer, and
// taking it off would let the units behind overwrite it.
void OpenSingleDescriptorRing(int16_t board, const PipeRecord& pipe)
{
    if (pipe.configured && pipe.type != IXORA_PIPE_SS7 && pipe.rxDescriptorCount == 1 &&
        (ReadUpperHalf(board, pipe.rxNext) & kHold) != 0) {
        ChangeUpperHalf(board, pipe.rxNext, kHoldMark, 0);
    }
}

} // namespace

std::optional<BoardAddress> FindFrameEnd(int16_t board, const PipeRecord& pipe)
{
    BoardAddress at = pipe.rxNext;
    for (uint32_t i = 0; i < pipe.rxDescriptorCount; ++i, at = pipe.RxAfter(at)) {
        const uint32_t status = ReadUpperHalf(board, StatusOf(at));
        if ((status & kComplete) == 0) {
            break;
        }
        if ((status & kFrameEnd) != 0) {
            return at;
        }
    }
    return std::nullopt;
}

void SkipFrame(int16_t board, PipeRecord& pipe, BoardAddress last)
{
    do {
        WriteUpperHalf(board, StatusOf(pipe.rxNext), 0);
        pipe.rxNext = pipe.RxAfter(pipe.rxNext);
    } while (pipe.rxNext != pipe.RxAfter(last));
}

bool QueueNextFrame(int16_t board, PipeRecord& pipe)
{
    const std::optional<BoardAddress> last = FindFrameEnd(board, pipe);
    if (!last) {
        return false;
    }
    if (InfoQueuePut(board, pipe.number, IXORA_FM_FRAME, pipe.rxNext)) {
        pipe.rxNext = pipe.RxAfter(*last);
    } else {
        SkipFrame(board, pipe, *last);
        hdlcBoards[board].pipesToRearm |= 1U << pipe.number;
    }
    return true;
}

// An SS7 unit's record points to a copy of its one descriptor, at the head of its pool buffer.
void TakeFrame(const InfoQueueEntry& entry, std::span<uint8_t> buffer, InfoHeader& header)
{
    const int16_t board = entry.board;
    PipeRecord& pipe = PipeOf(board, entry.source);
    std::span<uint8_t> room = buffer;
    uint32_t length = 0;
    BoardAddress at = entry.data;
    for (uint32_t i = 0; i < pipe.rxDescriptorCount; ++i, at = pipe.RxAfter(at)) {
        const auto descriptor = ReadMemory<RxDescriptor>(board, at);
        room = TakeDescriptor(board, at, descriptor, room);
        length += CountOf(descriptor.status);
        if ((descriptor.status & kFrameEnd) != 0) {
            header.fmStatus |= ErrorsOf(descriptor.status);
            break;
        }
    }
    if (pipe.type == IXORA_PIPE_SS7) {
        FreeDataBufferByAddress(board, entry.data);
    } else {
        MoveHoldMark(board, pipe, at);
    }

    header.fmStatus |= length > buffer.size() ? IXORA_STATUS_CUT : 0;
    header.length = std::min<uint32_t>(length, hdlcBoards[board].maxFrameLen);
    if (header.length < length) {
        const InterruptsOff guard;
        platform::AssertInterruptsOff("the info queue");
        QueueStatus(board, IXORA_SRC_CTL, kInfoInvalidMessage);
    }
}

void RearmHeldReceiveRings(bool afterOverflow)
{
    for (int16_t board = 0; board < driver.numBoards; ++board) {
        for (uint32_t pipes = hdlcBoards[board].pipesToRearm; pipes != 0; pipes &= pipes - 1) {
            RearmRing(board, PipeOf(board, std::countr_zero(pipes)));
        }
        if (afterOverflow) {
            for (const PipeRecord& pipe : hdlcBoards[board].pipes) {
                OpenSingleDescriptorRing(board, pipe);
            }
        }
    }
}

// Only an SS7 unit's address is that of a pool buffer; for any other frame there is nothing to free.
void DiscardUnreadFrames(int16_t board, int16_t pipe)
{
    const InterruptsOff guard;
    InfoQueueDiscardFrames(
        board, pipe, [](const InfoQueueEntry& entry) { FreeDataBufferByAddress(entry.board, entry.data); });
    hdlcBoards[board].pipesToRearm &= ~(1U << pipe);
}

} // namespace ixora

using namespace ixora;

IxoraRc IxoraFrameRead(void* buffer, uint16_t bufferSize, InfoHeader* header)
{
    return ReadFrame(Bytes(buffer, bufferSize), *header);
}
