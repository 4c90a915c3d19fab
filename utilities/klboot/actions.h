// What KLBOOT can go on to do with a booted board.
#pragma once

#include <cstdint>

void StartRomDos();
void RunDiagnostics();

// Both hand the on-board processor code through this vector, at this address.
constexpr int16_t kLpuVector = 9;
constexpr uint32_t kLpuCodeAddress = 0x10000;

// The entries of IxoraHostRegWrite and its kin that they use, and the bits of the second.
constexpr int16_t kSignalsEntry = 4;
constexpr int16_t kControlEntry = 5;
constexpr uint8_t kLpuInterrupt = 0x08;
constexpr uint8_t kBoardInterruptOff = 0x20;
constexpr uint8_t kLpuRun = 0x80;
