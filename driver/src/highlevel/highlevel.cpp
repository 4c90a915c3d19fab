// The high-level interface: sequences and defaults, over the public functions alone.
#include "core/state.h"

#include <algorithm>

using namespace ixora;

namespace {

constexpr PipeBufferSpec kTransmitBuffers{0x2000, 128};
constexpr PipeBufferSpec kReceiveBuffers{0x3000, 32};
constexpr int kPipeOpenTries = 5;
constexpr uint16_t kCodecSettleMs = 300;

bool hlOpen = false;

FlashConfigData& HlConfigCopy(int16_t board)
{
    static std::array<FlashConfigData, IXORA_MAX_BOARDS> copies;
    return copies[board];
}

struct Windows {
    const int16_t* hostIoOffset;
    const int16_t* hostIoWinSize;
    const uint32_t* hostMemWinOffset;
    const uint32_t* hostMemWinSize;
};

IxoraRc ReachBoards(int16_t ioBase, int16_t numBoards, int16_t irq, uint16_t infoBufferSize,
                    const Windows& windows)
{
    IXORA_TRY(IxoraDrvConfigure(ioBase, numBoards, irq, infoBufferSize));
    IXORA_TRY(IxoraDrvStart(kHostAlone));
    IXORA_TRY(IxoraDrvPostStart());
    for (int16_t board = 0; board < numBoards; ++board) {
        IXORA_TRY(IxoraBoardReset(board));
        IXORA_TRY(IxoraBoardProbe(board, ioBase));
        IXORA_TRY(IxoraFpgaIsLoaded(board));
        IXORA_TRY(IxoraMemWindowSet(board, windows.hostMemWinOffset[board], windows.hostMemWinSize[board]));
        IXORA_TRY(IxoraIoWindowSet(board, windows.hostIoOffset[board], windows.hostIoWinSize[board]));
        IxoraDtmfReset(board, 0);
        IxoraDtmfReset(board, 1);
        IXORA_TRY(IxoraLpuBoot(board, 0));
    }
    return IXORA_OK;
}

IxoraRc StartDevices(int16_t board)
{
    IxoraSwitchInit(board);
    IXORA_TRY(IxoraHlHdlcInit(board));
    IXORA_TRY(IxoraConfigRead(board, &HlConfigCopy(board)));
    return IxoraClockSourceSet(board, HlConfigCopy(board).clockSource);
}

uint8_t DtmfInterrupt(int16_t channel) { return channel != 0 ? IXORA_INT_DT1 : IXORA_INT_DT0; }

IxoraRc SetVoicePath(int16_t board, int16_t channel)
{
    constexpr int16_t kVoiceLevels[] = {4, 8};
    IXORA_TRY(IxoraIntDisableBits(board, DtmfInterrupt(channel)));
    IXORA_TRY(IxoraCodecR18On(board, channel));
    IXORA_TRY(IxoraCodecR19Bit0On(board, channel));
    IXORA_TRY(IxoraCodecR25Set(board, channel, kVoiceLevels[0], kVoiceLevels[1]));
    return IxoraCodecR19Bit7On(board, channel);
}

IxoraRc SetDetectionPath(int16_t board, int16_t channel, bool report)
{
    IXORA_TRY(IxoraCodecR19Bit0On(board, channel));
    IXORA_TRY(IxoraDtmfSetReport(board, channel, report ? 1 : 0));
    return IxoraIntEnableBits(board, DtmfInterrupt(channel));
}

} // namespace

IxoraRc IxoraHlOpen(int16_t boardType, int16_t ioBase, int16_t numBoards, int16_t irq,
                    uint16_t infoBufferSize, int16_t, const int16_t* hostIoOffset,
                    const int16_t* hostIoWinSize, const uint32_t* hostMemWinOffset,
                    const uint32_t* hostMemWinSize, const void*, const void*, const void*)
{
    IXORA_TRY(Check(!hlOpen, IXORA_BAD_CONTEXT));
    IXORA_TRY(Check(boardType == IXORA_BOARD_TYPE, IXORA_BAD_BOARD_TYPE));

    // IxoraHlClose will refuse to stop a driver that was never open, and the interrupt routine must not stay.
    const Windows windows{hostIoOffset, hostIoWinSize, hostMemWinOffset, hostMemWinSize};
    if (const IxoraRc rc = ReachBoards(ioBase, numBoards, irq, infoBufferSize, windows); rc != IXORA_OK) {
        IxoraDrvStop();
        return rc;
    }
    hlOpen = true;
    for (int16_t board = 0; board < numBoards; ++board) {
        IXORA_TRY(StartDevices(board));
    }
    return IXORA_OK;
}

