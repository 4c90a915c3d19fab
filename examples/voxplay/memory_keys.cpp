#include "memory_keys.h"

#include "demokit.h"

#include <algorithm>

namespace {

using platform::AsLong;
using Block = std::array<uint8_t, 33>;

constexpr Block kWritePattern = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10,
                                 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x20, 0x21,
                                 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x30, 0x31, 0x32};

uint16_t lastId = 0;

// Takes the next word of `typed`, or of a new line when that has none left, and reads it as "%d" reads into
// 16 bits: a decimal number up to its first stray character, of which the low half is kept. A word without
// digits reads as -1, which is nobody's ID and no buffer's index: reading or freeing it is refused, and
// asking about it finds it not in use.
int16_t Ask(const char* prompt, std::string& typed)
{
    constexpr const char* kBlanks = " \t";
    std::fputs(prompt, stdout);
    if (typed.find_first_not_of(kBlanks) == std::string::npos) {
        typed = platform::ReadLine();
    }
    const size_t begin = std::min(typed.find_first_not_of(kBlanks), typed.size());
    const size_t end = std::min(typed.find_first_of(kBlanks, begin), typed.size());
    const platform::Long number = platform::ParseLong(std::string_view(typed).substr(begin, end - begin), 10);
    typed.erase(0, end);
    return number.digits ? static_cast<int16_t>(number.Signed()) : int16_t{-1};
}

int16_t Ask(const char* prompt)
{
    std::string typed;
    return Ask(prompt, typed);
}

} // namespace

void AllocateBlock()
{
    LogPrint("Allocate 33 bytes of memory...");
    int16_t buffers = 0;
    Report(IxoraDataIdAllocate(kBoard, sizeof(Block), &lastId, &buffers));
    LogPrint("Done. dataId = %d, nrBlobs = %d\n", lastId, buffers);
}

void WriteBlock()
{
    LogPrint("'w': dataId = %d\n", lastId);
    if (lastId == 0) {
        LogPrint("Error: No memory allocated: First allocate memory with 'a'\n");
        return;
    }
    LogPrint("Writing data to memory, dataId = %d... ", lastId);
    Report(IxoraDataIdWrite(kBoard, lastId, 0, kWritePattern.data(), kWritePattern.size()));
    LogPrint("Done\n");
}

void ReadBlock()
{
    LogPrint("Reading data from memory...\n");
    std::string typed;
    const int16_t dataId = Ask("Give the memory Index to be read: ", typed);
    const int16_t index = Ask("\nGive the blob number to be read: ", typed);
    Block block{};
    if (uint16_t length = 0;
        Report(IxoraDataIdRead(kBoard, dataId, index, block.data(), block.size(), &length))) {
        LogPrint("Read: ");
        for (const uint8_t byte : block) {
            LogPrint(" 0x%.2X", byte);
        }
        LogPrint("\nDone.\n");
    }
}

void FreeBlock()
{
    LogPrint("Freeing data from memory ...");
    Report(IxoraDataIdFree(kBoard, Ask("Give the memory Index to be freed: ")));
    LogPrint("Done\n");
}

void ShowPoolUsage()
{
    LogPrint("Checking Memory Usage...\n");
    if (uint32_t total = 0, used = 0, free = 0; Report(IxoraDataPoolStatus(kBoard, &total, &used, &free))) {
        LogPrint("Total Allocatable Memory: %lu\n", AsLong(total));
        LogPrint("Memory in use           : %lu\n", AsLong(used));
        LogPrint("memory Available        : %lu\n", AsLong(free));
    }
}

void ShowBlockUsage()
{
    LogPrint("Checking specific Id Usage...\n");
    const int16_t dataId = Ask("Give the memory Index to be read: ");
    if (uint16_t inUse = 0, size = 0, buffers = 0;
        Report(IxoraDataIdQuery(kBoard, dataId, &inUse, &size, &buffers))) {
        LogPrint("Data ID in use   : %d\n", inUse);
        LogPrint("Data size        : %d\n", size);
        LogPrint("# of blobs       : %d\n", buffers);
    }
}
