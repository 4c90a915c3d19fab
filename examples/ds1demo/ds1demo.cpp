// DS1DEMO: T1 robbed-bit signalling. The keys change the bits A to D that one line sends, and the other line
// reports them as they arrive.
#include "demokit.h"

#include <algorithm>
#include <utility>

namespace {

using platform::AsLong;

// Sends robbed-bit data on the chosen line and logs what arrives. The keys change one shared
// record and hand the whole of it to the driver. Each turn reads at most one info record:
// robbed-bit ones pass through a filter that drops repeats, and others go to the ordinary log. Bit
// robbing is switched on for each line before the loop starts, and a failure there ends the
// program.
constexpr uint16_t kMostBytesShown = 256;

// One record serves both lines.
RobbedBitData robbedBits{};

// Pipe n runs on line n, so one number chooses both.
const int16_t& liNo = currentPipe;

template <int16_t Li>
void SelectLine()
{
    // The selection comes first because liNo is a reference to currentPipe, so the message shows
    // the new line.
    SelectPipe<Li>();
    LogPrint("Current liNo is now %d \n", liNo);
}

template <char Letter>
void Increment()
{
    const uint32_t bits = ++robbedBits.group[Letter - 'A'];
    LogPrint("Incrementing transmitted %c bitrob data (to %lX) on LI#%d \n", Letter, AsLong(bits), liNo);
    Report(IxoraLiBitRobSet(kBoard, liNo, &robbedBits));
}

void Zero()
{
    robbedBits = {};
    LogPrint("Setting transmitted BR data to 0 on LI#%d \n", liNo);
    Report(IxoraLiBitRobSet(kBoard, liNo, &robbedBits));
}

// Any change brings a record for every group, so those that say nothing new are left out.
void LogRobbedBits(const Record& record)
{
    // The top byte of the word names the group: bytes 05 00 00 02 make 0x02000005, logged as group
    // C with 00 00 05. As the history starts at zero, a first word of 0 for group A is taken as a
    // repeat, while an empty group B arrives as 0x01000000 and is printed.
    static RobbedBitData lastPrinted{};
    const uint32_t word = record.Word();
    const uint32_t group = word >> 24;
    const bool sound = record.header.length == sizeof word && group < std::size(lastPrinted.group);
    // The group is used as an index only once sound has shown it to be in range.
    if (sound && std::exchange(lastPrinted.group[group], word) == word) {
        return;
    }
    LogRecordHead(record.header);
    if (sound) {
        LogPrint("CAS Data (%c): %02X %02X %02X ", 'A' + group, record.buffer[2], record.buffer[1],
                 record.buffer[0]);
    } else if (record.header.length != sizeof word) {
        LogPrint("Error: Unexpected IXORA_FM_BRS data length (%d)\n", record.header.length);
    } else {
        LogPrint("Error: Corrupt IXORA_FM_BRS data (%lX)\n", AsLong(word));
    }
    LogPrint("\n");
}

void PrintRecord()
{
    if (std::optional<Record> record = ReadRecord(); record && record->header.fmType == IXORA_FM_BRS) {
        LogRobbedBits(*record);
    } else if (record) {
        // Shortens the dump of a long frame; the header still holds the reported length.
        record->size = std::min(record->size, kMostBytesShown);
        LogRecord(*record);
    }
    WatchLayer1();
}

constexpr Key kKeys[] = {
    {'0', SelectLine<0>},  {'1', SelectLine<1>},  {'a', Increment<'A'>}, {'b', Increment<'B'>},
    {'c', Increment<'C'>}, {'d', Increment<'D'>}, {'z', Zero},           {'t', SendTestMessage},
};

constexpr const char* kHelp = " a   Increment transmitted A bit rob data by 1 on current Li\n"
                              " b   Increment transmitted B bit rob data by 1 on current Li\n"
                              " c   Increment transmitted C bit rob data by 1 on current Li\n"
                              " d   Increment transmitted D bit rob data by 1 on current Li\n"
                              " z   Zero transmitted bit rob data on current Li\n"
                              " 0-1 Select current pipe and current Li\n"
                              " t   Transmit a message from the current pipe\n";

} // namespace

int main(int argc, char** argv)
{
    options.logFileName = "ds1demo.log";
    // The basic switch set does not offer /E or /T, so the command line cannot change this mode.
    options.liMode = IXORA_T1;
    BeginProgram("DS1DEMO", "Low Level API Example program for T1 functions.", Switches::kBasic, argc, argv);

    OpenDriver();
    AnnounceDriver();
    LogSettings();
    LogPrint("Operating in T1 mode\n");
    BringUpFramePipes();
    for (int16_t li = 0; li < IXORA_LIS; ++li) {
        LogPrint("Enabling Bit robbing data for Li%d\n", li);
        Require(IxoraLiBitRobOn(kBoard, li));
    }

    RunKeyLoop({kKeys, kHelp}, PrintRecord);
    EndProgram();
}
