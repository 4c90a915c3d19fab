// Prints how fast the driver and the simulator are, each figure beside its target, and fails if one misses.
#include "frame_load.h"
#include "terminal.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

using namespace std::chrono_literals;

double CpuSeconds(const rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double PeakMegabytes(const PcDirectory& pc)
{
    pc.Write("large", std::string(0x150000, 'x'));
    const std::pair<const char*, const char*> runs[] = {
        {"klexist", ""},        {"klconfig board.cfg", ""},
        {"klboot A=DIAG", ""},  {"klboot DI=large EXIT=NO", ""},
        {"lowdemo", "t"},       {"highdemo", "t"},
        {"ceptdemo", "t"},      {"ds1demo", "a"},
        {"dialdemo", "pd"},     {"sigdemo", "fm"},
        {"ratedemo", "p6\n\n"}, {"loopsend", "\n"},
        {"voxplay", "ds"},      {"clrdemo", "large\n"}};
    long kilobytes = 0;
    for (const auto& [command, keys] : runs) {
        kilobytes = std::max(kilobytes, pc.Run(command, keys).usage.ru_maxrss);
    }
    return double(kilobytes) / 1024;
}

// Whatever else the machine does only adds CPU time, so each figure of speed is the best of a few runs.
constexpr int kRuns = 5;

// The fastest run, with the frames that any of them lost.
void KeepFaster(LoadResult& best, const LoadResult& next)
{
    const uint64_t lost = best.framesLost + next.framesLost;
    if (next.cpuSecondsPerPcSecond < best.cpuSecondsPerPcSecond) {
        best = next;
    }
    best.framesLost = lost;
}

// One board and four take turns, so that both meet the machine in the same moods.
std::pair<LoadResult, LoadResult> BestFrameLoads()
{
    LoadResult one = RunFrameLoad(1);
    LoadResult four = RunFrameLoad(4);
    for (int run = 1; run < kRuns; ++run) {
        KeepFaster(one, RunFrameLoad(1));
        KeepFaster(four, RunFrameLoad(4));
    }
    return {one, four};
}

// The bring-up is counted in, here and below.
double LoopsendSpeed(const PcDirectory& pc)
{
    constexpr int kSeconds = 60;
    double fastest = 0;
    for (int run = 0; run < kRuns; ++run) {
        fastest = std::max(fastest, kSeconds / CpuSeconds(pc.Run("loopsend", Pause(1000 * kSeconds)).usage));
    }
    return fastest;
}

double IdleShareOfCore(const PcDirectory& pc)
{
    constexpr auto kIdle = 5s;
    Terminal terminal(pc, "lowdemo");
    std::this_thread::sleep_for(kIdle);
    terminal.Type("q");
    rusage usage{};
    terminal.AwaitExit(&usage);
    return CpuSeconds(usage) / (kIdle / 1.0s);
}

// Bus time that one frame may take: its send, its interrupt and its read.
constexpr double kBusMicrosecondsPerFrame = 160;

struct Target {
    enum { kAtLeast, kAtMost, kExactly } kind;
    double bound;
};

struct Figure {
    const char* what;
    double measured;
    const char* unit;
    Target target;
    int decimals = 1;
};

bool Meets(const Figure& figure)
{
    switch (figure.target.kind) {
    case Target::kAtLeast:
        return figure.measured >= figure.target.bound;
    case Target::kAtMost:
        return figure.measured <= figure.target.bound;
    case Target::kExactly:
        return figure.measured == figure.target.bound;
    }
    return false;
}

// Returns whether the figure meets its target.
bool PrintRow(const Figure& figure)
{
    constexpr const char* kComparisons[] = {">= ", "<= ", ""};
    char target[32];
    std::snprintf(target, sizeof target, "%s%g", kComparisons[figure.target.kind], figure.target.bound);
    const bool met = Meets(figure);
    std::printf("%-58s %8.*f %-10s %-8s %s\n", figure.what, figure.decimals, figure.measured, figure.unit,
                target, met ? "yes" : "NO");
    return met;
}

// Four boards ask the bus for more time than it has, so their share of the line is what the bus leaves them.
// Where each frame takes all the bus time it may, that is at least this, in percent.
double FourBoardTarget(const LoadResult& one)
{
    const double framesToFillOneBoard = one.framesPerSecond / one.shareOfLine;
    const double share = 1e6 / kBusMicrosecondsPerFrame / (4 * framesToFillOneBoard);
    return std::floor(1000 * share) / 10;
}

} // namespace

int main()
{
    const PcDirectory pc;
    if (!pc.BringIntoService()) {
        std::puts("The board could not be brought into service.");
        return 1;
    }
    // First, because a child's peak memory starts from its parent's.
    const double megabytes = PeakMegabytes(pc);
    const auto [one, four] = BestFrameLoads();

    const Figure figures[] = {
        {"31 HDLC pipes, 64-byte frames: share of the line's limit",
         100 * one.shareOfLine,
         "%",
         {Target::kAtLeast, 99.5}},
        {"  frames lost, with one board and with four",
         double(one.framesLost + four.framesLost),
         "",
         {Target::kExactly, 0},
         0},
        {"  bus time for one frame: send, interrupt and read",
         one.busMicrosecondsPerFrame,
         "us",
         {Target::kAtMost, kBusMicrosecondsPerFrame}},
        {"  speed with clock = free", 1 / one.cpuSecondsPerPcSecond, "x real", {Target::kAtLeast, 40}},
        {"LOOPSEND's 32 pipes: speed with clock = free", LoopsendSpeed(pc), "x real", {Target::kAtLeast, 40}},
        {"Four boards, bus saturated: share of their lines' limit",
         100 * four.shareOfLine,
         "%",
         {Target::kAtLeast, FourBoardTarget(one)}},
        {"  CPU time",
         four.cpuSecondsPerPcSecond / one.cpuSecondsPerPcSecond,
         "x one",
         {Target::kAtMost, 4.5}},
        {"LOWDEMO idling at a terminal, clock = real",
         100 * IdleShareOfCore(pc),
         "% of core",
         {Target::kAtMost, 3}},
        {"Peak memory of any program", megabytes, "MB", {Target::kAtMost, 16}},
    };

    std::printf("%-58s %8s %-10s %-8s %s\n", "", "measured", "", "target", "met");
    int missed = 0;
    for (const Figure& figure : figures) {
        missed += PrintRow(figure) ? 0 : 1;
    }
    std::printf(
        "\nx real: seconds of the PC's clock per second of CPU time. x one: the CPU time of four boards, over\n"
        "that of one, for the same time of the PC's. Four boards need more bus time than there is: their\n"
        "target is the share that is left them when each frame takes its %g us.\n",
        kBusMicrosecondsPerFrame);
    if (missed != 0) {
        std::printf("%d of %zu figures miss their targets.\n", missed, std::size(figures));
        return 1;
    }
    std::printf("Every figure meets its target.\n");
}
