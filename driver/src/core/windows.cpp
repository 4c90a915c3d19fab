#include "core/windows.h"

#include "board/lpu.h"
#include "core/host_registers.h"

#include <algorithm>
#include <cstring>

namespace ixora {
namespace {

// The window registers count in units of 256 bytes, 1 KB pages and 4 ports.
constexpr int kMemUnitShift = 8;
constexpr int kMemPageShift = 10;
constexpr int kIoUnitShift = 2;
constexpr uint32_t kMemPageSize = 1 << kMemPageShift;
constexpr uint32_t kHostMemorySpace = 0x1000000;
constexpr int16_t kHostIoSpace = 0x400;

constexpr uint8_t kNoAnswer = 0xFF;

// `size` is a power of two.
constexpr uint32_t SizeMask(uint32_t size, int shift) { return ~(size - 1) >> shift; }

// The page that puts an access near the middle of the window, so that its neighbours on both sides are in
// reach; or, where it would not fit there, the page in which it starts.
uint32_t PageFor(uint32_t address, size_t length, uint32_t windowSize, int pageShift)
{
    const uint32_t half = windowSize / 2;
    const uint32_t centred = address > half ? (address - half) >> pageShift : 0;
    const bool fits = length < half && address - (centred << pageShift) + length <= windowSize;
    return fits ? centred : address >> pageShift;
}

void SetIoPage(int16_t board, uint16_t page)
{
    const InterruptsOff guard;
    platform::AssertInterruptsOff("the I/O window's page");
    windows[board].ioPage = page;
    windows[board].firstReg = page << kIoUnitShift;
    WriteHostPort8(board, kIoWindowPage, page);
}

void SetMemoryPage(int16_t board, uint32_t page)
{
    const InterruptsOff guard;
    platform::AssertInterruptsOff("the memory window's page");
    windows[board].memPage = page;
    windows[board].start = page << kMemPageShift;
    WriteHostPort16(board, kMemWindowPage, page);
}

// Returns the host port at which the register now lies.
uint16_t EnsureRegisterMapped(int16_t board, uint16_t reg)
{
    const AccessWindow& window = windows[board];
    if (!InRange(reg - window.firstReg, window.ioSize)) {
        SetIoPage(board, PageFor(reg, 1, window.ioSize, kIoUnitShift));
    }
    return window.ioPort + reg - window.firstReg;
}

// Returns how much of the range now lies in the window.
size_t EnsureMemoryMapped(int16_t board, BoardAddress address, size_t length)
{
    const AccessWindow& window = windows[board];
    if (address < window.start || uint64_t{address - window.start} + length >= window.memSize) {
        SetMemoryPage(board, PageFor(address, length, window.memSize, kMemPageShift));
    }
    return std::min<size_t>(length, window.memSize - (address - window.start));
}

// Hands each piece that fits the window to `copy`, with the host address at which it lies.
template <typename Byte>
void MapMemory(int16_t board, BoardAddress address, std::span<Byte> bytes,
               void (*copy)(platform::HostAddress, std::span<Byte>))
{
    const AccessWindow& window = windows[board];
    while (!bytes.empty() && window.memSize != 0) {
        const size_t length = EnsureMemoryMapped(board, address, bytes.size());
        copy(window.memHostAddress + (address - window.start), bytes.first(length));
        address += length;
        bytes = bytes.subspan(length);
    }
}

// Host address 0 is the PC's own memory, where its interrupt vectors lie, so a window there cannot reach the
// board. No read through it would find the board, and the first step to read the flash would blame the flash.
IxoraRc SetMemoryWindow(int16_t board, platform::HostAddress address, uint32_t size)
{
    IXORA_TRY(CheckBoard(board));
    IXORA_TRY(Check(HostRegistersKnown(), IXORA_NOT_CONFIGURED));
    IXORA_TRY(Check(address != 0 && address % (1 << kMemUnitShift) == 0 && address < kHostMemorySpace,
                    IXORA_BAD_MEMORY_OFFSET));
    AccessWindow& window = windows[board];
    const InterruptsOff guard;
    WriteHostPort16(board, kMemWindowAddress, address >> kMemUnitShift);
    window.memHostAddress = address;

    // The window moves in 1 KB pages, so a smaller one would let an access run past its end, into the PC's
    // own memory.
    IXORA_TRY(Check(std::has_single_bit(size) && size >= kMemPageSize && size <= kHostMemorySpace,
                    IXORA_BAD_MEMORY_SIZE));
    WriteHostPort16(board, kMemWindowMask, SizeMask(size, kMemUnitShift));
    window.memSize = size;
    SetMemoryPage(board, 0);

    if ((ReadHostRegister(board, kLpuStatus) & kHardwareWatchdog) != 0) {
        HoldLpu(board);
    }
    driver.memoryWindowSet = true;
    if (driver.driverMode != kHostAlone && !driver.boards[board].lockInitialised) {
        InitLpuLock(board);
    }
    return IXORA_OK;
}

// Port 0 closes the window, and one that lies across the host registers is shadowed by them. Either way the
// interrupt routine could not reach a source to clear it, and would never end.
bool Usable(int16_t port, int16_t size)
{
    return port != 0 && (port + size <= driver.ioBase || port > driver.ioBase + kLpuStatus);
}

IxoraRc SetIoWindow(int16_t board, int16_t port, int16_t size)
{
    constexpr int kUnit = 1 << kIoUnitShift;
    IXORA_TRY(CheckBoard(board));
    IXORA_TRY(Check(HostRegistersKnown(), IXORA_NOT_CONFIGURED));
    IXORA_TRY(Check(size >= kUnit && std::has_single_bit<uint16_t>(size), IXORA_BAD_IO_SIZE));
    IXORA_TRY(Check(port % kUnit == 0 && InRange(port, kHostIoSpace), IXORA_BAD_IO_OFFSET));
    IXORA_TRY(Check(Usable(port, size), IXORA_BAD_IO_OFFSET));
    AccessWindow& window = windows[board];
    const InterruptsOff guard;
    WriteHostRegister(board, kIoWindowPort, port >> kIoUnitShift);
    window.ioPort = port;

    IXORA_TRY(Check(size < kHostIoSpace, IXORA_BAD_IO_OFFSET));
    WriteHostRegister(board, kIoWindowMask, SizeMask(size, kIoUnitShift));
    window.ioSize = size;
    platform::AssertInterruptsOff("the I/O window's page");
    WriteHostRegister(board, kIoWindowPage, 0);
    window.ioPage = window.firstReg = 0;
    return IXORA_OK;
}

} // namespace

void RestorePages(int16_t board, const AccessWindow& saved)
{
    windows[board] = saved;
    WriteHostPort16(board, kMemWindowPage, saved.memPage);
    WriteHostPort8(board, kIoWindowPage, saved.ioPage);
}

uint8_t ReadRegister8(int16_t board, uint16_t reg)
{
    return windows[board].ioSize != 0 ? platform::PortIn(EnsureRegisterMapped(board, reg)) : kNoAnswer;
}

void WriteRegister8(int16_t board, uint16_t reg, uint8_t value)
{
    if (windows[board].ioSize != 0) {
        platform::PortOut(EnsureRegisterMapped(board, reg), value);
    }
}

void ChangeRegisterBits(int16_t board, uint16_t reg, uint8_t mask, uint8_t bits)
{
    WriteRegister8(board, reg, (ReadRegister8(board, reg) & ~mask) | bits);
}

void ReadMemoryBlock(int16_t board, BoardAddress address, std::span<uint8_t> bytes)
{
    if (windows[board].memSize == 0) {
        std::ranges::fill(bytes, kNoAnswer);
    }
    MapMemory(board, address, bytes, platform::ReadHostMemory);
}

void WriteMemoryBlock(int16_t board, BoardAddress address, std::span<const uint8_t> bytes)
{
    MapMemory(board, address, bytes, platform::WriteHostMemory);
}

void WriteMemory8(int16_t board, BoardAddress address, uint8_t value)
{
    const AccessWindow& window = windows[board];
    if (window.memSize != 0) {
        EnsureMemoryMapped(board, address, sizeof(uint16_t));
        platform::WriteHostMemory(window.memHostAddress + (address - window.start),
                                  Bytes(&value, sizeof value));
    }
}

void FillMemory(int16_t board, BoardAddress address, uint8_t value, size_t count)
{
    std::array<uint8_t, kMemPageSize> page;
    page.fill(value);
    for (size_t done = 0; done < count; done += page.size()) {
        WriteMemoryBlock(board, address + done, std::span(page).first(std::min(page.size(), count - done)));
    }
}

int CompareMemoryBlock(int16_t board, BoardAddress address, std::span<const uint8_t> bytes)
{
    std::array<uint8_t, kMemPageSize> page;
    for (size_t done = 0; done < bytes.size(); done += page.size()) {
        const std::span piece = std::span(page).first(std::min(page.size(), bytes.size() - done));
        ReadMemoryBlock(board, address + done, piece);
        if (const int order = std::memcmp(piece.data(), &bytes[done], piece.size()); order != 0) {
            return order < 0 ? -1 : 1;
        }
    }
    return 0;
}

} // namespace ixora

using namespace ixora;

IxoraRc IxoraMemWindowSet(int16_t board, uint32_t hostMemWinOffset, uint32_t hostMemWinSize)
{
    return SetMemoryWindow(board, hostMemWinOffset, hostMemWinSize);
}
IxoraRc IxoraIoWindowSet(int16_t board, int16_t hostIoOffset, int16_t hostIoWinSize)
{
    return SetIoWindow(board, hostIoOffset, hostIoWinSize);
}
