// DIALDEMO: the codecs and the DTMF transceivers. It joins the two handsets across the cable, and then dials
// from either side; the other side's transceiver reports the digits that it hears.
#include "demokit.h"

namespace {

// Brings up the frame pipes, then lets the keys join the codecs over the cable and send digits
// from either side. The 'p' key has to come first, because it makes the connections that the
// digits travel over; dialling changes only the detecting side's codec path.
constexpr int16_t kVoiceSlot = 10;
constexpr int16_t kLaw = 0;
constexpr int16_t kCode = 0;

void ConnectHandsets()
{
    for (const int16_t side : {0, 1}) {
        LogPrint("Connecting Handset %d to Li%d (Timeslot %d)\n", side, side, kVoiceSlot);
        ConnectBothWays(OnCodec(side), OnLi(side, kVoiceSlot));
        // The first failure ends the whole attempt, so the closing message appears only when both
        // codec paths were set.
        if (!Report(IxoraHlCodecPath(kBoard, side, kLaw, kCode, IXORA_PATH_VOICE))) {
            return;
        }
    }
    LogPrint("There should now be a voice path between Handset 0 and Handset 1\n");
}

void Dial(int16_t sender, int16_t detector, const char* digits)
{
    LogPrint("Sending from DT #%d, Detecting by DT #%d ... \n", sender, detector);
    // The detector has to listen before the first digit leaves, and nothing is sent if it cannot
    // be set. It stays in this mode afterwards; 'p' puts its voice path back.
    if (Report(IxoraHlCodecPath(kBoard, detector, kLaw, kCode, IXORA_PATH_DTMF_REPORTED))) {
        Report(IxoraHlDtmfSend(kBoard, sender, digits, 1, kLaw, kCode));
    }
}

constexpr Key kKeys[] = {
    {'0', SelectPipe<0>},
    {'1', SelectPipe<1>},
    {'t', SendTestMessage},
    {'p', ConnectHandsets},
    {'d', [] { Dial(1, 0, "1234567890*#"); }},
    {'f', [] { Dial(0, 1, "#*0987654321"); }},
};

constexpr const char* kHelp = " 0-1 Select current pipe used for transmitting\n"
                              " t   Transmit a message from the current pipe\n"
                              " p   Connect two handset on time-slot 10 between Li0 and Li1\n"
                              " d   Send DTMF digits from DT1, will be detected by DT0\n"
                              "     (Connect handsets first by hitting the 'p' key)\n"
                              " f   Send DTMF digits from DT0, will be detected by DT1\n"
                              "     (Connect handsets first by hitting the 'p' key)\n";

} // namespace

int main(int argc, char** argv)
{
    // This default goes in before BeginProgram, which may replace it from the /L switch and then
    // opens the log.
    options.logFileName = "dialdemo.log";
    BeginProgram("DIALDEMO", "Low Level API Example program for Codec and DTMF functions.",
                 Switches::kWithLineMode, argc, argv);

    OpenDriver();
    AnnounceDriver();
    LogSettings();
    BringUpFramePipes();

    RunKeyLoop({kKeys, kHelp});
    EndProgram();
}
