// SIGDEMO: SS7 signal units between pipes 0 and 1. The board repeats a fill-in unit (FISU) by itself, and the
// keys slip link status units (LSSUs) and message units (MSUs) in between.
#include "demokit.h"

namespace {

using platform::AsLong;

constexpr int16_t kSlot = 16; // in T1 too

constexpr uint8_t kLssu[] = {0x00, 0x00, 0x01, 0xFF};
constexpr uint8_t kMsu[] = {0x00, 0x00, 0x05, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE};
constexpr uint8_t kPlainMessage[] = {0x00, 0x00, 0x01};

int16_t activePipe = 0;
std::array<SuHeader, 2> headers{};

void LogHeader(const char* lead, const SuHeader& header)
{
    LogPrint("%sbsn = %d, bib = %d, fsn = %d, fib = %d, li = %d\n", lead, header.bsn, header.bib, header.fsn,
             header.fib, header.lengthIndicator);
}

template <int16_t Pipe>
void Activate()
{
    activePipe = Pipe;
    LogPrint("Active pipe is now %d \n", activePipe);
}

void StartFisus()
{
    LogPrint("Start sending FISUs on pipe %d\n", activePipe);
    SuHeader& header = headers[activePipe] = {};
    header.bib = header.fib = 1;
    Report(IxoraSs7SetFillIn(kBoard, activePipe, &header));
}

// The unit goes as it stands. The new sequence number is in the FISUs that follow it.
void SendUnit(const char* kind, std::span<const uint8_t> unit)
{
    LogPrint("Send a SS#7 %s on pipe %d\n", kind, activePipe);
    ++headers[activePipe].fsn;
    Report(IxoraSs7SendSu(kBoard, activePipe, unit.data(), unit.size(), &headers[activePipe]));
}

// A negative acknowledgement is an inverted backward indicator bit.
void SendNack()
{
    LogPrint("Sending NACK on pipe %d\n", activePipe);
    if (SuHeader header{}; Report(IxoraSs7TxStatus(kBoard, activePipe, &header))) {
        header.bib ^= 1;
        Report(IxoraSs7SetFillIn(kBoard, activePipe, &header));
    }
}

void FilterOut(const char* kind, uint32_t bit)
{
    LogPrint("Filter out %s from pipe %d\n", kind, activePipe);
    if (uint32_t filter = 0; Report(IxoraSs7FilterGet(kBoard, activePipe, &filter))) {
        Report(IxoraSs7FilterSet(kBoard, activePipe, filter | bit));
    }
}

void ShowReceiveStatus()
{
    LogPrint("Get the receive status of pipe %d\n", activePipe);
    SuHeader lastFisu{};
    if (uint32_t fisus = 0, lssus = 0, msus = 0;
        Report(IxoraSs7RxStatus(kBoard, activePipe, &fisus, &lssus, &msus, &lastFisu))) {
        LogPrint("Pipe %d status:\n", activePipe);
        LogPrint("FISUs received: %lu\n", AsLong(fisus));
        LogPrint("LSSUs received: %lu\n", AsLong(lssus));
        LogPrint("MSUs  received: %lu\n", AsLong(msus));
        LogHeader("Last FISU received: ", lastFisu);
    }
}

void ShowTransmitStatus()
{
    LogPrint("Get the transmit status of pipe %d\n", activePipe);
    if (SuHeader header{}; Report(IxoraSs7TxStatus(kBoard, activePipe, &header))) {
        LogPrint("Pipe %d Send status:\n", activePipe);
        LogHeader("Last FISU Send: ", header);
    }
}

// Past the SS7 support, as any frame. The driver refuses once the FISUs run.
void SendPlainMessage()
{
    LogPrint("Send a message on pipe %d\n", activePipe);
    Report(IxoraPipeSend(kBoard, activePipe, kPlainMessage, sizeof kPlainMessage, 1));
}

void LogBody(const Record& record)
{
    if (record.header.fmType != IXORA_FM_FISU) {
        LogRecordBody(record);
        return;
    }
    const auto& octets = record.buffer;
    LogPrint("FISU change detected: 0x%.8lX\n", AsLong(record.Word()));
    LogPrint("bsn = %d, bib = %d, fsn = %d, fib = %d, li = %d\n", octets[0] & 0x7F, octets[0] >> 7,
             octets[1] & 0x7F, octets[1] >> 7, octets[2] & 0x3F);
}

void PrintRecord()
{
    if (const std::optional<Record> record = ReadRecord()) {
        LogRecord(*record, LogBody);
    }
    WatchLayer1();
}

constexpr Key kKeys[] = {
    {'0', Activate<0>},
    {'1', Activate<1>},
    {'f', StartFisus},
    {'l', [] { SendUnit("LSSU", kLssu); }},
    {'m', [] { SendUnit("MSU", kMsu); }},
    {'n', SendNack},
    {'L', [] { FilterOut("LSSUs", IXORA_FILTER_LSSU); }},
    {'M', [] { FilterOut("MSUs", IXORA_FILTER_MSU); }},
    {'s', ShowReceiveStatus},
    {'S', ShowTransmitStatus},
    {'T', SendPlainMessage},
};

constexpr const char* kHelp = " 0-1 Select active pipe for commands\n"
                              " f   Start sending FISUs on active pipe\n"
                              " l   Transmit a LSSU on the active pipe\n"
                              " L   Mask LSSUs from active pipe\n"
                              " m   Transmit a MSU on the active pipe\n"
                              " M   Mask a MSUs from the active pipe\n"
                              " n   Send NACK on the active pipe\n"
                              " s   Display the receive status of the active pipe\n"
                              " S   Display the transmit status of the active pipe\n";

} // namespace

int main(int argc, char** argv)
{
    options.logFileName = "sigdemo.log";
    options.maxFrameLen = 1000;
    BeginProgram("SIGDEMO", "Low Level API Example program.", Switches::kWithLineMode, argc, argv);

    // An SS7 receive ring takes its buffers from the data pool, so only the number of its descriptors counts:
    // 4 and 32.
    HdlcPlan plan(options.maxFrameLen);
    plan.Give(0, 0, {8192, 128}, {16, 4});
    plan.Give(1, 1, {8192, 128}, {128, 4});

    StartDriver(Lines::kNotStarted);
    AnnounceDriver();
    LogSettings();
    Require(InitHdlc(plan));
    ConfigureLines();
    ConfigurePipePair(IXORA_PIPE_SS7, kSlot);
    Require(IxoraSs7FilterSet(kBoard, 0, IXORA_FILTER_FISU));
    Require(IxoraSs7FilterSet(kBoard, 1, IXORA_FILTER_FISU));

    RunKeyLoop({kKeys, kHelp}, PrintRecord);
    EndProgram();
}
