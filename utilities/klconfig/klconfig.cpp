// KLCONFIG: writes each board's configuration record and HDLC start address from a command file, routes its
// clocks, and keeps its serial number in both places. No board is touched until the whole file is accepted.
#include "parser.h"
#include "utility.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

enum ExitCode {
    kNoCommandFile = 2,
    kBadCommandFile = 3,
    kStartFailed = 4,
    kBadItem = 5,
    kPostStartFailed = 5,
    kWindowsMissing = 6,
    kUnknownKey = 7,
    kNoBoard = 7,
    kFpgasNotLoaded = 8,
    kBadMemoryWindow = 9,
    kBadIoWindow = 10,
    kWrongClockSwitch = 11,
    kCountersUnreadable = 12,
    kSerialNumberLost = 13,
    kRestoreFailed = 14,
    kStoreFailed = 15,
    kInfoReadFailed = 18,
    kInfoWriteFailed = 19,
};

constexpr uint16_t kInfoBufferSize = 2048;

ConfigSettings settings;

[[noreturn]] void AbortConfiguration(ExitCode code)
{
    std::printf("\nKLCONFIG aborted!\n");
    IxoraDrvStop();
    std::exit(code);
}

void Require(IxoraRc rc, ExitCode code, const char* lead = "\nERROR")
{
    if (rc != IXORA_OK) {
        std::printf("%s #%d: %s\n", lead, rc, IxoraRcText(rc));
        AbortConfiguration(code);
    }
}

// ---- The command line

void PrintConfigUsage()
{
    std::printf("USAGE: \n"
                "  klconfig <command_file_name>\n"
                "    or\n"
                "  klconfig [COMM_PARS] CFG=<command_file_name>\n");
    for (const char* line : {
             "    COMM_PARS: (Communications Parameters",
             "      BN=<BoardNo>  (E.g. BN=0, MUST BE FIRST)",
             "      IBA=<I/O_Base_Address>  (E.g. IBA=0x280)",
             "      MO=<Host_Memory_Window_Offset> (E.g. MO=0xD0000)",
             "      MS=<Host_Memory_Window_Size>   (E.g. MS=0x2000)",
             "      IO=<Host_IO_Window_Offset>     (E.g. IO=0x290)",
             "      IS=<Host_IO_Window_Size>       (E.g. IS=0x10)",
         }) {
        std::printf("%-66s\n", line);
    }
}

[[noreturn]] void AbortWithUsage(ExitCode code)
{
    PrintConfigUsage();
    AbortConfiguration(code);
}

using Value = const std::string&;

BoardSettings& CurrentBoard() { return settings.boards[settings.currentBoard]; }

// The number's low 16 bits, taken before the range test, must name one of the four boards.
void SelectBoard(Value value)
{
    int16_t board = 0;
    platform::ParseLong(value).Into(board);
    if (board < 0 || board >= IXORA_MAX_BOARDS) {
        std::printf("ERROR: Invalid board number %s (should be 0-3)\n", value.c_str());
        AbortConfiguration(kBadItem);
    }
    settings.currentBoard = board;
}

void SetCommandFile(Value name)
{
    if (!CheckFileName(name)) {
        AbortConfiguration(kBadItem);
    }
    settings.commandFile = name;
}

struct Key {
    const char* name;
    void (*apply)(Value);
};

constexpr Key kKeys[] = {
    {"IBA", [](Value value) { platform::ParseLong(value).Into(settings.IoBaseAddress); }},
    {"BN", SelectBoard},
    {"MO", [](Value value) { platform::ParseLong(value).Into(CurrentBoard().hostMemWinOffset); }},
    {"MS", [](Value value) { platform::ParseLong(value).Into(CurrentBoard().hostMemWinSize); }},
    {"IO", [](Value value) { platform::ParseLong(value).Into(CurrentBoard().hostIoOffset); }},
    {"IS", [](Value value) { platform::ParseLong(value).Into(CurrentBoard().hostIoWinSize); }},
    {"CFG", SetCommandFile},
};

