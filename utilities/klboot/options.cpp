#include "options.h"

#include "report.h"
#include "utility.h"

#include <algorithm>
#include <cstdlib>

namespace {

using Value = const std::string&;

void SetAction(Value action)
{
    if (action == "DIAG") {
        options.runDiagnostics = true;
    } else if (action == "DOS") {
        options.startRomDos = true;
    } else {
        PrintAndLog("ERROR: Valid actions ( A= ) are DOS or DIAG\n");
        StopDriverAndExit(kExitBadAction);
    }
}

void SetFile(Value name, std::string& field, bool& wanted)
{
    if (!CheckFileName(name)) {
        StopDriverAndExit(kExitBadItem);
    }
    field = name;
    wanted = true;
}

struct Key {
    const char* name;
    void (*apply)(Value);
};

constexpr Key kKeys[] = {
    {"IBA", [](Value value) { platform::ParseLong(value).Into(options.IoBaseAddress); }},
    {"BN", [](Value value) { platform::ParseLong(value).Into(options.boardNo); }},
    {"A", SetAction},
    {"IRQ", [](Value value) { platform::ParseLong(value).Into(options.Irq); }},
    {"MO", [](Value value) { platform::ParseLong(value).Into(options.hostMemWinOffset); }},
    {"MS", [](Value value) { platform::ParseLong(value).Into(options.hostMemWinSize); }},
    {"IO", [](Value value) { platform::ParseLong(value).Into(options.hostIoOffset); }},
    {"IS", [](Value value) { platform::ParseLong(value).Into(options.hostIoWinSize); }},
    {"LOG", [](Value value) { SetFile(value, options.logFileName, options.logEnabled); }},
    {"DI", [](Value value) { SetFile(value, options.diskImageFile, options.startRomDos); }},
    {"MEM", [](Value value) { options.memoryTest = value == "YES"; }},
    {"VERBOSE", [](Value value) { options.verbose = value == "YES"; }},
    {"EXIT", [](Value value) { options.exitOnError = value == "YES"; }},
};

struct UsageLine {
    const char* text;
    int width = 0; // padded with blanks to this
};
constexpr int kPadded = 54;

constexpr UsageLine kUsage[] = {
    {"Usage: "},
    {"  klboot [BN=<BoardNo>] [IBA=<I/O_Base_Addr>] [A={DOS|DIAG}] [<PAR>=<xxx> ...]"},
    {"", kPadded},
    {"    RomDos Boot switches", kPadded},
    {"      A=DOS", kPadded},
    {"      DI=<disk_Image_File>", kPadded},
    {"      MO=<Host_Memory_Window_Offset>", kPadded},
    {"      MS=<Host_Memory_Window_Size>", kPadded},
    {"", kPadded},
    {"    Diagnostics Options", kPadded},
    {"      A=DIAG", kPadded},
    {"      IRQ=<IRQ_value>", kPadded},
    {"      MO=<Host_Memory_Window_Offset>", kPadded},
    {"      MS=<Host_Memory_Window_Size>", kPadded},
    {"      IO=<Host_IO_Window_Offset>", kPadded},
    {"      IS=<Host_IO_Window_Size>", kPadded},
    {"", kPadded},
    {"Examples: "},
    {"  klboot IBA=0x280", kPadded},
    {"  klboot IBA=640", kPadded},
    {"", kPadded},
    {"  klboot A=DIAG IBA=0x280 IRQ=10 MO=0xD0000 MS=0x2000 IO=0x290 IS=16"},
    {"  klboot A=DOS MO=0xD0000 MS=0x2000 DI=romdisk.img"},
    {"", kPadded},
    {"Default Values: "},
    {"  BN=0 "},
    {"  IBA=0x280 "},
    {"  IRQ=5 "},
    {"  MO=0xD0000 "},
    {"  MS=0x2000 "},
    {"  IO=0x290 "},
    {"  IS=16 "},
    {"", kPadded},
    {"Notes"},
    {"  If the \"A\" (Action) switch is *not* supplied then KLBOOT will just configure"},
    {"  the Ixora-2 FPGAs and boot the Ixora-2 processor"},
};

template <typename Field>
bool Defaulted(Field& field, uint32_t value)
{
    const bool missing = field == 0;
    field = missing ? value : field;
    return missing;
}

} // namespace

void ParseBootArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::optional<KeyValue> item = SplitKeyValue(argv[i]);
        if (!item) {
            PrintBootUsage();
            StopDriverAndExit(kExitBadItem);
        }
        const Key* key = std::ranges::find(kKeys, item->key, &Key::name);
        if (key == std::end(kKeys)) {
            PrintAndLog("ERROR: Unknown parameter %s\n", item->key.c_str());
            std::exit(kExitUnknownKey);
        }
        key->apply(item->value);
    }
}

void ApplyDefaults()
{
    if (options.boardNo < 0) {
        options.boardNo = 0;
        PrintAndLog("Configuring Board #%d\n", options.boardNo);
    }
    if (Defaulted(options.IoBaseAddress, kDefaultIoBase)) {
        PrintAndLog("Using default I/O base address     : 0x%X\n", options.IoBaseAddress);
    }
    if (Defaulted(options.hostMemWinOffset, 0xD0000)) {
        PrintAndLog("Using default Memory Window Offset : 0x%lX\n",
                    platform::AsLong(options.hostMemWinOffset));
    }
    if (Defaulted(options.hostMemWinSize, 0x2000)) {
        PrintAndLog("Using default Memory Window Size   : 0x%lX\n", platform::AsLong(options.hostMemWinSize));
    }
    if (options.runDiagnostics && Defaulted(options.hostIoOffset, 0x290)) {
        PrintAndLog("Using default I/O Window Offset    : 0x%X\n", options.hostIoOffset);
    }
    if (options.runDiagnostics && Defaulted(options.hostIoWinSize, 16)) {
        PrintAndLog("Using default I/O Window Size      : 0x%X\n", options.hostIoWinSize);
    }
    PrintAndLog("\n");
}

void PrintBootUsage()
{
    for (const UsageLine& line : kUsage) {
        PrintAndLog("%-*s\n", line.width, line.text);
    }
}
