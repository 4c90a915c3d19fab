// What the three board utilities share.
#pragma once

#include "platform.h"

#include <optional>

constexpr uint16_t kDefaultIoBase = 0x280;

// Where a board is looked for when it is not where it should be.
constexpr int16_t kFirstScannedBase = 0x200;
constexpr int16_t kLastScannedBase = 0x3FC;
constexpr int16_t kScanStep = 4;
constexpr const char* kScanBegins = "Trying other addresses in the IO-address range 0x200 - 0x3FC...\n";
constexpr const char* kScanFoundNothing = "Did not find a Ixora-2 board in the entire IO-address range.\n";

struct KeyValue {
    std::string key;
    std::string value;
};

// A KEY=VALUE item, in upper case and cut at its first '='. Nothing if it has no value.
std::optional<KeyValue> SplitKeyValue(std::string item);

// False, after saying so, for a name of more than 129 characters.
bool CheckFileName(const std::string& name);

// The year, the month and the running number, as in "9812005".
std::string SerialNumberText(uint16_t serialNumber);
