// KLBOOT's output, errors and exits.
#pragma once

#include "ixora.h"

enum ExitCode : int16_t {
    kExitErrorsCounted = 1,
    kExitNoLogFile = 2,
    kExitNoBoard = 3,
    kExitNoIrq = 4,
    kExitBadItem = 5,
    kExitUnknownKey = 6,
    kExitBadAction = 7,
};

// KLBOOT's own error numbers; all others are the driver's results.
enum BootError : int16_t {
    kWatchdogsInactive = 1001,
    kBadBootstrapRevision = 1003,
    kBadEpldRevision = 1004,
    kHdlcStartTooLow = 1005,
    kBadDiskImage = 1006,
    kWrongClockSwitch = 1007,
    kSerialNumberMismatch = 1008,
    kHdlcResetFailed = 1101,
    kHdlcStartTooHigh = 1105,
};

inline int16_t errorCount = 0;

void OpenLog();

// As platform::OpenFile, but never the log.
std::FILE* OpenDataFile(const char* name, const char* mode);
void PrintAndLog(const char* format, ...) PLATFORM_PRINTF(1);

// Unless EXIT=NO, both end the program with the error's number. The second counts the error as well.
void LogError(int16_t number, const char* format, ...) PLATFORM_PRINTF(2);
void CountError(int16_t number, const char* format, ...) PLATFORM_PRINTF(2);

// Counts and reports a driver result other than success. True on success.
bool Guarded(IxoraRc rc);

[[noreturn]] void StopDriverAndExit(int code);

// With 1 if any error was counted, else 0.
[[noreturn]] void Finish();

void WaitMs(uint32_t milliseconds);