// A single argument is the file's name as it stands, whatever it looks like.
void ParseConfigArguments(int argc, char** argv)
{
    if (argc == 2) {
        SetCommandFile(argv[1]);
        return;
    }
    for (int i = 1; i < argc; ++i) {
        const std::optional<KeyValue> item = SplitKeyValue(argv[i]);
        if (!item) {
            AbortWithUsage(kBadItem);
        }
        const Key* key = std::ranges::find(kKeys, item->key, &Key::name);
        if (key == std::end(kKeys)) {
            std::printf("Invalid parameter '%s'\n", item->key.c_str());
            AbortWithUsage(kUnknownKey);
        }
        key->apply(item->value);
    }
}

void ReadCommandFile()
{
    if (settings.commandFile.empty()) {
        AbortWithUsage(kNoCommandFile);
    }
    std::FILE* file = platform::OpenFile(settings.commandFile.c_str(), "rt");
    if (file == nullptr) {
        std::fflush(stdout);
        std::fprintf(stderr, "ERROR: Cannot open command file '%s'\n", settings.commandFile.c_str());
        AbortConfiguration(kNoCommandFile);
    }
    for (BoardSettings& board : settings.boards) {
        InitConfigDefaults(board.config);
    }
    const bool accepted = ParseCommandFile(file, settings);
    std::fclose(file);
    if (!accepted) {
        AbortConfiguration(kBadCommandFile);
    }
}

// ---- The boards

// A board that is missing matters only if the file names it, and that shows when its turn comes.
void StartDriver()
{
    const IxoraRc rc =
        IxoraDrvConfigure(settings.IoBaseAddress, settings.maxBoard + 1, IXORA_POLLED, kInfoBufferSize);
    if (rc != IXORA_OK) {
        std::printf("\nERROR #%d: %s\n", rc, IxoraRcText(rc));
    }
    Require(IxoraDrvStart(0), kStartFailed, "Error");
    std::printf("Driver revision: %s\n\n", IxoraDrvRevision());
    Require(IxoraDrvPostStart(), kPostStartFailed, "Error");
}

void ReachBoard(int16_t board, const BoardSettings& wanted)
{
    std::printf("Setting up board #%d ... ", board);
    if (wanted.hostMemWinOffset == 0 || wanted.hostMemWinSize == 0 || wanted.hostIoOffset == 0 ||
        wanted.hostIoWinSize == 0) {
        std::printf("ERROR: Not enough parameters to set the I/O and Mem Windows.\n"
                    "       The Configuration file must include the following items:\n\n"
                    "       IoBaseAddress              = <0x280>\n"
                    "       HostMemoryWindowOffset     = <0xD0000>\n"
                    "       HostMemoryWindowSize       = <0x2000>\n"
                    "       HostIoWindowOffset         = <0x290>\n"
                    "       HostIoWindowSize           = <16>\n");
        AbortConfiguration(kWindowsMissing);
    }
    if (const IxoraRc rc = IxoraBoardProbe(board, settings.IoBaseAddress); rc != IXORA_OK) {
        std::printf("\nERROR #%d: %s at IO-address 0x%X\n", rc, IxoraRcText(rc), settings.IoBaseAddress);
        AbortConfiguration(kNoBoard);
    }
    Require(IxoraFpgaIsLoaded(board), kFpgasNotLoaded);
    Require(IxoraMemWindowSet(board, wanted.hostMemWinOffset, wanted.hostMemWinSize), kBadMemoryWindow);
    Require(IxoraIoWindowSet(board, wanted.hostIoOffset, wanted.hostIoWinSize), kBadIoWindow);
    std::printf("OK.\n");
}

void UpdateHdlcStartAddress(int16_t board, uint32_t address)
{
    LpuInfoBlock info{};
    Require(IxoraLpuInfoRead(board, &info), kInfoReadFailed);
    if (info.HdlcStartAddress != address) {
        info.HdlcStartAddress = address;
        std::printf("Updating HDLC Start Address to 0x%lX ... ", platform::AsLong(address));
        Require(IxoraLpuInfoWrite(board, &info), kInfoWriteFailed);
        std::printf("OK.\n");
    }
}

void ApplyClockSource(int16_t board, uint16_t clockSource)
{
    constexpr IxoraRc (*kPresetOfSource[])(int16_t) = {
        IxoraClockPreset1, IxoraClockPreset1, IxoraClockPreset1, IxoraClockPreset2,
        IxoraClockPreset3, IxoraClockPreset1, IxoraClockPreset4};
    if (clockSource < std::size(kPresetOfSource)) {
        kPresetOfSource[clockSource](board);
    }
}

