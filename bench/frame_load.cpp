/*
 * Runs a closed loop of traffic in the process itself: a fixed number of frames circulates on each
 * pipe, and each arrival triggers the next send. RunFrameLoad brings the boards up, sends the
 * first frames, and passes one Load through a warm-up, the measured span and a drain. The counters
 * in Load run through all three, so Measure works with differences, while the loss is taken from
 * the totals after the drain.
 */
#include "frame_load.h"

#include "ixora.h"
#include "line_reader.h"
#include "machine.h"
#include "pc_directory.h"

#include <ctime>

namespace {

using namespace std::chrono_literals;

constexpr int16_t kFirstPipe = 1; // slot 0 of an E1 line is the framer's
constexpr size_t kFrameLength = 64;
constexpr int kFramesInFlight = 3;
constexpr double kSlotBitsPerSecond = 64000;
constexpr sim::Duration kWarmUp = 1s;
constexpr sim::Duration kMeasured = 30s;

struct Frame {
    std::string bytes;
    size_t bitsOnLine;
};

// Frames are numbered modulo 256, and each number has its own contents.
struct Pipe {
    // Being eight bits wide, both counters wrap from 255 to 0, and so always index the 256 entries
    // of Load::frames.
    uint8_t nextToSend = 0;
    uint8_t nextExpected = 0;
};

struct Load {
    std::vector<Frame> frames;
    std::array<std::array<Pipe, IXORA_PIPES>, IXORA_MAX_BOARDS> pipes;
    uint64_t sent = 0;
    uint64_t received = 0;
    uint64_t bitsReceived = 0;
};

void Require(IxoraRc rc)
{
    if (rc != IXORA_OK) {
        throw std::runtime_error(IxoraRcText(rc));
    }
}

void BringUp(int16_t board)
{
    const LiConfig options{};
    Require(IxoraFpgaLoad(board));
    // Each board needs windows of its own: board 3 gets memory at 0xD6000 and ports from 0x2C0.
    Require(IxoraMemWindowSet(board, 0xD0000 + 0x2000 * board, 0x2000));
    Require(IxoraIoWindowSet(board, 0x290 + 16 * board, 16));
    Require(IxoraLpuBoot(board, 1));
    Require(IxoraSwitchInit(board));
    Require(IxoraHlHdlcInit(board));
    Require(IxoraLiConfigure(board, 0, IXORA_E1, &options));
    Require(IxoraLiConfigure(board, 1, IXORA_E1, &options));
    for (int16_t pipe = kFirstPipe; pipe < IXORA_PIPES; ++pipe) {
        PipeConfig config{};
        // Pipe n owns all eight bits of slot n, hence 64,000 bits a second.
        config.txSlotMask[pipe] = config.rxSlotMask[pipe] = 0xFF;
        config.type = IXORA_PIPE_HDLC;
        config.pipeMode = 1;
        config.fillCount = 1;
        Require(IxoraPipeConfigure(board, pipe, &config));
        Require(IxoraSwitchConnect(board, IXORA_HIGHWAY_HDLC, pipe, IXORA_HIGHWAY_LI0, pipe));
        Require(IxoraSwitchConnect(board, IXORA_HIGHWAY_LI1, pipe, IXORA_HIGHWAY_HDLC, pipe));
    }
    IxoraDelay(2);
}

void SendNext(Load& load, int16_t board, int16_t pipe)
{
    Require(IxoraPipeSend(board, pipe, load.frames[load.pipes[board][pipe].nextToSend++].bytes.data(),
                          kFrameLength, 1));
    ++load.sent;
}

// While `refill` is set, each frame that arrives makes room for another.
void Run(Load& load, sim::Duration time, bool refill)
{
    const sim::Pc& pc = platform::TheMachine().pc;
    for (const sim::Duration end = pc.Now() + time; pc.Now() < end;) {
        std::array<char, kFrameLength> data;
        InfoHeader header;
        if (IxoraInfoRead(data.data(), data.size(), &header) != IXORA_OK) {
            IxoraDelay(1);
        } else if (header.fmType == IXORA_FM_FRAME) {
            // The number advances for damaged frames too, so one of those costs only itself. After
            // a frame that never arrives, the pipe's later ones are compared with the wrong
            // contents and count as lost.
            const Frame& expected = load.frames[load.pipes[header.board][header.fmSrc].nextExpected++];
            // The status is tested first because a cut frame reports its full length, which may
            // exceed the buffer.
            if (header.fmStatus == 0 && std::string_view(data.data(), header.length) == expected.bytes) {
                ++load.received;
                load.bitsReceived += expected.bitsOnLine;
            }
            if (refill) {
                SendNext(load, header.board, header.fmSrc);
            }
        }
    }
}

LoadResult Measure(Load& load, int16_t boards)
{
    const sim::Pc& pc = platform::TheMachine().pc;
    const uint64_t framesBefore = load.received;
    const uint64_t bitsBefore = load.bitsReceived;
    const sim::Duration busBefore = pc.WorkingTime();
    const std::clock_t cpuBefore = std::clock();
    Run(load, kMeasured, true);

    const double seconds = kMeasured / 1.0s;
    const uint64_t frames = load.received - framesBefore;
    // For one board the divisor is 64,000 x 30 x 31 = 59,520,000 bits. The loss stays 0 here,
    // since frames are still under way.
    return {.shareOfLine = double(load.bitsReceived - bitsBefore) /
                           (kSlotBitsPerSecond * seconds * boards * (IXORA_PIPES - kFirstPipe)),
            .framesPerSecond = double(frames) / seconds,
            .framesLost = 0,
            .busMicrosecondsPerFrame = double((pc.WorkingTime() - busBefore) / 1us) / double(frames),
            .cpuSecondsPerPcSecond = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC / seconds};
}

} // namespace

LoadResult RunFrameLoad(int16_t boards)
{
    const PcDirectory directory;
    directory.Set("clock = free\nboards = " + std::to_string(boards));
    std::filesystem::current_path(directory.Path());

    Load load;
    for (uint32_t number = 0; number < 256; ++number) {
        const std::string bytes = RandomBytes(kFrameLength, number);
        load.frames.push_back({bytes, HdlcBitsOnLine(bytes)});
    }
    // At 16 bytes a record the queue has room for 2048, against 4 x 31 x 3 = 372 frames in flight
    // at most.
    Require(IxoraDrvConfigure(0x280, boards, 5, 0x8000));
    Require(IxoraDrvStart(0));
    for (int16_t board = 0; board < boards; ++board) {
        BringUp(board);
    }
    // With four boards this makes 12 passes, three for each board, taken in turn.
    for (int i = 0; i < kFramesInFlight * boards; ++i) {
        for (int16_t pipe = kFirstPipe; pipe < IXORA_PIPES; ++pipe) {
            SendNext(load, i % boards, pipe);
        }
    }
    Run(load, kWarmUp, true);
    LoadResult result = Measure(load, boards);
    // Without refills the loop runs dry, so whatever is still missing afterwards is lost, not
    // late.
    Run(load, kWarmUp, false);
    result.framesLost = load.sent - load.received;

    IxoraDrvStop();
    platform::StopMachine();
    return result;
}
