// The two sliding windows through which the host reaches a board's registers and memory.
//
// Paging runs with interrupts off, and the access that follows with interrupts on. That is safe because the
// interrupt service puts the pages back as it found them.
#pragma once

#include "core/state.h"

#include <bit>

namespace ixora {

static_assert(std::endian::native == std::endian::little,
              "records are copied to and from the board as they are");

struct AccessWindow {
    uint16_t ioSize = 0; // 0 until the window is set
    uint16_t ioPort = 0;
    uint16_t ioPage = 0;
    uint16_t firstReg = 0;
    uint32_t memSize = 0; // 0 until the window is set
    platform::HostAddress memHostAddress = 0;
    uint16_t memPage = 0;
    BoardAddress start = 0;
};

inline std::array<AccessWindow, IXORA_MAX_BOARDS> windows;

void RestorePages(int16_t board, const AccessWindow& saved);

uint8_t ReadRegister8(int16_t board, uint16_t reg);
void WriteRegister8(int16_t board, uint16_t reg, uint8_t value);
void ChangeRegisterBits(int16_t board, uint16_t reg, uint8_t mask, uint8_t bits);
inline void SetRegisterBits(int16_t board, uint16_t reg, uint8_t bits)
{
    ChangeRegisterBits(board, reg, bits, bits);
}
inline void ClearRegisterBits(int16_t board, uint16_t reg, uint8_t bits)
{
    ChangeRegisterBits(board, reg, bits, 0);
}

// Of any length and at any address: what does not fit the window is split.
void ReadMemoryBlock(int16_t board, BoardAddress address, std::span<uint8_t> bytes);
void WriteMemoryBlock(int16_t board, BoardAddress address, std::span<const uint8_t> bytes);
void FillMemory(int16_t board, BoardAddress address, uint8_t value, size_t count);
int CompareMemoryBlock(int16_t board, BoardAddress address, std::span<const uint8_t> bytes);

template <typename Record>
Record ReadMemory(int16_t board, BoardAddress address)
{
    Record record;
    ReadMemoryBlock(board, address, Bytes(&record, sizeof record));
    return record;
}

template <typename Record>
void WriteMemory(int16_t board, BoardAddress address, const Record& record)
{
    WriteMemoryBlock(board, address, Bytes(&record, sizeof record));
}

inline uint16_t ReadMemory16(int16_t board, BoardAddress address)
{
    return ReadMemory<uint16_t>(board, address);
}
inline uint32_t ReadMemory32(int16_t board, BoardAddress address)
{
    return ReadMemory<uint32_t>(board, address);
}
// Paged as a 2-byte access, like the word writes.
void WriteMemory8(int16_t board, BoardAddress address, uint8_t value);
inline void WriteMemory16(int16_t board, BoardAddress address, uint16_t value)
{
    WriteMemory(board, address, value);
}
inline void WriteMemory32(int16_t board, BoardAddress address, uint32_t value)
{
    WriteMemory(board, address, value);
}

} // namespace ixora
