// A program's beginning and end: banner, switches, log and exit.
#include "demokit.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kExitBadSwitch = 1;

std::FILE* logStream = nullptr;

struct Switch {
    char letter;
    const char* usage;
    void (*apply)(const char* value);
    bool choosesLineMode = false;

    bool OfferedWith(Switches switches) const
    {
        return !choosesLineMode || switches == Switches::kWithLineMode;
    }
};

// The number glued to the letter, read as the run-time reads it; a 16-bit field keeps the low half.
template <auto Field>
void SetNumber(const char* value)
{
    platform::ParseLong(value).Into(options.*Field);
}

using O = DemoOptions;

constexpr Switch kSwitches[] = {
    {'A', "<address>  : IoBaseAddress", SetNumber<&O::IoBaseAddress>},
    {'I', "<irq>      : Irq", SetNumber<&O::Irq>},
    {'L', "<fileName> : Log file name", [](const char* value) { options.logFileName = value; }},
    {'E', "           : E1 mode", [](const char*) { options.liMode = IXORA_E1; }, true},
    {'T', "           : T1 mode", [](const char*) { options.liMode = IXORA_T1; }, true},
    {'Q', "<address>  : hostIoOffset", SetNumber<&O::hostIoOffset>},
    {'W', "<size>     : hostIoWinSize", SetNumber<&O::hostIoWinSize>},
    {'M', "<address>  : hostMemWinOffset", SetNumber<&O::hostMemWinOffset>},
    {'N', "<size>     : hostMemWinSize", SetNumber<&O::hostMemWinSize>},
    {'F', "<size>     : maxFrameLen", SetNumber<&O::maxFrameLen>},
    // Read signed, as the other 16-bit values are, though the field is unsigned to hold 0x8000.
    {'B', "<size>     : infoBufferSize",
     [](const char* value) {
         options.infoBufferSize = static_cast<uint16_t>(platform::ParseLong(value).Signed());
     }},
};

void PrintUsage(Switches switches)
{
    std::printf("\nCommand line switches:\n");
    for (const Switch& entry : kSwitches) {
        if (entry.OfferedWith(switches)) {
            std::printf(" /%c%s\n", entry.letter, entry.usage);
        }
    }
}

// False for a switch that the program does not take.
bool ApplySwitch(const char* argument, Switches switches)
{
    if (argument[0] != '/' && argument[0] != '-') {
        return false;
    }
    for (const Switch& entry : kSwitches) {
        if (entry.letter == argument[1] && entry.OfferedWith(switches)) {
            entry.apply(argument + 2);
            return true;
        }
    }
    return false;
}

void ParseCommandLine(std::span<char*> arguments, Switches switches)
{
    for (char* argument : arguments) {
        for (char* character = argument; *character != 0; ++character) {
            *character = static_cast<char>(std::toupper(static_cast<unsigned char>(*character)));
        }
        if (!ApplySwitch(argument, switches)) {
            std::printf("Error: Unknown command line switch %s\n", argument);
            PrintUsage(switches);
            std::exit(kExitBadSwitch);
        }
    }
}

// A log that is one of the program's own files would be written over it, or read back as it, so it cannot be
// opened. Names tell of a file that is not there yet; one that is there is told by the open files.
std::FILE* OpenLog(std::initializer_list<const char*> ownFiles)
{
    std::vector<std::FILE*> open;
    bool apart = true;
    for (const char* file : ownFiles) {
        apart = apart && !platform::SameFile(options.logFileName, file);
        open.push_back(platform::OpenFile(file, "rb"));
    }
    std::FILE* log = apart ? platform::OpenFile(options.logFileName, "wt", open) : nullptr;
    for (std::FILE* file : open) {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    return log;
}

} // namespace

void BeginProgram(const char* name, const char* purpose, Switches switches, int argc, char** argv,
                  std::initializer_list<const char*> ownFiles)
{
    std::printf("%s, %s, Velmar Corvane Inc.\n%s\n", name, "Sep 13 1998", purpose);
    if (argc > 1 && switches == Switches::kLogNameOnly) {
        options.logFileName = argv[1];
    } else if (argc > 1) {
        ParseCommandLine({argv + 1, argv + argc}, switches);
    }
    logStream = OpenLog(ownFiles);
    if (logStream == nullptr) {
        std::printf("Couldn't open logfile %s\n", options.logFileName);
        std::exit(kExitFailure);
    }
}

std::FILE* OpenDataFile(const char* name, const char* mode, std::FILE* other)
{
    const std::array others{logStream, other};
    return platform::OpenFile(name, mode, others);
}

void LogPrint(const char* format, ...)
{
    for (std::FILE* stream : {stdout, logStream}) {
        std::va_list arguments;
        va_start(arguments, format);
        std::vfprintf(stream, format, arguments);
        va_end(arguments);
    }
}

bool Report(IxoraRc rc)
{
    if (rc != IXORA_OK) {
        LogPrint("Error #%d: %s\n", rc, IxoraRcText(rc));
    }
    return rc == IXORA_OK;
}

void Require(IxoraRc rc)
{
    if (!Report(rc)) {
        ShutdownAndExit(kExitFailure);
    }
}

void ShutdownAndExit(int code)
{
    stopDriver();
    std::fclose(logStream);
    std::exit(code);
}

void EndProgram()
{
    LogPrint("Normal program termination...\n");
    ShutdownAndExit(0);
}
