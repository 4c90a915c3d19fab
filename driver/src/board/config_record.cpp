#include "board/config_record.h"

#include "board/flash.h"
#include "board/time_space_switch.h"

namespace ixora {
namespace {

constexpr int16_t kConfigSector = 9;
constexpr BoardAddress kConfigRecord = 0x3FFA000;

struct ClockSource {
    int16_t timingMode;
    bool clockMaster[IXORA_LIS];
};

constexpr ClockSource kClockSources[] = {
    {0, {false, false}}, // internal
    {4, {false, false}}, // mvip_master_clk
    {1, {false, false}}, // mvip_sec_clk
    {6, {true, false}},  // li0
    {6, {false, true}},  // li1
    {2, {false, false}}, // external_8k
    {6, {true, false}},  // external_2m
};

std::array<FlashConfigData, IXORA_MAX_BOARDS> copies;

IxoraRc WriteConfigData(int16_t board, const FlashConfigData& record)
{
    return ReplaceSector(board, kConfigSector, kConfigRecord, Bytes(&record, sizeof record),
                         IXORA_FLASH_NOT_CONFIGURED);
}

// The interrupt service reads the copy, so it is replaced in one go.
IxoraRc ReadConfigData(int16_t board, FlashConfigData* record)
{
    IXORA_TRY(CheckBoard(board));
    FlashConfigData stored;
    ReadFlashWords(board, kConfigRecord, Bytes(&stored, sizeof stored));
    ConfigCopy(board) = stored;
    if (record != nullptr) {
        *record = stored;
    }
    return Check(stored.version == IXORA_CONFIG_VERSION, IXORA_BAD_CONFIG_VERSION);
}

IxoraRc SetClockSource(int16_t board, int16_t clockSource)
{
    IXORA_TRY(CheckHostSetsUp(board));
    FlashConfigData& config = ConfigCopy(board);
    if (clockSource != IXORA_CLOCK_STORED) {
        config.clockSource = clockSource;
    }
    IXORA_TRY(Check(config.clockSource < std::size(kClockSources), IXORA_BAD_TIMING_MODE));

    const ClockSource& source = kClockSources[config.clockSource];
    SetTimingMode(board, source.timingMode);
    for (int16_t li = 0; li < IXORA_LIS; ++li) {
        driver.boards[board].li[li].clockMaster = source.clockMaster[li];
    }
    return IXORA_OK;
}

} // namespace

FlashConfigData& ConfigCopy(int16_t board) { return copies[board]; }

} // namespace ixora

using namespace ixora;

IxoraRc IxoraConfigWrite(int16_t board, const FlashConfigData* record)
{
    return WriteConfigData(board, *record);
}
IxoraRc IxoraConfigRead(int16_t board, FlashConfigData* record) { return ReadConfigData(board, record); }
IxoraRc IxoraClockSourceSet(int16_t board, int16_t clockSource) { return SetClockSource(board, clockSource); }
