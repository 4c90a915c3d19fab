// RATEDEMO: HDLC frames back to back. Up to six pipes repeat one frame as a pattern, which costs the host
// nothing, and the program counts and checks every frame that arrives on the partner pipe.
#include "demokit.h"

#include <algorithm>

namespace {

constexpr int16_t kMostPipes = 6;
constexpr int16_t kPipesInT1 = 2;

// 0x01 to 0x64, counting in decimal digits, but with 0x33 in the thirteenth place.
constexpr auto kTestFrame = [] {
    std::array<uint8_t, 64> frame{};
    for (int k = 1; k <= std::ssize(frame); ++k) {
        frame[k - 1] = k == 13 ? 0x33 : k / 10 << 4 | k % 10;
    }
    return frame;
}();

struct PerfTestState {
    bool running = false;
    int16_t nPipes = 0;
    std::array<uint32_t, IXORA_PIPES> received{}; // by the pipe that sent them
};
PerfTestState test;

// A pattern runs on until its pipe or the controller is stopped, whatever becomes of the test that began it.
std::array<bool, kMostPipes> patternRunning{};

// Even pipes are on Li0 and odd ones on Li1, a pair to a time-slot.
int Partner(int pipe) { return pipe ^ 1; }

IxoraRc ConfigureHdlc()
{
    HdlcPlan plan = FramePlan(kMostPipes);
    plan.memLimit = 0x100000;
    return InitHdlc(plan);
}

// Stops, without a word, the patterns that an earlier test started. A test that is refused, or one on fewer
// pipes, would otherwise leave patterns running that nothing counts, and the board sending after the program.
void StopPatterns()
{
    for (int16_t pipe = 0; pipe < kMostPipes; ++pipe) {
        if (patternRunning[pipe]) {
            IxoraPipeTxPrepare(kBoard, pipe);
            patternRunning[pipe] = false;
        }
    }
}

void StartTest()
{
    StopPatterns();
    test = {};
    LogPrint("Start sending back-to-back HDLC frames continuously on a number of pipes.\n");
    LogPrint("Number of Pipes? ");
    // "-1" is far above six, and text without digits is none at all.
    const uint32_t pipes = platform::ParseLong(platform::ReadLine()).Unsigned();
    if (pipes > kMostPipes) {
        LogPrint("Max no of pipes supported is %d, Abort abort...\n", kMostPipes);
        return;
    }
    test.nPipes = static_cast<int16_t>(pipes);
    const FrameFragment fragment{
        .data = kTestFrame.data(), .length = kTestFrame.size(), .frameEnd = 1, .fillCount = 1};
    for (int16_t pipe = 0; pipe < test.nPipes; ++pipe) {
        LogPrint("Sending Pattern on pipe %d\n", pipe);
        patternRunning[pipe] = Report(IxoraPipeConfigurePattern(kBoard, pipe, &fragment, 1));
    }
    LogPrint("Press 'f' to see a frame count for each pipe\n");
    test.running = true;
}

void ShowCounts()
{
    LogPrint("frames received in Performance Test:\n");
    for (int16_t pipe = 0; pipe < test.nPipes; ++pipe) {
        LogPrint("  Pipe[%d] - Frames Received: %.9lu\n", pipe, platform::AsLong(test.received[pipe]));
    }
}

void CheckTestFrame(const Record& record)
{
    if (record.header.fmStatus != 0) {
        LogPrint("Pattern Test: Faulty fmStatus:%d \n", record.header.fmStatus);
    } else if (record.header.length != kTestFrame.size()) {
        LogPrint("Pattern Test: Wrong length. Received %d \n", record.header.length);
    } else if (!std::ranges::equal(record.Data(), kTestFrame)) {
        LogPrint("Pattern Test: Mismatch. Received:\n");
        for (const uint8_t byte : record.Data()) {
            LogPrint("%.2X ", byte);
        }
    } else {
        ++test.received[Partner(record.header.fmSrc)];
    }
}

// With an odd number of pipes sending, the last one's frames arrive on pipe nPipes.
void DrainRecords()
{
    while (const std::optional<Record> record = ReadRecord()) {
        if (test.running && record->header.fmType == IXORA_FM_FRAME && record->header.fmSrc <= test.nPipes) {
            CheckTestFrame(*record);
        } else {
            LogRecord(*record);
        }
    }
    WatchLayer1();
}

void ConfigurePipes()
{
    for (int16_t pipe = 0; pipe < (options.liMode == IXORA_T1 ? kPipesInT1 : kMostPipes); ++pipe) {
        ConfigurePipe(pipe, IXORA_PIPE_HDLC);
    }
    BeginConnections();
    for (int li = 0; li < IXORA_LIS; ++li) {
        for (int pair = 0; pair < kMostPipes / 2; ++pair) {
            ConnectBothWays(OnLi(li, SignallingSlot() - pair), OnHdlc(2 * pair + li));
        }
    }
}

constexpr Key kKeys[] = {
    {'0', SelectPipe<0>}, {'1', SelectPipe<1>}, {'t', SendTestMessage}, {'p', StartTest}, {'f', ShowCounts},
};

constexpr const char* kHelp = " 0-1 Select current pipe used for transmitting\n"
                              " t   Transmit a single HDLC frame from the current pipe\n"
                              " p   Performance Test. Send back-to-back HDLC frames (continuously)\n"
                              " f   Print frame counts produced by the Performance Test\n";

} // namespace

int main(int argc, char** argv)
{
    options.logFileName = "ratedemo.log";
    options.infoBufferSize = 0x8000;
    BeginProgram("RATEDEMO", "Send and receive back-to-back HDLC frames on several pipes.",
                 Switches::kWithLineMode, argc, argv);

    OpenDriver();
    AnnounceDriver();
    LogPrint("Log file is %s\n", options.logFileName);
    ProbeBoard();
    SetWindows();
    InitSwitch();
    Require(ConfigureHdlc());
    ConfigureLines();
    ConfigurePipes();

    RunKeyLoop({kKeys, kHelp}, DrainRecords);

    // A running test's patterns would outlive the program; starting the controller afresh ends them. Without
    // one, no pattern runs and the controller is left alone.
    if (test.running) {
        ConfigureHdlc();
    }
    EndProgram();
}
