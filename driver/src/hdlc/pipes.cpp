#include "hdlc/pipes.h"

#include "hdlc/controller.h"
#include "hdlc/rings.h"

#include <algorithm>

namespace ixora {
namespace {

// A polling program cannot be relied on to keep up with more.
constexpr uint16_t kMostPolledPipes = 6;

constexpr uint16_t kPipeTypeWithBit6 = 5;
constexpr uint8_t kConfiguredEventMask = 0x20;
constexpr uint8_t kInternalBufferBits = 0x3F;
constexpr uint8_t kConfiguredInternalBuffer = 2;

// The next state, by state and command. R and T stand for a command that is not allowed.
// clang-format off
constexpr uint8_t R = kRxNotAllowed;
constexpr uint8_t kReceiveStateTable[4][6] = {
    {0, R, 1, R, R, 2},
    {2, 2, R, 3, 2, 2},
    {2, 2, 1, 3, 2, R},
    {2, 2, 1, R, 2, 2},
};
constexpr uint8_t T = kTxNotAllowed;
constexpr uint8_t kTransmitStateTable[5][9] = {
    {0, T, 1, T, T, 2, T, T, T},
    {2, 2, T, 3, 2, 2, T, T, T},
    {2, 2, 1, 3, 2, T, T, T, 4},
    {2, 2, 1, T, 2, 2, T, T, T},
    {2, T, T, T, T, 2, T, T, T},
};
// clang-format on

RxState NextReceiveState(RxState state, ChannelCommand command)
{
    return RxState{kReceiveStateTable[state][command]};
}
TxState NextTransmitState(TxState state, ChannelCommand command)
{
    return TxState{kTransmitStateTable[state][command]};
}

void WriteAction(int16_t board, const PipeRecord& pipe, uint32_t action)
{
    constexpr uint32_t kRequestBits =
        kActionConfigure | kActionCommand | kActionPipeBits | kActionReset | kActionSetUpQueue;
    const BoardAddress word = hdlcBoards[board].controlBlock + offsetof(HdlcControlBlock, action);
    WriteMemory32(
        board, word,
        Replaced(ReadMemory32(board, word), kRequestBits, action | pipe.number << kActionPipeShift));
}

// The command byte always speaks to both directions. While the transmitter is being kept stopped, what stands
// there for the other direction is left; otherwise it is taken back, so that it is not obeyed a second time.
IxoraRc SendChannelCommand(int16_t board, const PipeRecord& pipe, uint8_t directionBits, uint8_t commandBits)
{
    constexpr uint8_t kTransmitterStopped = TransmitCommandBits(kCommandOff);
    constexpr uint8_t kWithdrawnBits = ReceiveCommandBits(0x7) | TransmitCommandBits(0x7);

    WriteAction(board, pipe, kActionCommand);
    const BoardAddress at = ChannelSpecificationOf(board, pipe);
    const auto before = ReadMemory<ChannelSpecification>(board, at);
    const uint8_t withdrawn = (before.command & kTransmitterStopped) != 0 ? 0 : kWithdrawnBits;
    ChannelSpecification channel = before;
    channel.command =
        Replaced(channel.command, kCommandIsConfiguration | withdrawn | directionBits, commandBits);
    channel.internalBuffer &= ~kInternalBufferBits;
    WriteMemory(board, at, channel);

    // A refused command must not ride along with the next one for the other direction.
    const IxoraRc rc = IssueActionRequest(board);
    if (rc != IXORA_OK && !hdlcBoards[board].actionPending) {
        WriteMemory(board, at, before);
    }
    return rc;
}

IxoraRc ReceiveChannelCommand(int16_t board, PipeRecord& pipe, ChannelCommand command)
{
    IXORA_TRY(CheckHdlcBusy(board));
    const RxState next = NextReceiveState(pipe.rxState, command);
    IXORA_TRY(Check(next != kRxNotAllowed, IXORA_BAD_TRANSITION));
    IXORA_TRY(SendChannelCommand(board, pipe, ReceiveCommandBits(0x7), ReceiveCommandBits(command)));
    pipe.rxState = next;
    return next == kRxOff ? BuildReceiveRing(board, pipe) : IXORA_OK;
}

IxoraRc SwitchReceiver(int16_t board, int16_t pipeNumber, RxState wanted, ChannelCommand command)
{
    IXORA_TRY(CheckPipe(board, pipeNumber));
    PipeRecord& pipe = PipeOf(board, pipeNumber);
    IXORA_TRY(Check(pipe.rxState == kRxOn || pipe.rxState == kRxOff, IXORA_BAD_RX_STATE));
    return pipe.rxState == wanted ? IXORA_OK : ReceiveChannelCommand(board, pipe, command);
}

IxoraRc DisableReceiver(int16_t board, int16_t pipe)
{
    return SwitchReceiver(board, pipe, kRxOff, kCommandOff);
}
IxoraRc EnableReceiver(int16_t board, int16_t pipe)
{
    return SwitchReceiver(board, pipe, kRxOn, kCommandStart);
}

// A controller that ran on while its rings were rebuilt would end a frame early with a good CRC, and store
// into buffers that have been given away.
IxoraRc TakeOutOfService(int16_t board, PipeRecord& pipe)
{
    if (pipe.txState != kTxNotConfigured) {
        IXORA_TRY(PrepareTransmitter(board, pipe.number));
        IXORA_TRY(DisableReceiver(board, pipe.number));
        pipe.txState = kTxNotConfigured;
        pipe.rxState = kRxNotConfigured;
    }
    return IXORA_OK;
}

void AssignTimeSlots(int16_t board, const PipeRecord& pipe, const PipeConfig& config)
{
    const auto assign = [&pipe](TimeSlotHalf& half, uint8_t mask) {
        if (mask != 0) {
            half = {mask, static_cast<uint8_t>(pipe.number)};
        }
    };
    const BoardAddress at = hdlcBoards[board].controlBlock + offsetof(HdlcControlBlock, timeSlots);
    auto words = ReadMemory<std::array<TimeSlotWord, IXORA_TIME_SLOTS>>(board, at);
    for (int slot = 0; slot < IXORA_TIME_SLOTS; ++slot) {
        assign(words[slot].receive, config.rxSlotMask[slot]);
        assign(words[slot].transmit, config.txSlotMask[slot]);
    }
    WriteMemory(board, at, words);
}

// A pipe that was listed keeps its slots, and so its place, for as long as it stays transparent.
void UpdateTransparentList(HdlcBoardRecord& hdlc, const PipeRecord& pipe, const PipeConfig& config)
{
    const std::span listed = std::span(hdlc.transparentList).first(hdlc.transparentCount);
    const bool receives = std::ranges::any_of(config.rxSlotMask, [](uint8_t mask) { return mask != 0; });
    if (pipe.type != IXORA_PIPE_TRANSPARENT) {
        hdlc.transparentCount = std::remove(listed.begin(), listed.end(), pipe.number) - listed.begin();
    } else if (receives && std::ranges::find(listed, pipe.number) == listed.end()) {
        hdlc.transparentList[hdlc.transparentCount++] = pipe.number;
    }
}

uint16_t ChannelOptions(const PipeConfig& config)
{
    const bool framed = config.type == IXORA_PIPE_HDLC || config.type == IXORA_PIPE_SS7;
    const int bit0 = config.pipeMode != 0 && config.pipeMode != 2 ? 1 : 0;
    const int bit6 = framed ? config.specBit6 & 1 : config.type == kPipeTypeWithBit6 ? 1 : 0;
    const int bits8To15 = framed ? (config.specBits8To15 & ~1) | (config.specBit8 & 1) : config.specBits8To15;
    return bit0 | (config.type & 3) << 1 | (config.specBit3 & 1) << 3 | (config.specBits4To5 & 3) << 4 |
           bit6 << 6 | (config.specBit7 & 1) << 7 | bits8To15 << 8;
}

void WriteChannelSpecification(int16_t board, const PipeRecord& pipe, const PipeConfig& config)
{
    const BoardAddress at = ChannelSpecificationOf(board, pipe);
    auto channel = ReadMemory<ChannelSpecification>(board, at);
    channel.options = ChannelOptions(config);
    channel.command =
        kCommandIsConfiguration | ReceiveCommandBits(kCommandStart) | TransmitCommandBits(kCommandStart);
    channel.eventMask = kConfiguredEventMask;
    channel.internalBuffer = Replaced(channel.internalBuffer, kInternalBufferBits, kConfiguredInternalBuffer);
    WriteMemory(board, at, channel);
}

IxoraRc ConfigurePipe(int16_t board, int16_t pipeNumber, const PipeConfig* config)
{
    IXORA_TRY(CheckPipe(board, pipeNumber));
    HdlcBoardRecord& hdlc = hdlcBoards[board];
    PipeRecord& pipe = hdlc.pipes[pipeNumber];
    IXORA_TRY(Check(hdlc.layoutSize != 0, IXORA_BAD_CONTEXT));
    IXORA_TRY(CheckHdlcBusy(board));
    IXORA_TRY(Check(driver.interruptMode || hdlc.pipesConfigured < kMostPolledPipes, IXORA_TOO_MANY_PIPES));
    IXORA_TRY(TakeOutOfService(board, pipe));

    WriteAction(board, pipe, kActionConfigure);
    pipe.configured = true;
    pipe.type = config->type;
    pipe.pipeModeBit = (config->pipeMode & 1) != 0;
    pipe.fillCount = config->fillCount;
    AssignTimeSlots(board, pipe, *config);
    UpdateTransparentList(hdlc, pipe, *config);
    WriteChannelSpecification(board, pipe, *config);
    BuildTransmitRing(board, pipe);
    IXORA_TRY(BuildReceiveRing(board, pipe));

    // After a refusal the ring is of no use. After a time-out the controller may yet start on it.
    if (const IxoraRc rc = IssueActionRequest(board); rc != IXORA_OK) {
        if (!hdlc.actionPending) {
            ReleaseRingBuffers(board, pipe);
        }
        return rc;
    }
    pipe.txState = kTxRunning;
    pipe.rxState = kRxOn;
    ++hdlc.pipesConfigured;
    return IXORA_OK;
}

} // namespace

IxoraRc TransmitChannelCommand(int16_t board, PipeRecord& pipe, ChannelCommand command)
{
    IXORA_TRY(CheckHdlcBusy(board));
    const TxState next = NextTransmitState(pipe.txState, command);
    IXORA_TRY(Check(next != kTxNotAllowed, IXORA_BAD_TRANSITION));
    IXORA_TRY(SendChannelCommand(board, pipe, TransmitCommandBits(0xF), TransmitCommandBits(command)));
    pipe.txState = next;
    if (next == kTxPrepared) {
        BuildTransmitRing(board, pipe);
    }
    return IXORA_OK;
}

IxoraRc PrepareTransmitter(int16_t board, int16_t pipeNumber)
{
    IXORA_TRY(CheckPipe(board, pipeNumber));
    PipeRecord& pipe = PipeOf(board, pipeNumber);
    if (pipe.txState == kTxHeld) {
        IXORA_TRY(TransmitChannelCommand(board, pipe, kCommandNone));
    }
    return pipe.txState == kTxPrepared ? IXORA_OK : TransmitChannelCommand(board, pipe, kCommandPrepare);
}

} // namespace ixora

using namespace ixora;

IxoraRc IxoraPipeConfigure(int16_t board, int16_t pipe, const PipeConfig* config)
{
    return ConfigurePipe(board, pipe, config);
}
IxoraRc IxoraPipeTxPrepare(int16_t board, int16_t pipe) { return PrepareTransmitter(board, pipe); }
IxoraRc IxoraPipeRxOff(int16_t board, int16_t pipe) { return DisableReceiver(board, pipe); }
IxoraRc IxoraPipeRxOn(int16_t board, int16_t pipe) { return EnableReceiver(board, pipe); }
