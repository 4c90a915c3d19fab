// Prints how fast the driver and the simulator are. It judges nothing: the targets are there to compare with.
#include "frame_load.h"
#include "terminal.h"

#include <algorithm>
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

void Row(const char* what, double figure, const char* unit, const char* target, int decimals = 1)
{
    std::printf("%-58s %8.*f %-10s %s\n", what, decimals, figure, unit, target);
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

    std::printf("%-58s %8s %-10s %s\n", "", "measured", "", "target");
    Row("31 HDLC pipes, 64-byte frames: share of the line's limit", 100 * one.shareOfLine, "%", ">= 99.5");
    Row("  frames lost, with one board and with four", double(one.framesLost + four.framesLost), "", "0", 0);
    Row("  bus time for one frame: send, interrupt and read", one.busMicrosecondsPerFrame, "us", "<= 160");
    Row("  speed with clock = free", 1 / one.cpuSecondsPerPcSecond, "x real", ">= 40");
    Row("LOOPSEND's 32 pipes: speed with clock = free", LoopsendSpeed(pc), "x real", ">= 40");
    Row("Four boards, bus saturated: share of their lines' limit", 100 * four.shareOfLine, "%", "");
    Row("  CPU time", four.cpuSecondsPerPcSecond / one.cpuSecondsPerPcSecond, "x one", "<= 4.5");
    Row("LOWDEMO idling at a terminal, clock = real", 100 * IdleShareOfCore(pc), "% of core", "<= 3");
    Row("Peak memory of any program", megabytes, "MB", "<= 16");
}