IxoraRc IxoraHlClose()
{
    IXORA_TRY(Check(hlOpen, IXORA_BAD_CONTEXT));
    hlOpen = false;
    return IxoraDrvStop();
}

IxoraRc IxoraHlHdlcInit(int16_t board)
{
    std::array<PipeBufferSpec, IXORA_PIPES> txSpec;
    std::array<PipeBufferSpec, IXORA_PIPES> rxSpec;
    txSpec.fill(kTransmitBuffers);
    rxSpec.fill(kReceiveBuffers);
    uint32_t bytesUsed = 0;
    return IxoraHdlcInit(board, IXORA_BOARD_MEMORY, txSpec.data(), rxSpec.data(), IXORA_MAX_FRAME_LEN,
                         &bytesUsed);
}

IxoraRc IxoraHlLiConfigure(int16_t board, int16_t li, int16_t liMode)
{
    IXORA_TRY(CheckLi(board, li));
    return IxoraLiConfigure(board, li, liMode, &HlConfigCopy(board).li[li]);
}

IxoraRc IxoraHlPipeOpen(int16_t board, int16_t pipe, const uint8_t* txMasks, const uint8_t* rxMasks,
                        int16_t mode)
{
    PipeConfig config{};
    std::copy_n(txMasks, IXORA_TIME_SLOTS, config.txSlotMask);
    std::copy_n(rxMasks, IXORA_TIME_SLOTS, config.rxSlotMask);
    config.type = IXORA_PIPE_HDLC;
    config.pipeMode = mode;
    config.specBits4To5 = 4;
    config.fillCount = 2;

    IxoraRc rc = IXORA_UNDEFINED;
    for (int tries = 0; tries < kPipeOpenTries && rc != IXORA_OK; ++tries) {
        rc = IxoraPipeConfigure(board, pipe, &config);
    }
    return rc;
}

IxoraRc IxoraHlSaSetAll(int16_t board, int16_t li, uint8_t sa4, uint8_t sa5, uint8_t sa6, uint8_t sa7,
                        uint8_t sa8)
{
    int16_t index = 0;
    for (const uint8_t value : {sa4, sa5, sa6, sa7, sa8}) {
        IxoraLiSaSet(board, li, index++, value);
    }
    return IxoraLiSaAccessOn(board, li);
}

IxoraRc IxoraHlCodecPath(int16_t board, int16_t channel, int16_t law, int16_t code, int16_t pathMode)
{
    const IxoraRc rc = IxoraCodecInit(board, channel, law, code);
    IXORA_TRY(Check(InRange(pathMode, IXORA_PATH_DTMF_REPORTED + 1), IXORA_UNDEFINED));
    IXORA_TRY(rc);
    return pathMode == IXORA_PATH_VOICE
               ? SetVoicePath(board, channel)
               : SetDetectionPath(board, channel, pathMode == IXORA_PATH_DTMF_REPORTED);
}

IxoraRc IxoraHlCodecReset(int16_t board, int16_t channel)
{
    IxoraCodecR14On(board, channel);
    return IxoraCodecReset(board, channel);
}

IxoraRc IxoraHlDtmfSend(int16_t board, int16_t channel, const char* digits, int16_t viaTransceiver,
                        int16_t law, int16_t code)
{
    IXORA_TRY(IxoraCodecInit(board, channel, law, code));
    if (viaTransceiver == 0) {
        return IxoraCodecPlayDtmf(board, channel, digits[0]);
    }
    IXORA_TRY(IxoraCodecR18Select(board, channel));
    IXORA_TRY(IxoraIntEnableBits(board, DtmfInterrupt(channel)));
    IxoraDelay(kCodecSettleMs);
    return IxoraDtmfSendStringAsync(board, channel, digits);
}

