// What the command line and the command file ask for.
#pragma once

#include "ixora.h"

#include <array>

// An address or size of 0 has not been given yet. The command line is read first, and so wins.
struct BoardSettings {
    bool present = false;
    uint32_t hostMemWinOffset = 0;
    uint32_t hostMemWinSize = 0;
    uint16_t hostIoOffset = 0;
    uint16_t hostIoWinSize = 0;
    uint32_t HdlcStartAddress = 0x80000;
    FlashConfigData config{};
};

struct ConfigSettings {
    uint16_t IoBaseAddress = 0;
    int16_t maxBoard = 0;
    int16_t currentBoard = 0; // the one that MO=, MS=, IO= and IS= apply to
    std::array<BoardSettings, IXORA_MAX_BOARDS> boards;
    std::string commandFile;
};

void InitConfigDefaults(FlashConfigData& config);
