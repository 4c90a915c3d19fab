#include "hdlc/patterns.h"

#include "hdlc/data_ids.h"
#include "hdlc/pipes.h"

#include <algorithm>
#include <vector>

namespace ixora {
namespace {

constexpr uint32_t kFillLoopDescriptors = 2;
constexpr int16_t kLongestDataIdList = 32;

// Writes a descriptor that the controller may run through: without Hold.
void WriteOpenDescriptor(int16_t board, BoardAddress at, const TxDescriptor& wanted)
{
    constexpr uint32_t kWritten = kFrameEnd | kHold | kHostInterrupt | kCountBits | kFillCountBits;
    WriteMemory(
        board, at,
        TxDescriptor{Replaced(ReadMemory32(board, at), kWritten, wanted.control), wanted.data, wanted.next});
}

void Link(int16_t board, BoardAddress from, BoardAddress to)
{
    WriteMemory32(board, from + offsetof(TxDescriptor, next), to);
}

IxoraRc CheckPatternFits(const PipeRecord& pipe, std::span<const FrameFragment> fragments)
{
    uint32_t bytes = 0;
    uint32_t descriptors = 0;
    for (const FrameFragment& fragment : fragments) {
        bytes += fragment.length;
        descriptors += pipe.TxDescriptorsFor(fragment.length);
    }
    IXORA_TRY(Check(bytes < pipe.txBytes && descriptors <= pipe.txDescriptorCount, IXORA_FRAME_TOO_LONG));
    return Check(bytes > 0, IXORA_BAD_CONTEXT);
}

IxoraRc TransmitPattern(int16_t board, int16_t pipeNumber, std::span<const FrameFragment> fragments)
{
    IXORA_TRY(PrepareTransmitter(board, pipeNumber));
    PipeRecord& pipe = PipeOf(board, pipeNumber);
    IXORA_TRY(CheckPatternFits(pipe, fragments));

    uint32_t k = 0;
    for (const FrameFragment& fragment : fragments) {
        for (std::span data = Bytes(fragment.data, fragment.length); !data.empty(); ++k) {
            const size_t chunk = std::min<size_t>(data.size(), pipe.txBufferSize);
            const uint32_t ending = chunk == data.size() && fragment.frameEnd != 0 ? kFrameEnd : 0;
            const uint32_t control = ending | CountField(chunk) | FillCountField(fragment.fillCount);
            WriteOpenDescriptor(board, pipe.TxDescriptorAt(k),
                                {control, pipe.TxBufferAt(k), pipe.TxDescriptorAt(k + 1)});
            WriteMemoryBlock(board, pipe.TxBufferAt(k), data.first(chunk));
            data = data.subspan(chunk);
        }
    }
    Link(board, pipe.TxDescriptorAt(k - 1), pipe.txDescriptors);

    IXORA_TRY(TransmitChannelCommand(board, pipe, kCommandStart));
    pipe.patternRunning = true;
    return IXORA_OK;
}

BoardAddress RunningLoop(const PipeRecord& pipe)
{
    return pipe.fillState == kInLoopA ? pipe.fillLoopA : pipe.fillLoopB;
}
BoardAddress IdleLoop(const PipeRecord& pipe)
{
    return pipe.fillState == kInLoopA ? pipe.fillLoopB : pipe.fillLoopA;
}

// Fills descriptors from insertStart on with the buffers of the data IDs, and gives the last one filled.
IxoraRc BuildChain(int16_t board, const PipeRecord& pipe, std::span<const int16_t> dataIds,
                   std::optional<BoardAddress>& last)
{
    uint32_t k = kFillLoopDescriptors;
    for (const int16_t dataId : dataIds) {
        for (const DataBufferEntry& entry : hdlcBoards[board].dataBuffers) {
            if (!entry.BelongsTo(dataId)) {
                continue;
            }
            IXORA_TRY(Check(k < pipe.txDescriptorCount, IXORA_NO_MEMORY));
            if (last) {
                ChangeUpperHalf(board, *last, kFrameEnd, 0);
            }
            last = pipe.TxDescriptorAt(k++);
            const uint32_t kept = ReadMemory32(board, *last) & (kFrameEnd | kFillCountBits);
            WriteOpenDescriptor(board, *last,
                                {kept | CountField(entry.bytesUsed), entry.address, pipe.TxDescriptorAt(k)});
        }
    }
    return IXORA_OK;
}

IxoraRc Insert(int16_t board, int16_t pipeNumber, std::span<const int16_t> dataIds, bool endsFrame)
{
    IXORA_TRY(CheckPipe(board, pipeNumber));
    PipeRecord& pipe = PipeOf(board, pipeNumber);
    IXORA_TRY(Check(pipe.fillState != kNoLoops || pipe.insertStart == 0, IXORA_BAD_CONTEXT));
    IXORA_TRY(Check(GetTransmitterState(board, pipeNumber) == IXORA_TX_IDLE, IXORA_TX_BUSY));

    // The idle loop still leads into the previous chain.
    Link(board, IdleLoop(pipe), IdleLoop(pipe));
    std::optional<BoardAddress> last;
    IXORA_TRY(BuildChain(board, pipe, dataIds, last));
    if (!last) {
        return IXORA_OK;
    }
    const bool framed = pipe.type == IXORA_PIPE_HDLC || pipe.type == IXORA_PIPE_SS7;
    ChangeUpperHalf(board, *last, 0, kHostInterrupt | (endsFrame && framed ? kFrameEnd : 0));
    Link(board, *last, IdleLoop(pipe));

    // Only now, with the chain whole and ending in the other loop, is the controller led into it.
    Link(board, RunningLoop(pipe), pipe.insertStart);
    pipe.fillState = pipe.fillState == kInLoopA ? kInLoopB : kInLoopA;
    return IXORA_OK;
}

IxoraRc TransmitDataIdList(int16_t board, int16_t pipe, std::span<const int16_t> dataIds)
{
    return Insert(board, pipe, dataIds, false);
}

template <typename Item>
std::span<const Item> Listed(const Item* items, int16_t count)
{
    return {items, static_cast<size_t>(std::max<int16_t>(count, 0))};
}

} // namespace

IxoraRc StartFillInLoops(int16_t board, int16_t pipeNumber, int16_t dataIdA, int16_t dataIdB, bool frameEnd,
                         uint16_t fillCount)
{
    IXORA_TRY(CheckPipe(board, pipeNumber));
    PipeRecord& pipe = PipeOf(board, pipeNumber);
    const DataBufferEntry* buffers[] = {FindDataBuffer(board, dataIdA, 0), FindDataBuffer(board, dataIdB, 0)};
    IXORA_TRY(Check(buffers[0] != nullptr && buffers[1] != nullptr, IXORA_NOT_ALLOCATED));
    IXORA_TRY(PrepareTransmitter(board, pipeNumber));
    IXORA_TRY(Check(pipe.txDescriptorCount >= kFillLoopDescriptors, IXORA_NO_MEMORY));

    for (uint32_t k = 0; k < kFillLoopDescriptors; ++k) {
        const uint32_t control =
            (frameEnd ? kFrameEnd : 0) | CountField(buffers[k]->bytesUsed) | FillCountField(fillCount);
        WriteOpenDescriptor(board, pipe.TxDescriptorAt(k),
                            {control, buffers[k]->address, pipe.TxDescriptorAt(k)});
    }
    pipe.fillLoopA = pipe.TxDescriptorAt(0);
    pipe.fillLoopB = pipe.TxDescriptorAt(1);
    pipe.insertStart = pipe.TxDescriptorAt(kFillLoopDescriptors);

    IXORA_TRY(TransmitChannelCommand(board, pipe, kCommandStart));
    pipe.fillState = kInLoopA;
    return IXORA_OK;
}

IxoraRc TransmitDataId(int16_t board, int16_t pipeNumber, int16_t dataId)
{
    return Insert(board, pipeNumber, {&dataId, 1}, true);
}

// Being outside the chain is not enough: the controller may still be finishing the loop that leads into it.
IxoraRc GetTransmitterState(int16_t board, int16_t pipeNumber)
{
    IXORA_TRY(CheckPipe(board, pipeNumber));
    const PipeRecord& pipe = PipeOf(board, pipeNumber);
    const InterruptsOff guard;
    return pipe.fillState != kNoLoops && CurrentTxDescriptor(board, pipe) == RunningLoop(pipe)
               ? IXORA_TX_IDLE
               : IXORA_TX_BUSY;
}

// The controller reads a loop's buffer for as long as the loop runs, and a chain's buffers until it has left
// the chain. A data ID freed before then could be handed out again and written while on the line.
bool DataIdInUse(int16_t board, int16_t dataId)
{
    std::vector<BoardAddress> buffers;
    for (const DataBufferEntry& entry : hdlcBoards[board].dataBuffers) {
        if (entry.BelongsTo(dataId)) {
            buffers.push_back(entry.address);
        }
    }
    const auto readsBuffer = [&](BoardAddress descriptor) {
        const BoardAddress data = ReadMemory32(board, descriptor + offsetof(TxDescriptor, data));
        return std::ranges::find(buffers, data) != buffers.end();
    };
    for (const PipeRecord& pipe : hdlcBoards[board].pipes) {
        if (buffers.empty() || pipe.fillState == kNoLoops) {
            continue;
        }
        if (readsBuffer(pipe.fillLoopA) || readsBuffer(pipe.fillLoopB)) {
            return true;
        }
        if (GetTransmitterState(board, pipe.number) == IXORA_TX_IDLE) {
            continue;
        }
        for (uint32_t k = kFillLoopDescriptors; k < pipe.txDescriptorCount; ++k) {
            const BoardAddress at = pipe.TxDescriptorAt(k);
            if (readsBuffer(at)) {
                return true;
            }
            const BoardAddress next = ReadMemory32(board, at + offsetof(TxDescriptor, next));
            if (next == pipe.fillLoopA || next == pipe.fillLoopB) {
                break;
            }
        }
    }
    return false;
}

} // namespace ixora

using namespace ixora;

IxoraRc IxoraPipeConfigurePattern(int16_t board, int16_t pipe, const FrameFragment* fragments, int16_t count)
{
    return TransmitPattern(board, pipe, Listed(fragments, count));
}
IxoraRc IxoraPipeStartFillIn(int16_t board, int16_t pipe, int16_t dataIdA, int16_t dataIdB, int16_t frameEnd,
                             int16_t fillCount)
{
    return StartFillInLoops(board, pipe, dataIdA, dataIdB, frameEnd != 0, fillCount);
}
IxoraRc IxoraPipeSendDataId(int16_t board, int16_t pipe, int16_t dataId)
{
    return TransmitDataId(board, pipe, dataId);
}
IxoraRc IxoraPipeTxState(int16_t board, int16_t pipe) { return GetTransmitterState(board, pipe); }

IxoraRc IxoraPipeSendDataIdList(int16_t board, int16_t pipe, const int16_t* dataIds, int16_t count)
{
    IXORA_TRY(Check(count <= kLongestDataIdList, IXORA_LIST_TOO_LONG));
    return TransmitDataIdList(board, pipe, Listed(dataIds, count));
}