const char* IxoraHlRevision() { return IxoraDrvRevision(); }
const char* IxoraHlErrorText(int16_t rc) { return IxoraRcText(rc); }
IxoraRc IxoraHlBoardProbe(int16_t board, int16_t ioBase) { return IxoraBoardProbe(board, ioBase); }
IxoraRc IxoraHlInfoRead(void* buffer, uint16_t size, InfoHeader* header)
{
    return IxoraInfoRead(buffer, size, header);
}
IxoraRc IxoraHlSend(int16_t board, int16_t pipe, const void* data, uint16_t length)
{
    return IxoraPipeSend(board, pipe, data, length, 1);
}
// The switch's result is passed on: a connection that was refused or did not read back was never made.
IxoraRc IxoraHlConnect(int16_t board, int16_t srcHighway, int16_t srcSlot, int16_t dstHighway,
                       int16_t dstSlot)
{
    return IxoraSwitchConnect(board, srcHighway, srcSlot, dstHighway, dstSlot);
}
IxoraRc IxoraHlSwitchClear(int16_t board) { return IxoraSwitchClear(board); }
IxoraRc IxoraHlSlotConstant(int16_t board, int16_t highway, int16_t slot)
{
    return IxoraSwitchSendConstant(board, highway, slot, 0);
}
IxoraRc IxoraHlSlotConstant0(int16_t board, int16_t highway, int16_t slot)
{
    return IxoraHlSlotConstant(board, highway, slot);
}
IxoraRc IxoraHlSlotConstantValue(int16_t board, int16_t highway, int16_t slot, int16_t value)
{
    return IxoraSwitchSendConstant(board, highway, slot, value);
}
IxoraRc IxoraHlReadSlot(int16_t board, int16_t highway, int16_t slot, uint8_t* value)
{
    return IxoraSwitchReadSample(board, highway, slot, value);
}
IxoraRc IxoraHlL1Status(int16_t board, int16_t li) { return IxoraLiL1Status(board, li); }
IxoraRc IxoraHlSaAccessOff(int16_t board, int16_t li) { return IxoraLiSaAccessOff(board, li); }
IxoraRc IxoraHlSaGet(int16_t board, int16_t li, int16_t index, uint8_t* value)
{
    return IxoraLiSaGet(board, li, index, value);
}
IxoraRc IxoraHlSiSet(int16_t board, int16_t li, uint8_t si1, uint8_t si2)
{
    return IxoraLiSiSet(board, li, si1, si2);
}
IxoraRc IxoraHlSiGet(int16_t board, int16_t li, uint8_t* si1, uint8_t* si2)
{
    return IxoraLiSiGet(board, li, si1, si2);
}
IxoraRc IxoraHlAlarmOn(int16_t board, int16_t li, int16_t alarmType)
{
    return IxoraLiAlarmOn(board, li, alarmType);
}
IxoraRc IxoraHlAlarmOff(int16_t board, int16_t li, int16_t alarmType)
{
    return IxoraLiAlarmOff(board, li, alarmType);
}
IxoraRc IxoraHlLoopSet(int16_t board, int16_t li, int16_t loopType)
{
    return IxoraLiLoopSet(board, li, loopType);
}
IxoraRc IxoraHlDtmfRead(int16_t board, int16_t dt, char* digit)
{
    return IxoraDtmfGetDigit(board, dt, digit);
}
IxoraRc IxoraHlDtmfBusy(int16_t board, int16_t dt) { return IxoraDtmfSendState(board, dt); }
IxoraRc IxoraHlReserved2(int16_t first, int16_t second) { return IxoraDrvReserved2(first, second); }
IxoraRc IxoraHlReserved3() { return IxoraDrvReserved3(); }
IxoraRc IxoraHlReserved4(int16_t, int16_t) { return IXORA_OK; }
