// Configuring, starting and stopping the driver.
#include "board/presence.h"
#include "core/host_registers.h"
#include "core/info_queue.h"
#include "core/interrupt_controller.h"
#include "core/interrupt_service.h"
#include "core/windows.h"

#include <algorithm>

namespace ixora {
namespace {

constexpr const char* kRevision = kMaintenanceBuild
                                      ? "Ixora-2-ISA DOS Driver QDX-7720-1, Rev 1.31, Sep 13 1998"
                                      : "Ixora-2-ISA DOS Driver QDX-7720-1, Rev 1.31, Sep  8 1998";

constexpr std::array<int16_t, 8> kIrqOfCode = {3, 4, 5, 7, 10, 11, 12, 15};

constexpr BoardAddress kLockAddress = 0xD7000;
constexpr uint16_t kFramerBases[IXORA_LIS] = {0x100, 0x180};
constexpr uint16_t kDtmfDataRegisters[kVoiceChannels] = {0x204, 0x208};

std::optional<uint8_t> IrqCode(int16_t irq)
{
    const auto* entry = std::ranges::find(kIrqOfCode, irq);
    return entry != kIrqOfCode.end() ? std::optional<uint8_t>(entry - kIrqOfCode.begin()) : std::nullopt;
}

void ChangeControlOfAllBoards(uint8_t mask, uint8_t bits)
{
    for (int16_t board = 0; board < driver.numBoards; ++board) {
        ChangeHostBits(board, kControl, mask, bits);
    }
}

void MaskBoards() { ChangeControlOfAllBoards(kBoardInterruptOff, kBoardInterruptOff); }
void UnmaskBoards() { ChangeControlOfAllBoards(kBoardInterruptOff, 0); }

void DiscardPendingStatus()
{
    for (int16_t board = 0; board < driver.numBoards; ++board) {
        ReadHostRegister(board, kInterrupts);
    }
}

// Whatever an earlier program left, except that the processor's state is carried over.
void InitHostRegisters(int16_t board)
{
    const uint8_t lpu = CheckFpgasLoaded(board) == IXORA_OK ? ReadHostRegister(board, kLpuStatus) : 0;
    for (const HostRegister reg : {kIoWindowPort, kIoWindowMask, kIoWindowPage}) {
        WriteHostRegister(board, reg, 0);
    }
    DisableBoardInterrupts(board, kAllInterruptSources);
    WriteHostRegister(board, kControl, (lpu & kLpuHalted) != 0 ? kLpuRun : 0);
    for (const HostRegister reg : {kResets, kFpgaPrepare, kFpgaLines}) {
        WriteHostRegister(board, reg, 0);
    }
    WriteHostRegister(board, kLpuStatus, (lpu & kLpuKeptState) != 0 ? kLpuHalted : 0);
    WriteHostRegister(board, kLpuStatus, lpu & kLpuKeptState);
}

IxoraRc ConfigureBoards(int16_t ioBase, int16_t numBoards, int16_t irq, uint16_t infoBufferSize)
{
    IXORA_TRY(Check(InRange(numBoards, IXORA_MAX_BOARDS + 1), IXORA_BAD_BOARD));
    IXORA_TRY(Check(irq == IXORA_POLLED || IrqCode(irq), IXORA_BAD_IRQ));
    IXORA_TRY(Check(InRange(ioBase, IXORA_BOARD_SPACING), IXORA_BAD_IO_BASE));

    // A vector can be given back only while the IRQ that it belongs to is still known.
    if (driver.savedIrqVector) {
        IxoraDrvStop();
    }
    driver.irq = irq;
    driver.numBoards = numBoards;
    driver.ioBase = ioBase;
    driver.infoBufferSize = infoBufferSize;
    driver.interruptMode = false;
    driver.memoryWindowSet = false;
    for (int16_t board = 0; board < IXORA_MAX_BOARDS; ++board) {
        BoardRecord& record = driver.boards[board];
        record.ioBase = ioBase + IXORA_BOARD_SPACING * board;
        record.hostRegisters = {};
        record.hostRegisters[kControl - kFirstShadowed] = kLpuRun;
        windows[board] = {};
    }
    for (int16_t board = 0; board < numBoards; ++board) {
        IXORA_TRY(Check(ProbeBoard(board, ioBase) == IXORA_OK, IXORA_NO_BOARD));
        InitHostRegisters(board);
    }
    return IXORA_OK;
}

IxoraRc InitDriverState()
{
    const InterruptsOff guard;
    IXORA_TRY(Check(InfoQueueInit(driver.infoBufferSize), IXORA_NO_MEMORY));
    for (int16_t board = 0; board < IXORA_MAX_BOARDS; ++board) {
        BoardRecord& record = driver.boards[board];
        record.lockAddress = kLockAddress;
        record.lockInitialised = false;
        for (int16_t li = 0; li < IXORA_LIS; ++li) {
            record.li[li] = {.clockMaster = record.li[li].clockMaster,
                             .framerBase = kFramerBases[li],
                             .boardNumber = board,
                             .liNumber = li,
                             .source = static_cast<int16_t>(IXORA_SRC_LI0 + li)};
        }
        for (int16_t dt = 0; dt < kVoiceChannels; ++dt) {
            record.dtmf[dt] = {.report = record.dtmf[dt].report,
                               .dataRegister = kDtmfDataRegisters[dt],
                               .source = static_cast<int16_t>(IXORA_SRC_DT0 + dt)};
        }
    }
    return IXORA_OK;
}

// The boards stay silent until the routine is in place and nothing old is pending.
IxoraRc InstallInterruptRoutine()
{
    const std::optional<uint8_t> code = IrqCode(driver.irq);
    IXORA_TRY(Check(code.has_value(), IXORA_BAD_IRQ));
    MaskBoards();
    ChangeControlOfAllBoards(kIrqCodeBits, *code);
    if (!driver.savedIrqVector) {
        driver.savedIrqVector = SetIrqVector(driver.irq, InterruptEntry);
    }
    DiscardPendingStatus();
    driver.interruptMode = true;
    SendEoi(driver.irq);
    UnmaskBoards();
    return IXORA_OK;
}

IxoraRc CheckAnyBoard() { return Check(driver.numBoards > 0, IXORA_BAD_CONTEXT); }

} // namespace
} // namespace ixora

