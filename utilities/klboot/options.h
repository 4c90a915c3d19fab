// KLBOOT's command line.
#pragma once

#include "ixora.h"

// A board number below 0, and an address or size of 0, mean that the default applies.
struct BootOptions {
    int16_t boardNo = -1;
    uint16_t IoBaseAddress = 0;
    bool exitOnError = true;
    bool runDiagnostics = false;
    bool startRomDos = false;
    bool memoryTest = true;
    bool verbose = false;
    bool logEnabled = false;
    std::string logFileName;
    int16_t Irq = IXORA_POLLED;
    uint32_t hostMemWinOffset = 0;
    uint32_t hostMemWinSize = 0;
    uint16_t hostIoOffset = 0;
    uint16_t hostIoWinSize = 0;
    std::string diskImageFile;
};

inline BootOptions options;

// Returns only if every item was accepted.
void ParseBootArguments(int argc, char** argv);

// Announces each default that it applies.
void ApplyDefaults();

void PrintBootUsage();
