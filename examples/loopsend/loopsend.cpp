// LOOPSEND: all 32 pipes at once, in transparent mode. Each repeats its own sentence for ever. A transparent
// stream has no frames, so the program first hunts for its place in the sentence, and then checks every byte.
// Pipe 0 is looped back inside the switch; the others go out on Li0 and return on Li1.
#include "demokit.h"
#include "sentences.h"

#include <algorithm>

namespace {

constexpr uint16_t kBlockSize = 1024;
constexpr size_t kBytesHunted = 10;
constexpr int kTriesPerBlock = 15;
constexpr int kTurnsBetweenStarts = 200;
constexpr size_t kBytesDumped = 300;

struct PatternState {
    bool Synch = false;
    size_t position = 0; // in the sentence, of the next byte expected
};

std::array<PatternState, IXORA_PIPES> patterns;
std::array<uint32_t, IXORA_PIPES> rxCount{};
size_t dumpCount = 0;

// Against the sentence repeated without gaps. The position moves past what has matched.
bool ComparePattern(int16_t pipe, std::string_view block)
{
    const std::string_view sentence = kSentences[pipe];
    size_t& position = patterns[pipe].position;
    while (!block.empty()) {
        const std::string_view expected = sentence.substr(position, block.size());
        if (!block.starts_with(expected)) {
            return false;
        }
        block.remove_prefix(expected.size());
        position = (position + expected.size()) % sentence.size();
    }
    return true;
}

// Hunting looks at the end of the block, so that a hit leaves the position right for the next one.
void CheckPattern(int16_t pipe, std::string_view block)
{
    PatternState& state = patterns[pipe];
    if (state.Synch) {
        state.Synch = ComparePattern(pipe, block);
        if (!state.Synch) {
            LogPrint("Pipe#%d: Pattern mismatch\n", pipe);
        }
        return;
    }
    for (int tries = 0; tries < kTriesPerBlock; ++tries) {
        if (ComparePattern(pipe, block.substr(block.size() - std::min(block.size(), kBytesHunted)))) {
            state.Synch = true;
            LogPrint("Pipe#%d: Synched\n", pipe);
            return;
        }
        state.position = (state.position + 1) % kSentences[pipe].size();
    }
}

void ReceiveAndCheck()
{
    std::array<char, kBlockSize> buffer;
    InfoHeader header;
    if (IxoraFrameRead(buffer.data(), buffer.size(), &header) == IXORA_NO_DATA) {
        return;
    }
    const int16_t pipe = header.fmSrc;
    if (header.fmStatus != 0) {
        LogPrint("Error status (pipe %d): %.2X\n", pipe, header.fmStatus);
    } else if (pipe < 0 || pipe >= IXORA_PIPES) {
        LogPrint("fmSrc is out of range (%d)\n", pipe);
    } else {
        rxCount[pipe] += header.length;
        if (pipe == currentPipe) {
            dumpCount -= std::fwrite(buffer.data(), 1, std::min<size_t>(dumpCount, header.length), stdout);
        }
        CheckPattern(pipe, {buffer.data(), header.length});
    }
}

void Turn()
{
    PrintInfoRecordOrWatch();
    ReceiveAndCheck();
}

// The receivers run from the moment that they are configured, and must be kept empty meanwhile.
void KeepUp()
{
    for (int turn = 0; turn < kTurnsBetweenStarts; ++turn) {
        Turn();
    }
}

void StartPatterns()
{
    KeepUp();
    for (int16_t pipe = 0; pipe < IXORA_PIPES; ++pipe) {
        const FrameFragment fragment{.data = kSentences[pipe].data(),
                                     .length = static_cast<uint16_t>(kSentences[pipe].size()),
                                     .frameEnd = 0,
                                     .fillCount = 2};
        LogPrint("Configure pipe %d for Tx Pattern \n", pipe);
        Report(IxoraPipeConfigurePattern(kBoard, pipe, &fragment, 1));
        KeepUp();
    }
}

template <int Step>
void StepPipe()
{
    currentPipe = (currentPipe + Step + IXORA_PIPES) % IXORA_PIPES;
    LogPrint("Current pipe is %d\n", currentPipe);
}

void ShowByteCounts()
{
    LogPrint("Receive Byte Count:\n");
    for (int i = 0; i < IXORA_PIPES; i += 2) {
        LogPrint("rxCount[%.2d]: %.10lu     rxCount[%.2d]: %.10lu \n", i, platform::AsLong(rxCount[i]), i + 1,
                 platform::AsLong(rxCount[i + 1]));
    }
}

void ShowSynch()
{
    LogPrint("Synch Stats:\n");
    for (int i = 0; i < IXORA_PIPES; i += 2) {
        LogPrint("Synch[%.2d]: %d     Synch[%.2d]: %d \n", i, patterns[i].Synch, i + 1,
                 patterns[i + 1].Synch);
    }
}

constexpr Key kKeys[] = {
    {'+', StepPipe<1>},
    {'-', StepPipe<-1>},
    {'b', ShowByteCounts},
    {'s', ShowSynch},
    {'p', [] { dumpCount = kBytesDumped; }},
};

constexpr const char* kHelp =
    " b   Display receive byte count on all pipes\n"
    " s   Display synch status. 1 means in synch, 0 means not in synch or not in use\n"
    " p   Display received data on the curent pipe\n"
    " +   Select the next pipe as the current pipe (used by 'p')\n"
    " -   Select the previous pipe as the current pipe (used by 'p')\n";

} // namespace

int main(int argc, char** argv)
{
    options.logFileName = "LOOPSEND.LOG";
    BeginProgram("LOOPSEND", "Pattern Sending Test program in TMA (Transparent) Mode.", Switches::kBasic,
                 argc, argv);

    HdlcPlan plan(IXORA_MAX_FRAME_LEN);
    plan.Give(0, IXORA_PIPES - 1, {1024, 256}, {29952, kBlockSize});
    plan.logsNeedOnFailure = true;

    StartDriver(Lines::kStarted);
    AnnounceDriver();
    LogSettings();
    Require(InitHdlc(plan));
    ConfigureLines();
    BeginConnections();
    Connect(OnHdlc(0), OnHdlc(0));
    for (int slot = 1; slot < IXORA_TIME_SLOTS; ++slot) {
        Connect(OnHdlc(slot), OnLi(0, slot));
        Connect(OnLi(1, slot), OnHdlc(slot));
    }
    for (int16_t pipe = 0; pipe < IXORA_PIPES; ++pipe) {
        ConfigurePipe(pipe, IXORA_PIPE_TRANSPARENT);
    }
    StartPatterns();

    for (bool running = true; running; Turn()) {
        running = HandleKey({kKeys, kHelp, Menu::kPressToQuit});
    }
    // Stopping the driver leaves the controller running, so the patterns would outlive the program. Each
    // pipe's transmitter is stopped here, without a word, to end them.
    for (int16_t pipe = 0; pipe < IXORA_PIPES; ++pipe) {
        IxoraPipeTxPrepare(kBoard, pipe);
    }
    EndProgram();
}
