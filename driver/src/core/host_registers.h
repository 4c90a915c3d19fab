// The sixteen ports at a board's I/O base.
#pragma once

#include "core/state.h"

namespace ixora {

enum HostRegister : uint16_t {
    kMemWindowAddress = 0, // these three have 16 bits, and no shadow
    kMemWindowMask = 2,
    kMemWindowPage = 4,
    kIoWindowPort = 6,
    kIoWindowMask = 7,
    kIoWindowPage = 8,
    kInterrupts = 9, // IXORA_INT_...: the enables when written, the status when read
    kSignals = 10,
    kControl = 11,
    kResets = 12,
    kFpgaPrepare = 13,
    kFpgaLines = 14,
    kLpuStatus = 15,
};
constexpr HostRegister kFirstShadowed = kIoWindowPort;

// kInterrupts
constexpr uint8_t kAllInterruptSources = 0xFF;

// kControl
constexpr uint8_t kIrqCodeBits = 0x07;
constexpr uint8_t kLpuInterrupt = 0x08;
constexpr uint8_t kActionRequest = 0x10;
constexpr uint8_t kBoardInterruptOff = 0x20;
constexpr uint8_t kLpuBootPulse = 0x40;
constexpr uint8_t kLpuRun = 0x80;

// kResets
constexpr uint8_t kResetLpu = 0x01;
constexpr uint8_t kResetHdlc = 0x10;
constexpr uint8_t kResetAllDevices = 0xF8;

// kFpgaLines, when read
constexpr uint8_t kPresenceToggle = 0x40;
constexpr uint8_t kFpgasLoaded = 0x80;

// kLpuStatus
constexpr uint8_t kHardwareWatchdog = 0x04;
constexpr uint8_t kOsWatchdog = 0x08;
constexpr uint8_t kApplicationWatchdog = 0x10;
constexpr uint8_t kLpuKeptState = 0x40;
constexpr uint8_t kLpuHalted = 0x80;

// Until IxoraDrvConfigure has accepted a base, these ports would be the PC's own. They are then left alone,
// and read as 0.
inline bool HostRegistersKnown() { return driver.ioBase != 0; }

uint8_t ReadHostRegister(int16_t board, HostRegister reg);

// Without the shadow.
void WriteHostPort8(int16_t board, HostRegister reg, uint8_t value);
void WriteHostPort16(int16_t board, HostRegister reg, uint16_t value);

// Through the shadow.
void WriteHostRegister(int16_t board, HostRegister reg, uint8_t value);
void ChangeHostBits(int16_t board, HostRegister reg, uint8_t mask, uint8_t bits);
void PulseHostBits(int16_t board, HostRegister reg, uint8_t bits);
inline void SetHostBits(int16_t board, HostRegister reg, uint8_t bits)
{
    ChangeHostBits(board, reg, bits, bits);
}
inline void ClearHostBits(int16_t board, HostRegister reg, uint8_t bits)
{
    ChangeHostBits(board, reg, bits, 0);
}

IxoraRc EnableBoardInterrupts(int16_t board, uint8_t bits);
IxoraRc DisableBoardInterrupts(int16_t board, uint8_t bits);
IxoraRc SetSignalBits(int16_t board, uint8_t bits);

} // namespace ixora
