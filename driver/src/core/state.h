// The driver's state, and the checks that nearly every call begins with.
#pragma once

#include "ixora.h"

#include <array>
#include <optional>
#include <span>

// Returns from the calling function with any result but success.
#define IXORA_TRY(call)                                                                                      \
    do {                                                                                                     \
        if (const IxoraRc failure = (call); failure != IXORA_OK) {                                           \
            return failure;                                                                                  \
        }                                                                                                    \
    } while (false)

namespace ixora {

using platform::InterruptsOff;
using BoardAddress = uint32_t;

#ifdef IXORA_MAINTENANCE
constexpr bool kMaintenanceBuild = true;
#else
constexpr bool kMaintenanceBuild = false;
#endif

constexpr int16_t kLiNotConfigured = 2;
constexpr int16_t kVoiceChannels = 2;

struct LiState {
    int16_t mode = kLiNotConfigured;
    bool configured = false;
    bool linkUp = false;
    bool clockMaster = false;
    bool bitRobbing = false;
    bool txCasPending = false;
    RobbedBitData txCasData{};
    RobbedBitData rxCasGroups{};
    uint16_t framerBase = 0;
    int16_t boardNumber = 0;
    int16_t liNumber = 0;
    int16_t source = 0;
};

struct DtmfState {
    bool report = false;
    char lastDigit = 0;
    std::array<char, 26> digits{};
    const char* nextDigit = nullptr;
    bool sending = false;
    uint16_t dataRegister = 0;
    int16_t source = 0;
};

// What was last written to host registers +6 to +15, which cannot be read back.
using HostRegisterTable = std::array<uint8_t, 10>;

struct BoardRecord {
    uint16_t ioBase = 0;
    uint32_t reserved = 0;
    HostRegisterTable hostRegisters{};
    std::array<LiState, IXORA_LIS> li;
    std::array<DtmfState, kVoiceChannels> dtmf;
    BoardAddress lockAddress = 0;
    bool lockInitialised = false;
};

enum DriverMode : int16_t { kHostAlone = 0, kShared = 1, kLpuInCharge = 2, kAlsoShared = 3 };

struct DriverState {
    int16_t driverMode = kHostAlone;
    int16_t numBoards = 0;
    int16_t irq = 0;
    uint16_t ioBase = 0;
    uint16_t infoBufferSize = 0;
    bool interruptMode = false;
    bool memoryWindowSet = false;
    std::optional<platform::InterruptHandler> savedIrqVector;
    std::array<BoardRecord, IXORA_MAX_BOARDS> boards;
};

inline DriverState driver;

constexpr bool InRange(int number, int count) { return number >= 0 && number < count; }
constexpr IxoraRc Check(bool sound, IxoraRc failure) { return sound ? IXORA_OK : failure; }

inline IxoraRc CheckBoard(int16_t board) { return Check(InRange(board, IXORA_MAX_BOARDS), IXORA_BAD_BOARD); }

// A board, and then one of the `count` units that it has of some kind.
inline IxoraRc CheckUnit(int16_t board, int16_t unit, int16_t count, IxoraRc badUnit)
{
    IXORA_TRY(CheckBoard(board));
    return Check(InRange(unit, count), badUnit);
}

inline IxoraRc CheckLi(int16_t board, int16_t li) { return CheckUnit(board, li, IXORA_LIS, IXORA_BAD_LI); }

// Whether setting the board's devices up is the host's job.
inline IxoraRc CheckHostSetsUp(int16_t board)
{
    IXORA_TRY(CheckBoard(board));
    const int16_t mode = driver.driverMode;
    return Check(mode == kHostAlone || mode == kShared || mode == kAlsoShared, IXORA_BAD_CONTEXT);
}

// The public interface passes buffers as a pointer and a length.
inline std::span<uint8_t> Bytes(void* data, size_t length) { return {static_cast<uint8_t*>(data), length}; }

inline std::span<const uint8_t> Bytes(const void* data, size_t length)
{
    return {static_cast<const uint8_t*>(data), length};
}

} // namespace ixora
