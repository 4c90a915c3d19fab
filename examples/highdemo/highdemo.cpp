// HIGHDEMO: what LOWDEMO does, through the high-level interface. One call brings the board up.
#include "demokit.h"

namespace {

// Brings the board up through the high-level calls in a fixed order: open, lines, pipes, then the
// switch. A failed Require ends the program through stopDriver, which main points at IxoraHlClose
// before any of this runs, so the board is closed by the interface that opened it.
void OpenBoard()
{
    Require(IxoraHlOpen(IXORA_BOARD_TYPE, options.IoBaseAddress, 1, options.Irq, options.infoBufferSize, 0,
                        &options.hostIoOffset, &options.hostIoWinSize, &options.hostMemWinOffset,
                        &options.hostMemWinSize, nullptr, nullptr, nullptr));
    std::printf("Driver revision: %s\n\n", IxoraHlRevision());

    for (int16_t li = 0; li < IXORA_LIS; ++li) {
        LogPrint("Configure Li%d for E1\n", li);
        Require(IxoraHlLiConfigure(kBoard, li, IXORA_E1));
    }
    for (const int16_t pipe : {0, 1}) {
        // Each pipe takes all eight bits of the slot with its own number, so pipe 1 has 0xFF in
        // masks[1] and zero elsewhere. The same array serves as both mask arguments.
        std::array<uint8_t, IXORA_TIME_SLOTS> masks{};
        masks[pipe] = 0xFF;
        LogPrint("Configure Pipe #%d \n", pipe);
        Require(IxoraHlPipeOpen(kBoard, pipe, masks.data(), masks.data(), 1));
    }
    BeginConnections();
    for (const int16_t pipe : {0, 1}) {
        // The second call swaps the two ends to give the return direction. Adding the pipe number
        // relies on the highway of Li1 being numbered right after that of Li0.
        IxoraHlConnect(kBoard, IXORA_HIGHWAY_LI0 + pipe, SignallingSlot(), IXORA_HIGHWAY_HDLC, pipe);
        IxoraHlConnect(kBoard, IXORA_HIGHWAY_HDLC, pipe, IXORA_HIGHWAY_LI0 + pipe, SignallingSlot());
    }
}

void SendFrame()
{
    LogPrint("Send a message on pipe %d\n", currentPipe);
    Report(IxoraHlSend(kBoard, currentPipe, TestMessage.data(), TestMessage.size()));
}

// The high-level interface has no words for status codes.
void LogBody(const Record& record)
{
    if (record.header.fmType == IXORA_FM_STATUS) {
        LogPrint("Status %02X ", record.buffer[0]);
    } else {
        LogRecordBody(record);
    }
}

void PrintRecord()
{
    if (const std::optional<Record> record = ReadRecord(kRecordBufferSize, IxoraHlInfoRead)) {
        LogRecord(*record, LogBody);
    }
    WatchLayer1(IxoraHlL1Status);
}

constexpr Key kKeys[] = {
    {'0', SelectPipe<0>},
    {'1', SelectPipe<1>},
    {'t', SendFrame},
};

} // namespace

int main(int argc, char** argv)
{
    options.logFileName = "highdemo.log";
    stopDriver = IxoraHlClose;
    // Here the first argument is the log file's name whatever it looks like, and no switches are
    // parsed.
    BeginProgram("HIGHDEMO", "High Level API Example program.", Switches::kLogNameOnly, argc, argv);
    OpenBoard();
    RunKeyLoop({kKeys, kSelectAndSendHelp}, PrintRecord);
    EndProgram();
}