using namespace ixora;

IxoraRc IxoraDrvConfigure(int16_t IoBaseAddress, int16_t numBoards, int16_t irq, uint16_t infoBufferSize)
{
    return ConfigureBoards(IoBaseAddress, numBoards, irq, infoBufferSize);
}

IxoraRc IxoraDrvStart(int16_t driverMode)
{
    driver.driverMode = driverMode;
    IXORA_TRY(InitDriverState());
    return driver.irq == IXORA_POLLED ? IXORA_OK : InstallInterruptRoutine();
}

IxoraRc IxoraDrvStop()
{
    const InterruptsOff guard;
    for (int16_t board = 0; board < driver.numBoards; ++board) {
        DisableBoardInterrupts(board, kAllInterruptSources);
    }
    if (driver.interruptMode) {
        MaskBoards();
        DiscardPendingStatus();
    }
    if (driver.savedIrqVector) {
        SetIrqVector(driver.irq, *driver.savedIrqVector);
        driver.savedIrqVector.reset();
        driver.irq = IXORA_POLLED;
    }
    driver.interruptMode = false;
    return IXORA_OK;
}

IxoraRc IxoraDrvGetSettings(DriverSettings* settings)
{
    *settings = {};
    settings->irq = driver.irq;
    settings->ioBase = driver.boards[0].ioBase;
    settings->numBoards = driver.numBoards;
    settings->infoBufferSize = driver.infoBufferSize;
    for (int16_t board = 0; board < driver.numBoards; ++board) {
        settings->hostMemWinOffset[board] = windows[board].memHostAddress;
        settings->hostMemWinSize[board] = windows[board].memSize;
        settings->hostIoOffset[board] = windows[board].ioPort;
        settings->hostIoWinSize[board] = windows[board].ioSize;
        settings->reserved[board] = driver.boards[board].reserved;
    }
    return IXORA_OK;
}

const char* IxoraDrvRevision() { return kRevision; }
IxoraRc IxoraDrvPostStart() { return IXORA_OK; }
IxoraRc IxoraDrvReserved1(int16_t) { return IXORA_OK; }
IxoraRc IxoraDrvReserved2(int16_t, int16_t) { return IXORA_OK; }
IxoraRc IxoraDrvReserved3() { return IXORA_OK; }

IxoraRc IxoraBoardIntMask()
{
    IXORA_TRY(CheckAnyBoard());
    MaskBoards();
    return IXORA_OK;
}

IxoraRc IxoraBoardIrqSelect()
{
    IXORA_TRY(CheckAnyBoard());
    const std::optional<uint8_t> code = IrqCode(driver.irq);
    IXORA_TRY(Check(code.has_value(), IXORA_BAD_IRQ));
    ChangeControlOfAllBoards(kIrqCodeBits, *code);
    return IXORA_OK;
}

IxoraRc IxoraBoardIntUnmask()
{
    IXORA_TRY(CheckAnyBoard());
    DiscardPendingStatus();
    driver.interruptMode = true;
    UnmaskBoards();
    return IXORA_OK;
}
