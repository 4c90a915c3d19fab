// The window primitives for applications: the same, behind a check of the board number.
#include "core/windows.h"

using namespace ixora;

namespace {

template <typename Value>
Value ReadOrAllOnes(int16_t board, BoardAddress address)
{
    return CheckBoard(board) == IXORA_OK ? ReadMemory<Value>(board, address) : static_cast<Value>(~Value{});
}

} // namespace

uint8_t IxoraRegRead(int16_t board, uint16_t reg)
{
    return CheckBoard(board) == IXORA_OK ? ReadRegister8(board, reg) : UINT8_MAX;
}

IxoraRc IxoraRegWrite(int16_t board, uint16_t reg, uint8_t value)
{
    IXORA_TRY(CheckBoard(board));
    WriteRegister8(board, reg, value);
    return IXORA_OK;
}

uint16_t IxoraMemReadWord(int16_t board, uint32_t address) { return ReadOrAllOnes<uint16_t>(board, address); }
uint32_t IxoraMemReadDword(int16_t board, uint32_t address)
{
    return ReadOrAllOnes<uint32_t>(board, address);
}
IxoraRc IxoraMemWriteByte(int16_t board, uint32_t address, uint8_t value)
{
    IXORA_TRY(CheckBoard(board));
    WriteMemory8(board, address, value);
    return IXORA_OK;
}
IxoraRc IxoraMemWriteWord(int16_t board, uint32_t address, uint16_t value)
{
    return IxoraMemWrite(board, address, &value, sizeof value);
}
IxoraRc IxoraMemWriteDword(int16_t board, uint32_t address, uint32_t value)
{
    return IxoraMemWrite(board, address, &value, sizeof value);
}

IxoraRc IxoraMemFill(int16_t board, uint32_t address, uint8_t value, uint16_t count)
{
    IXORA_TRY(CheckBoard(board));
    FillMemory(board, address, value, count);
    return IXORA_OK;
}

IxoraRc IxoraMemRead(int16_t board, uint32_t address, void* destination, uint16_t count)
{
    IXORA_TRY(CheckBoard(board));
    ReadMemoryBlock(board, address, Bytes(destination, count));
    return IXORA_OK;
}

IxoraRc IxoraMemWrite(int16_t board, uint32_t address, const void* source, uint16_t count)
{
    IXORA_TRY(CheckBoard(board));
    WriteMemoryBlock(board, address, Bytes(source, count));
    return IXORA_OK;
}

int16_t IxoraMemCompare(int16_t board, uint32_t address, const void* buffer, uint16_t count)
{
    IXORA_TRY(CheckBoard(board));
    return CompareMemoryBlock(board, address, Bytes(buffer, count));
}

uint8_t IxoraPortIn(uint16_t port) { return platform::PortIn(port); }

uint8_t IxoraPortOut(uint16_t port, uint16_t value)
{
    platform::PortOut(port, value);
    return value;
}
