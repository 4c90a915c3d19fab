#include "board/lpu.h"

#include "board/flash.h"
#include "core/host_registers.h"
#include "core/info_codes.h"
#include "core/info_queue.h"
#include "core/windows.h"
#include "hdlc/controller.h"

#include <algorithm>

namespace ixora {
namespace {

constexpr uint8_t kResetJump[] = {0xE9, 0x0D, 0x00};
constexpr uint32_t kResetMs = 16;
constexpr uint8_t kNewCodeSignal = 0x01;

struct Watchdog {
    uint8_t bit;
    InfoCode code;
};
constexpr Watchdog kWatchdogs[] = {
    {kHardwareWatchdog, kInfoLpuHardware},
    {kOsWatchdog, kInfoLpuOs},
    {kApplicationWatchdog, kInfoLpuApplication},
};

// Each side claims the lock in a word of its own.
BoardAddress LpuClaim(int16_t board) { return driver.boards[board].lockAddress; }
BoardAddress HostClaim(int16_t board) { return LpuClaim(board) + sizeof(uint16_t); }
constexpr uint32_t kLockBackOffMs = 1;

// A processor without a reset jump would run wild, so it is left stopped.
IxoraRc RestartLpu(int16_t board)
{
    SetHostBits(board, kControl, kBoardInterruptOff);
    ClearHostBits(board, kControl, kLpuRun);
    SetHostBits(board, kLpuStatus, kLpuHalted);

    LpuInfoBlock info;
    IXORA_TRY(ReadLpuInfoBlock(board, info));
    IXORA_TRY(Check(std::ranges::equal(info.resetJump, kResetJump), IXORA_BAD_BOOT_VECTOR));

    PulseHostBits(board, kControl, kLpuBootPulse);
    SetHostBits(board, kResets, kResetLpu);
    ClearHostBits(board, kLpuStatus, kLpuHalted);
    SetHostBits(board, kControl, kLpuRun);
    ClearHostBits(board, kLpuStatus, kLpuHalted);
    platform::Delay(kResetMs);
    ClearHostBits(board, kResets, kResetLpu);
    platform::Delay(kResetMs);
    return IXORA_OK;
}

IxoraRc BootLpu(int16_t board, int16_t force)
{
    IXORA_TRY(CheckBoard(board));
    if ((ReadHostRegister(board, kLpuStatus) & kOsWatchdog) != 0 || force == 1) {
        IXORA_TRY(RestartLpu(board));
    }
    EnableBoardInterrupts(board, IXORA_INT_LPU);
    EnableBoardInterrupts(board, IXORA_INT_WATCHDOG);
    LpuInfoBlock info;
    IXORA_TRY(ReadLpuInfoBlock(board, info));

    // What the watchdogs did during the reset is of no interest.
    ReadHostRegister(board, kInterrupts);
    ClearHostBits(board, kControl, kBoardInterruptOff);
    return IXORA_OK;
}

IxoraRc GetLpuRunState(int16_t board, int16_t& running)
{
    IXORA_TRY(CheckBoard(board));
    running = (ReadHostRegister(board, kLpuStatus) & kLpuHalted) == 0 ? 1 : 0;
    return IXORA_OK;
}

IxoraRc InterruptLpu(int16_t board)
{
    IXORA_TRY(CheckBoard(board));
    PulseHostBits(board, kControl, kLpuInterrupt);
    return IXORA_OK;
}

// A real-mode vector is an offset, then a segment, in a table at address 0.
IxoraRc LoadLpuCode(int16_t board, int16_t vector, BoardAddress address, std::span<const uint8_t> code)
{
    IXORA_TRY(CheckBoard(board));
    WriteMemory16(board, 4 * vector, address & 0xF);
    WriteMemory16(board, 4 * vector + 2, address >> 4);
    for (const uint8_t byte : code) {
        WriteMemory8(board, address++, byte);
    }
    return SetSignalBits(board, kNewCodeSignal);
}

} // namespace

// The HDLC controller is held in reset with the processor. A boot does not let it go; IxoraHdlcInit does.
IxoraRc HoldLpu(int16_t board)
{
    IXORA_TRY(CheckBoard(board));
    ClearHostBits(board, kControl, kLpuRun);
    SetHostBits(board, kResets, kResetHdlc);
    ForgetHdlcPipes(board);
    SetHostBits(board, kLpuStatus, kLpuHalted);
    return IXORA_OK;
}

void ServiceLpuWatchdog(int16_t board)
{
    const uint8_t status = ReadHostRegister(board, kLpuStatus);
    for (const Watchdog& watchdog : kWatchdogs) {
        if ((status & watchdog.bit) != 0) {
            QueueStatus(board, IXORA_SRC_LPU, watchdog.code);
        }
    }
}

void InitLpuLock(int16_t board)
{
    if (CheckHostSetsUp(board) == IXORA_OK) {
        WriteMemory16(board, LpuClaim(board), 0);
        WriteMemory16(board, HostClaim(board), 0);
        driver.boards[board].lockInitialised = true;
    }
}

// When both claim it at once, the host gives way.
void AcquireLpuLock(int16_t board)
{
    while (driver.driverMode != kHostAlone) {
        WriteMemory16(board, HostClaim(board), 1);
        if (ReadMemory16(board, LpuClaim(board)) == 0) {
            return;
        }
        ReleaseLpuLock(board);
        platform::Delay(kLockBackOffMs);
    }
}

void ReleaseLpuLock(int16_t board)
{
    if (driver.driverMode != kHostAlone) {
        WriteMemory16(board, HostClaim(board), 0);
    }
}

} // namespace ixora

using namespace ixora;

// Each byte goes as a word, whose upper half the next byte replaces.
IxoraRc IxoraMemLoadFile(int16_t board, const char* fileName, uint32_t address, uint32_t* length)
{
    IXORA_TRY(CheckBoard(board));
    std::FILE* file = platform::OpenFile(fileName, "rb");
    IXORA_TRY(Check(file != nullptr, IXORA_MEMORY_FILE_UNREADABLE));
    uint32_t size = 0;
    for (int byte; (byte = std::getc(file)) != EOF; ++size) {
        WriteMemory16(board, address + size, byte);
    }
    const bool whole = std::ferror(file) == 0;
    std::fclose(file);
    *length = size + 1;
    return Check(whole, IXORA_MEMORY_FILE_UNREADABLE);
}

IxoraRc IxoraLpuBoot(int16_t board, int16_t force) { return BootLpu(board, force); }
IxoraRc IxoraLpuHold(int16_t board) { return HoldLpu(board); }
IxoraRc IxoraLpuGetRunState(int16_t board, int16_t* running) { return GetLpuRunState(board, *running); }
IxoraRc IxoraLpuInterrupt(int16_t board) { return InterruptLpu(board); }
IxoraRc IxoraLpuLoadCode(int16_t board, int16_t vector, uint32_t address, const void* data, uint16_t length)
{
    return LoadLpuCode(board, vector, address, Bytes(data, length));
}
