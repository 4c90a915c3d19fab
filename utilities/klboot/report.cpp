#include "report.h"

#include "options.h"

#include <cstdarg>
#include <cstdlib>

namespace {

std::FILE* logStream = nullptr;

PLATFORM_VPRINTF(1) void Print(const char* format, std::va_list arguments)
{
    for (std::FILE* stream : {stdout, logStream}) {
        if (stream != nullptr) {
            std::va_list copy;
            va_copy(copy, arguments);
            std::vfprintf(stream, format, copy);
            va_end(copy);
        }
    }
}

PLATFORM_VPRINTF(2) void ReportError(int16_t number, const char* format, std::va_list arguments)
{
    PrintAndLog("\nERROR #%d: ", number);
    Print(format, arguments);
    PrintAndLog("\n");
    if (options.exitOnError) {
        StopDriverAndExit(number != 0 ? number : int16_t{kExitErrorsCounted});
    }
}

} // namespace

// A log that is the disk image would be appended to it, and handed over with it, so it cannot be opened. The
// names tell of an image that is not there yet; one that is there is told by the open files.
void OpenLog()
{
    const char* name = options.logFileName.c_str();
    const char* image = options.diskImageFile.c_str();
    const bool named = !options.diskImageFile.empty();
    std::FILE* const imageFile = named ? platform::OpenFile(image, "rb") : nullptr;
    if (!named || !platform::SameFile(name, image)) {
        logStream = platform::OpenFile(name, "at", {&imageFile, 1});
    }
    if (imageFile != nullptr) {
        std::fclose(imageFile);
    }
    if (logStream == nullptr) {
        std::printf("Couldn't open logfile %s\n", options.logFileName.c_str());
        std::exit(kExitNoLogFile);
    }
}

std::FILE* OpenDataFile(const char* name, const char* mode)
{
    return platform::OpenFile(name, mode, {&logStream, 1});
}

void PrintAndLog(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    Print(format, arguments);
    va_end(arguments);
}

void LogError(int16_t number, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    ReportError(number, format, arguments);
    va_end(arguments);
}

void CountError(int16_t number, const char* format, ...)
{
    ++errorCount;
    std::va_list arguments;
    va_start(arguments, format);
    ReportError(number, format, arguments);
    va_end(arguments);
}

bool Guarded(IxoraRc rc)
{
    if (rc != IXORA_OK) {
        CountError(rc, "%s", IxoraRcText(rc));
    }
    return rc == IXORA_OK;
}

void StopDriverAndExit(int code)
{
    IxoraDrvStop();
    std::exit(code);
}

void Finish() { StopDriverAndExit(errorCount != 0 ? kExitErrorsCounted : 0); }

void WaitMs(uint32_t milliseconds) { platform::Delay(milliseconds); }