bool IsBlank(uint16_t serialNumber)
{
    constexpr uint16_t kErasedFlash = 0xFFFF;
    constexpr uint16_t kErasedClockSwitch = 65280;
    return serialNumber == 0 || serialNumber == kErasedFlash || serialNumber == kErasedClockSwitch;
}

// The clock switch has the master copy. If it has lost it, the stored record gives it back.
uint16_t KeepSerialNumber(int16_t board, const FlashConfigData& storedConfig)
{
    if (const uint8_t id = IxoraClockSwitchReadId(board); id != IXORA_CLOCK_SWITCH_ID) {
        std::printf("ERROR: Wrong GDS ID 0x%.2X (Expected 0x%.2X)\n", id, IXORA_CLOCK_SWITCH_ID);
        AbortConfiguration(kWrongClockSwitch);
    }
    ClockSwitchCounters counters{};
    Require(IxoraClockSwitchReadCounters(board, &counters), kCountersUnreadable, "ERROR");

    std::printf("Validating serial number ... ");
    if (IsBlank(counters.serialNumber)) {
        if (IsBlank(storedConfig.serialNumber)) {
            std::printf("\nERROR: Serial Number information lost. Contact Velmar Corvane Inc\n");
            AbortConfiguration(kSerialNumberLost);
        }
        counters.serialNumber = storedConfig.serialNumber;
        ++counters.configCount;
        std::printf("Restoring serial number ... ");
        Require(IxoraClockSwitchProgram(board, &counters), kRestoreFailed, "ERROR");
        std::printf("Restoring clock source: %d ... ", static_cast<int16_t>(storedConfig.clockSource));
        ApplyClockSource(board, storedConfig.clockSource);
    }
    std::printf("%s ... OK.\n", SerialNumberText(counters.serialNumber).c_str());
    if (storedConfig.serialNumber != counters.serialNumber) {
        std::printf("Restoring serial number with data from GDS\n");
    }
    return counters.serialNumber;
}

void StoreRecord(int16_t board, const FlashConfigData& config, const FlashConfigData& storedConfig)
{
    std::printf("Configuration Data Version %d ... ", static_cast<int16_t>(storedConfig.version));
    if (storedConfig.version == IXORA_CONFIG_VERSION) {
        std::printf("OK.\n");
    } else {
        std::printf(" Incompatible, Changing to Version %d.\n", IXORA_CONFIG_VERSION);
    }
    if (std::memcmp(&config, &storedConfig, sizeof config) == 0) {
        std::printf("Configuration data remains unchanged\n");
        return;
    }
    if (config.clockSource != storedConfig.clockSource) {
        std::printf("Setting Clock source to %d ... ", config.clockSource);
        ApplyClockSource(board, config.clockSource);
        std::printf("OK. \n");
    }
    std::printf("Storing Configuration Data ... ");
    Require(IxoraConfigWrite(board, &config), kStoreFailed);
    std::printf("OK. \n");
}

// A record that is erased, or of another version, is no error here: it just differs from the new one.
void ConfigureBoard(int16_t board, BoardSettings& wanted)
{
    ReachBoard(board, wanted);
    FlashConfigData storedConfig{};
    IxoraConfigRead(board, &storedConfig);
    UpdateHdlcStartAddress(board, wanted.HdlcStartAddress);
    wanted.config.serialNumber = KeepSerialNumber(board, storedConfig);
    StoreRecord(board, wanted.config, storedConfig);
}

} // namespace

int main(int argc, char** argv)
{
    std::printf("\nKLCONFIG, (QMX-7710-1), Sep  8 1998, Ixora-2 Configuration Utility\n");
    ParseConfigArguments(argc, argv);
    ReadCommandFile();
    StartDriver();
    for (int16_t board = 0; board <= settings.maxBoard; ++board) {
        if (settings.boards[board].present) {
            ConfigureBoard(board, settings.boards[board]);
        }
    }
    std::printf("\nConfiguration complete\n\n");
    IxoraDrvStop();
    return 0;
}
