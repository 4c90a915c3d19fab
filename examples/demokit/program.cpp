// A program's beginning and end: banner, switches, log and exit.
#include "demokit.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <type_traits>
#include <vector>

namespace {

constexpr int kExitBadSwitch = 1;

std::FILE* logStream = nullptr;

struct Switch {
    char letter;
    const char* usage;
    bool (*apply)(const char* value); // false for a value that the switch cannot take
    bool choosesLineMode = false;

    bool OfferedWith(Switches switches) const
    {
        return !choosesLineMode || switches == Switches::kWithLineMode;
    }
};

// Addresses and sizes of the I/O space are unsigned, though they are kept in signed fields.
constexpr int64_t kUnsigned16 = UINT16_MAX;
constexpr int64_t kUnsigned32 = UINT32_MAX;

// A number that is the whole value and fits in the field.
template <auto Field, int64_t Least, int64_t Most>
bool SetNumber(const char* value)
{
    const std::optional<int64_t> number = platform::ParseNumber(value, Least, Most);
    if (number) {
        options.*Field = static_cast<std::remove_reference_t<decltype(options.*Field)>>(*number);
    }
    return number.has_value();
}

template <int16_t Mode>
bool SetLineMode(const char*)
{
    options.liMode = Mode;
    return true;
}

using O = DemoOptions;

constexpr Switch kSwitches[] = {
    {'A', "<address>  : IoBaseAddress", SetNumber<&O::IoBaseAddress, 0, kUnsigned16>},
    {'I', "<irq>      : Irq", SetNumber<&O::Irq, INT16_MIN, INT16_MAX>},
    {'L', "<fileName> : Log file name",
     [](const char* value) {
         options.logFileName = value;
         return true;
     }},
    {'E', "           : E1 mode", SetLineMode<IXORA_E1>, true},
    {'T', "           : T1 mode", SetLineMode<IXORA_T1>, true},
    {'Q', "<address>  : hostIoOffset", SetNumber<&O::hostIoOffset, 0, kUnsigned16>},
    {'W', "<size>     : hostIoWinSize", SetNumber<&O::hostIoWinSize, 0, kUnsigned16>},
    {'M', "<address>  : hostMemWinOffset", SetNumber<&O::hostMemWinOffset, 0, kUnsigned32>},
    {'N', "<size>     : hostMemWinSize", SetNumber<&O::hostMemWinSize, 0, kUnsigned32>},
    {'F', "<size>     : maxFrameLen", SetNumber<&O::maxFrameLen, INT16_MIN, INT16_MAX>},
    {'B', "<size>     : infoBufferSize", SetNumber<&O::infoBufferSize, 0, kUnsigned16>},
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

// False for a switch that the program does not take, or a value that the switch cannot.
bool ApplySwitch(const char* argument, Switches switches)
{
    if (argument[0] != '/' && argument[0] != '-') {
        return false;
    }
    for (const Switch& entry : kSwitches) {
        if (entry.letter == argument[1] && entry.OfferedWith(switches)) {
            return entry.apply(argument + 2);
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
