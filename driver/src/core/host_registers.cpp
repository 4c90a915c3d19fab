#include "core/host_registers.h"

namespace ixora {
namespace {

uint8_t& Shadow(int16_t board, HostRegister reg)
{
    return driver.boards[board].hostRegisters[reg - kFirstShadowed];
}

// The interrupt enables among them are shared with the interrupt service.
IxoraRc ChangeEntry(int16_t board, int16_t entry, uint8_t mask, uint8_t bits)
{
    IXORA_TRY(CheckUnit(board, entry, std::tuple_size_v<HostRegisterTable>, IXORA_BAD_CONTEXT));
    const InterruptsOff guard;
    ChangeHostBits(board, static_cast<HostRegister>(kFirstShadowed + entry), mask, bits);
    return IXORA_OK;
}

IxoraRc ChangeBoardBits(int16_t board, HostRegister reg, uint8_t mask, uint8_t bits)
{
    return ChangeEntry(board, reg - kFirstShadowed, mask, bits);
}

IxoraRc ClearSignalBits(int16_t board, uint8_t bits) { return ChangeBoardBits(board, kSignals, bits, 0); }

} // namespace

uint8_t ReadHostRegister(int16_t board, HostRegister reg)
{
    return HostRegistersKnown() ? platform::PortIn(driver.boards[board].ioBase + reg) : 0;
}

void WriteHostPort8(int16_t board, HostRegister reg, uint8_t value)
{
    if (HostRegistersKnown()) {
        platform::PortOut(driver.boards[board].ioBase + reg, value);
    }
}

void WriteHostPort16(int16_t board, HostRegister reg, uint16_t value)
{
    if (HostRegistersKnown()) {
        platform::PortOut16(driver.boards[board].ioBase + reg, value);
    }
}

void WriteHostRegister(int16_t board, HostRegister reg, uint8_t value)
{
    if (reg == kInterrupts) {
        platform::AssertInterruptsOff("the interrupt enables");
    }
    Shadow(board, reg) = value;
    WriteHostPort8(board, reg, value);
}

void ChangeHostBits(int16_t board, HostRegister reg, uint8_t mask, uint8_t bits)
{
    WriteHostRegister(board, reg, (Shadow(board, reg) & ~mask) | bits);
}

void PulseHostBits(int16_t board, HostRegister reg, uint8_t bits)
{
    SetHostBits(board, reg, bits);
    ClearHostBits(board, reg, bits);
}

IxoraRc EnableBoardInterrupts(int16_t board, uint8_t bits)
{
    return ChangeBoardBits(board, kInterrupts, bits, bits);
}
IxoraRc DisableBoardInterrupts(int16_t board, uint8_t bits)
{
    return ChangeBoardBits(board, kInterrupts, bits, 0);
}
IxoraRc SetSignalBits(int16_t board, uint8_t bits) { return ChangeBoardBits(board, kSignals, bits, bits); }

} // namespace ixora

using namespace ixora;

IxoraRc IxoraHostRegWrite(int16_t board, int16_t entry, uint8_t value)
{
    return ChangeEntry(board, entry, 0xFF, value);
}
IxoraRc IxoraHostRegSetBits(int16_t board, int16_t entry, uint8_t bits)
{
    return ChangeEntry(board, entry, bits, bits);
}
IxoraRc IxoraHostRegClearBits(int16_t board, int16_t entry, uint8_t bits)
{
    return ChangeEntry(board, entry, bits, 0);
}
IxoraRc IxoraIntEnableBits(int16_t board, uint8_t bits) { return EnableBoardInterrupts(board, bits); }
IxoraRc IxoraIntDisableBits(int16_t board, uint8_t bits) { return DisableBoardInterrupts(board, bits); }
IxoraRc IxoraSignalSetBits(int16_t board, uint8_t bits) { return SetSignalBits(board, bits); }
IxoraRc IxoraSignalClearBits(int16_t board, uint8_t bits) { return ClearSignalBits(board, bits); }
