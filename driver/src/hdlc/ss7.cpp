#include "hdlc/ss7.h"

#include "core/info_codes.h"
#include "hdlc/data_ids.h"
#include "hdlc/patterns.h"
#include "hdlc/receive.h"

#include <utility>

namespace ixora {
namespace {

using HeaderOctets = std::array<uint8_t, 3>;

constexpr uint32_t kHeaderBits = 0xFFFFFF;
constexpr uint8_t kLongestLssu = 2;
constexpr uint16_t kFlagsBetweenFisus = 2;

HeaderOctets Pack(const SuHeader& header)
{
    return {static_cast<uint8_t>(header.bsn | header.bib << 7),
            static_cast<uint8_t>(header.fsn | header.fib << 7), static_cast<uint8_t>(header.lengthIndicator)};
}

// The caller's spare bits are left as they are.
void Unpack(uint32_t octets, SuHeader& header)
{
    header.bsn = octets & 0x7F;
    header.bib = octets >> 7 & 1;
    header.fsn = octets >> 8 & 0x7F;
    header.fib = octets >> 15 & 1;
    header.lengthIndicator = octets >> 16 & 0x3F;
}

IxoraRc CheckStarted(int16_t board, int16_t pipe)
{
    IXORA_TRY(CheckPipe(board, pipe));
    return Check(hdlcBoards[board].controlBlockReady, IXORA_BAD_CONTEXT);
}

IxoraRc CheckSs7(int16_t board, int16_t pipe)
{
    IXORA_TRY(CheckStarted(board, pipe));
    return Check(PipeOf(board, pipe).type == IXORA_PIPE_SS7, IXORA_NOT_SS7);
}

// ---- Transmit

uint16_t RunningFisu(const PipeRecord& pipe)
{
    return pipe.fillState == kInLoopA ? pipe.fillDataIdA : pipe.fillDataIdB;
}
uint16_t IdleFisu(const PipeRecord& pipe)
{
    return pipe.fillState == kInLoopA ? pipe.fillDataIdB : pipe.fillDataIdA;
}

IxoraRc CheckIdle(int16_t board, int16_t pipe)
{
    return Check(GetTransmitterState(board, pipe) == IXORA_TX_IDLE, IXORA_TX_BUSY);
}

IxoraRc StartFisuLoops(int16_t board, int16_t pipe, const HeaderOctets& fisu,
                       std::array<uint16_t, 3>& dataIds)
{
    for (uint16_t& dataId : dataIds) {
        int16_t nBuffers = 0;
        IXORA_TRY(AllocateDataId(board, fisu.size(), dataId, nBuffers));
        IXORA_TRY(WriteDataId(board, dataId, 0, fisu));
    }
    return StartFillInLoops(board, pipe, dataIds[0], dataIds[1], true, kFlagsBetweenFisus);
}

// The pipe learns of its data IDs only afterwards, because starting the loops releases those that it has.
IxoraRc StartFillIn(int16_t board, PipeRecord& pipe, const HeaderOctets& fisu)
{
    std::array<uint16_t, 3> dataIds{};
    const IxoraRc rc = StartFisuLoops(board, pipe.number, fisu, dataIds);
    pipe.fillDataIdA = dataIds[0];
    pipe.fillDataIdB = dataIds[1];
    pipe.messageDataId = dataIds[2];
    if (rc != IXORA_OK) {
        ReleaseTransmitUnits(board, pipe);
    }
    return rc;
}

// A new FISU is sent once as an insertion, which is what takes the controller over to the other loop.
IxoraRc SetFillInSignalUnit(int16_t board, int16_t pipeNumber, const SuHeader& header)
{
    IXORA_TRY(CheckStarted(board, pipeNumber));
    PipeRecord& pipe = PipeOf(board, pipeNumber);
    if (pipe.fillState == kNoLoops) {
        return StartFillIn(board, pipe, Pack(header));
    }
    IXORA_TRY(CheckIdle(board, pipeNumber));
    IXORA_TRY(WriteDataId(board, IdleFisu(pipe), 0, Pack(header)));
    return TransmitDataId(board, pipeNumber, IdleFisu(pipe));
}

IxoraRc TransmitSignalUnit(int16_t board, int16_t pipeNumber, std::span<const uint8_t> unit,
                           const SuHeader& header)
{
    IXORA_TRY(CheckStarted(board, pipeNumber));
    const PipeRecord& pipe = PipeOf(board, pipeNumber);
    IXORA_TRY(Check(pipe.fillState != kNoLoops, IXORA_BAD_CONTEXT));
    IXORA_TRY(Check(unit.size() <= hdlcBoards[board].maxFrameLen, IXORA_FRAME_TOO_LONG));
    IXORA_TRY(CheckIdle(board, pipeNumber));
    IXORA_TRY(WriteDataId(board, pipe.messageDataId, 0, unit));
    FindDataBuffer(board, pipe.messageDataId, 0)->bytesUsed = unit.size();
    IXORA_TRY(WriteDataId(board, IdleFisu(pipe), 0, Pack(header)));
    return TransmitDataId(board, pipeNumber, pipe.messageDataId);
}

IxoraRc GetTransmitStatus(int16_t board, int16_t pipeNumber, SuHeader& header)
{
    IXORA_TRY(CheckSs7(board, pipeNumber));
    const PipeRecord& pipe = PipeOf(board, pipeNumber);
    IXORA_TRY(Check(pipe.fillState != kNoLoops, IXORA_BAD_CONTEXT));
    uint32_t octets = 0;
    uint16_t length = 0;
    IXORA_TRY(ReadDataId(board, RunningFisu(pipe), 0, Bytes(&octets, sizeof(HeaderOctets)), length));
    Unpack(octets, header);
    return IXORA_OK;
}

// ---- Receive

// The ring has no Hold mark, so a host that falls behind is lapped: the controller then stands on a
// descriptor that still holds a unit. The oldest one that is sure to be whole is the next.
void RecoverIfLapped(int16_t board, PipeRecord& pipe)
{
    const BoardAddress current = CurrentRxDescriptor(board, pipe);
    const bool lapped = pipe.rxDescriptorCount > 1 && current >= pipe.rxDescriptors &&
                        current <= pipe.RxLast() &&
                        (ReadUpperHalf(board, StatusOf(current)) & kComplete) != 0 &&
                        (ReadUpperHalf(board, current) & kHold) == 0 &&
                        CurrentRxDescriptor(board, pipe) == current; // else it has only just been filled
    if (lapped) {
        pipe.rxNext = current;
        SkipFrame(board, pipe, current);
        QueueStatus(board, pipe.number, kInfoReceiveDataLost);
    }
}

// Exchanges the descriptor's buffer for a new one, and queues the old. False if the pool is empty.
bool Deliver(int16_t board, const PipeRecord& pipe, const RxDescriptor& descriptor)
{
    const std::optional<BoardAddress> replacement = AllocateUnitBuffer(board);
    if (!replacement) {
        return false;
    }
    const BoardAddress record = descriptor.data - kUnitHeadroom;
    WriteMemory(board, record, descriptor);
    WriteMemory32(board, pipe.rxNext + offsetof(RxDescriptor, data), *replacement);
    if (!InfoQueuePut(board, pipe.number, IXORA_FM_FRAME, record)) {
        FreeDataBufferByAddress(board, record);
    }
    return true;
}

struct UnitKind {
    uint32_t filterBit;
    uint32_t PipeRecord::*count;
};

UnitKind KindOf(uint32_t octets)
{
    SuHeader header{};
    Unpack(octets, header);
    if (header.lengthIndicator == 0) {
        return {IXORA_FILTER_FISU, &PipeRecord::fisuCount};
    }
    return header.lengthIndicator <= kLongestLssu ? UnitKind{IXORA_FILTER_LSSU, &PipeRecord::lssuCount}
                                                  : UnitKind{IXORA_FILTER_MSU, &PipeRecord::msuCount};
}

// The unit at rxNext. While it waits for a buffer it is held, or the FISUs behind it would overwrite it.
bool ReceiveUnit(int16_t board, PipeRecord& pipe)
{
    const BoardAddress at = pipe.rxNext;
    const auto descriptor = ReadMemory<RxDescriptor>(board, at);
    const uint32_t octets = ReadMemory32(board, descriptor.data) & kHeaderBits;
    const UnitKind kind = KindOf(octets);

    if ((pipe.ss7Filter & kind.filterBit) == 0) {
        if (!Deliver(board, pipe, descriptor)) {
            WriteUpperHalf(board, at, descriptor.control | kHoldMark);
            return false;
        }
    } else if (kind.filterBit == IXORA_FILTER_FISU && octets != pipe.lastFisuHeader &&
               ErrorsOf(descriptor.status) == 0) {
        pipe.lastFisuHeader = octets;
        InfoQueuePut(board, pipe.number, IXORA_FM_FISU, octets);
    }
    ++(pipe.*kind.count);
    SkipFrame(board, pipe, at);
    if ((descriptor.control & kHold) != 0) {
        WriteUpperHalf(board, at, descriptor.control & ~kHoldMark);
    }
    return true;
}

IxoraRc GetReceiveStatus(int16_t board, int16_t pipeNumber, uint32_t& fisus, uint32_t& lssus, uint32_t& msus,
                         SuHeader& lastFisu)
{
    IXORA_TRY(CheckSs7(board, pipeNumber));
    const PipeRecord& pipe = PipeOf(board, pipeNumber);
    const InterruptsOff guard;
    fisus = pipe.fisuCount;
    lssus = pipe.lssuCount;
    msus = pipe.msuCount;
    Unpack(pipe.lastFisuHeader, lastFisu);
    return IXORA_OK;
}

IxoraRc SetReceiveFilter(int16_t board, int16_t pipe, uint32_t filter)
{
    IXORA_TRY(CheckPipe(board, pipe));
    PipeOf(board, pipe).ss7Filter = filter;
    return IXORA_OK;
}

IxoraRc GetReceiveFilter(int16_t board, int16_t pipe, uint32_t& filter)
{
    IXORA_TRY(CheckPipe(board, pipe));
    filter = PipeOf(board, pipe).ss7Filter;
    return IXORA_OK;
}

} // namespace

std::optional<BoardAddress> AllocateUnitBuffer(int16_t board)
{
    const std::optional<BoardAddress> buffer =
        AllocateNeighbours(board, kUnitHeadroom + hdlcBoards[board].maxFrameLen);
    return buffer ? std::optional(*buffer + kUnitHeadroom) : std::nullopt;
}

// A unit that took more than one descriptor is longer than maxFrameLen, and cannot be handed on.
bool ReceiveSignalUnits(int16_t board, PipeRecord& pipe)
{
    RecoverIfLapped(board, pipe);
    for (uint32_t i = 0; i < pipe.rxDescriptorCount; ++i) {
        const std::optional<BoardAddress> last = FindFrameEnd(board, pipe);
        if (!last) {
            break;
        }
        if (*last != pipe.rxNext) {
            SkipFrame(board, pipe, *last);
            QueueStatus(board, IXORA_SRC_CTL, kInfoInvalidMessage);
        } else if (!ReceiveUnit(board, pipe)) {
            return false;
        }
    }
    return true;
}

void ReleaseTransmitUnits(int16_t board, PipeRecord& pipe)
{
    for (uint16_t* dataId : {&pipe.fillDataIdA, &pipe.fillDataIdB, &pipe.messageDataId}) {
        FreeDataId(board, std::exchange(*dataId, 0));
    }
}

} // namespace ixora

using namespace ixora;

IxoraRc IxoraSs7SetFillIn(int16_t board, int16_t pipe, const SuHeader* header)
{
    return SetFillInSignalUnit(board, pipe, *header);
}
IxoraRc IxoraSs7SendSu(int16_t board, int16_t pipe, const void* data, uint16_t length, const SuHeader* header)
{
    return TransmitSignalUnit(board, pipe, Bytes(data, length), *header);
}
IxoraRc IxoraSs7TxStatus(int16_t board, int16_t pipe, SuHeader* header)
{
    return GetTransmitStatus(board, pipe, *header);
}
IxoraRc IxoraSs7RxStatus(int16_t board, int16_t pipe, uint32_t* fisus, uint32_t* lssus, uint32_t* msus,
                         SuHeader* lastFisu)
{
    return GetReceiveStatus(board, pipe, *fisus, *lssus, *msus, *lastFisu);
}
IxoraRc IxoraSs7FilterSet(int16_t board, int16_t pipe, uint32_t filter)
{
    return SetReceiveFilter(board, pipe, filter);
}
IxoraRc IxoraSs7FilterGet(int16_t board, int16_t pipe, uint32_t* filter)
{
    return GetReceiveFilter(board, pipe, *filter);
}
