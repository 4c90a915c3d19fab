// CEPTDEMO: what is special to E1. It sets the Sa and Si bits of one line's service word, and reads what both
// lines receive.
#include "demokit.h"

namespace {

// The driver calls count these bits from 0, so kFirstSaBit is taken off a bit's number: Sa4 goes
// as 0 and Sa8 as 4.
constexpr int16_t kFirstSaBit = 4;
constexpr int16_t kLastSaBit = 8;
constexpr int16_t kSlotsSampled = 5;

// Pipe n runs on line n, so one number chooses both.
const int16_t& currentLi = currentPipe;

// The low byte of a typed number, read as the run-time reads it; 0 for text that is none.
uint8_t ReadNumber() { return static_cast<uint8_t>(platform::ParseLong(platform::ReadLine()).Signed()); }

// A key's action takes no arguments, so the line is a template argument and each one yields its
// own function. The assignment moves currentLi too, since that is a reference to currentPipe.
template <int16_t Li>
void SelectLine()
{
    currentPipe = Li;
    LogPrint("Current pipe is now %d.  ", currentPipe);
    LogPrint("Current LiNo is now %d \n", currentLi);
}

template <int16_t SaBit>
void SetSaBit()
{
    LogPrint("Set Sa%d values (Li%d). Value? ", SaBit, currentLi);
    Report(IxoraLiSaSet(kBoard, currentLi, SaBit - kFirstSaBit, ReadNumber()));
}

void EnableSaAccess()
{
    LogPrint("Enable transmitted Sa-bit register access (Li%d)\n", currentLi);
    Report(IxoraLiSaAccessOn(kBoard, currentLi));
    LogPrint("Overriding Sa-bit values set in the KLCONFIG configuration file\n"
             "Use key '4' - '8' to set transmitted values for Sa4 - Sa8\n");
}

void DisableSaAccess()
{
    LogPrint("Disable transmitted Sa-bit register access (Li%d)\n", currentLi);
    // The message states what the line now sends, so it appears only if the call succeeded.
    if (Report(IxoraLiSaAccessOff(kBoard, currentLi))) {
        LogPrint("The transmitted Sa-bits are now set to the value specified\n"
                 "in the KLCONFIG configuration file\n");
    }
}

void SetSiBits()
{
    LogPrint("Set Si-bit values (Li%d)\n", currentLi);
    LogPrint("Si1 and Si2 have different meaning depending on which multiframe set with KLCONFIG)\n"
             "CRC-multiframe:\n"
             "  Si1 = First bit in service word of frame 13\n"
             "  Si2 = First bit in service word of frame 15\n"
             "Doubleframe:\n"
             "  Si1 = First bit in service word of fram with alignment signal\n"
             "  Si2 = First bit in FAS-word\n"
             "\n");
    LogPrint("Enter Si1 bit? (0/1) \n");
    // Each bit is read in its own statement, because the order in which a call's arguments are
    // evaluated is not fixed, and two reads there could swap Si1 and Si2.
    const uint8_t si1 = ReadNumber();
    LogPrint("Enter Si2 bit? (0/1)");
    const uint8_t si2 = ReadNumber();
    Report(IxoraLiSiSet(kBoard, currentLi, si1, si2));
}

void ReadServiceWords()
{
    LogPrint("Read service word data (Sa and Si bits) for both Lis\n");
    for (int16_t li = 0; li < IXORA_LIS; ++li) {
        LogPrint("Li%d: \n", li);
        for (int16_t bit = kFirstSaBit; bit <= kLastSaBit; ++bit) {
            // Report logs a failed read, the value line is left out, and the loop goes on. The
            // value starts at 0 each time, so no earlier bit's value can be shown.
            if (uint8_t value = 0; Report(IxoraLiSaGet(kBoard, li, bit - kFirstSaBit, &value))) {
                LogPrint("  SA%d: %.2X\n", bit, value);
            }
        }
    }
    LogPrint("\n");
    for (int16_t li = 0; li < IXORA_LIS; ++li) {
        LogPrint("Li%d: \n", li);
        if (uint8_t si1 = 0, si2 = 0; Report(IxoraLiSiGet(kBoard, li, &si1, &si2))) {
            LogPrint("  Si1: %.1X  \n  Si2: %.1X  \n", si1, si2);
        }
    }
    LogPrint("\n");
}

void Resynchronise()
{
    LogPrint("Forcing resynchronization on Li%d\n", currentLi);
    Report(IxoraLiResync(kBoard, currentLi));
}

void ReadBChannels()
{
    LogPrint("Read B-channels for both Lis\n");
    for (int16_t li = 0; li < IXORA_LIS; ++li) {
        LogPrint("Li%d: ", li);
        for (int16_t slot = 0; slot < kSlotsSampled; ++slot) {
            // The line number is added to the first line's highway to choose the highway. Each
            // call gives one byte, so a row is a single sample of slots 0 to 4.
            if (uint8_t value = 0; Report(IxoraHlReadSlot(kBoard, IXORA_HIGHWAY_LI0 + li, slot, &value))) {
                LogPrint("TS%d: %.2X ", slot, value);
            }
        }
        LogPrint("\n");
    }
}

void ReadDigits()
{
    LogPrint("Read received DTMF data for both Lis\n");
    for (const int16_t dt : {0, 1}) {
        // Having no digit is an ordinary answer here, so the result is compared directly and not
        // passed to Report, which would log it. Every result but IXORA_OK prints as no digit.
        if (char digit = 0; IxoraHlDtmfRead(kBoard, dt, &digit) == IXORA_OK) {
            LogPrint("DT%d: Detected digit %c\n", dt, digit);
        } else {
            LogPrint("DT%d: No detected digit\n", dt);
        }
    }
}

// Case matters: 'd' turns Sa access off and 'D' reads DTMF digits. '?', 'h' and 'q' belong to
// every menu and must stay free.
constexpr Key kKeys[] = {
    {'0', SelectLine<0>},   {'1', SelectLine<1>}, {'4', SetSaBit<4>},      {'5', SetSaBit<5>},
    {'6', SetSaBit<6>},     {'7', SetSaBit<7>},   {'8', SetSaBit<8>},      {'e', EnableSaAccess},
    {'d', DisableSaAccess}, {'i', SetSiBits},     {'s', ReadServiceWords}, {'r', Resynchronise},
    {'b', ReadBChannels},   {'D', ReadDigits},    {'t', SendTestMessage},
};

constexpr const char* kHelp = " 4-8 Set transmitted Sa (4-8) Bit values on current Li\n"
                              " e   Enable Sa Bit access on current Li\n"
                              " d   Disable Sa Bit access on current Li\n"
                              " i   Set transmitted Si Bit values on current Li\n"
                              " s   Read service word (Si and Sa Bits)\n"
                              " 0-1 Select current pipe and current liNo\n"
                              " t   Transmit a message from the current pipe\n";

} // namespace

int main(int argc, char** argv)
{
    options.logFileName = "ceptdemo.log";
    // The log's name must be set before this call, which opens the log. kBasic leaves out the /E
    // and /T switches, so the lines keep the default E1 mode, to which the Sa and Si bits belong.
    BeginProgram("CEPTDEMO", "Low Level API Example program for E1 functions.", Switches::kBasic, argc, argv);

    OpenDriver();
    AnnounceDriver();
    LogSettings();
    BringUpFramePipes();

    RunKeyLoop({.keys = kKeys, .help = kHelp, .afterHelp = "\n"});
    EndProgram();
}
