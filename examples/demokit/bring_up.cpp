// Bringing board 0 up through the driver's low-level interface, step by step.
#include "demokit.h"

#include <algorithm>

void OpenDriver()
{
    Require(IxoraDrvConfigure(options.IoBaseAddress, 1, options.Irq, options.infoBufferSize));
    Require(IxoraDrvStart(0));
}

void AnnounceDriver()
{
    std::printf("Driver revision: %s\n\n", IxoraDrvRevision());
    Require(IxoraDrvPostStart());
}

void LogSettings()
{
    DriverSettings settings;
    Require(IxoraDrvGetSettings(&settings));
    LogPrint("Using IRQ=%d\n", settings.irq);
    LogPrint("Using IoBaseAddr=0x%.X\n", settings.ioBase);
    LogPrint("Log file is %s\n", options.logFileName);
}

void ResetBoard() { Require(IxoraBoardReset(kBoard)); }
void ProbeBoard() { Require(IxoraBoardProbe(kBoard, options.IoBaseAddress)); }
void CheckFpgas() { Require(IxoraFpgaIsLoaded(kBoard)); }
void BootProcessor() { Require(IxoraLpuBoot(kBoard, 0)); }
void InitSwitch() { Require(IxoraSwitchInit(kBoard)); }

void SetWindows()
{
    Require(IxoraMemWindowSet(kBoard, options.hostMemWinOffset, options.hostMemWinSize));
    Require(IxoraIoWindowSet(kBoard, options.hostIoOffset, options.hostIoWinSize));
}

void StartLines()
{
    Require(IxoraLiStart(kBoard, 0));
    Require(IxoraLiStart(kBoard, 1));
}

void PrepareBoard(Lines lines)
{
    ResetBoard();
    ProbeBoard();
    CheckFpgas();
    SetWindows();
    BootProcessor();
    if (lines == Lines::kStarted) {
        StartLines();
    }
    InitSwitch();
}

void StartDriver(Lines lines)
{
    OpenDriver();
    PrepareBoard(lines);
}

HdlcPlan::HdlcPlan(int16_t longestFrame) : maxFrameLen(longestFrame)
{
    // Every pipe gets the small unused size first, so the arrays hold no undefined entries when
    // the driver is given them. Later calls of Give overwrite only their own pipes.
    Give(0, IXORA_PIPES - 1, kUnused, kUnused);
}

// lastPipe is included, hence the 1 added to the end: pipes 1 to 2 fill entries 1 and 2. Both
// numbers must lie within 0 to IXORA_PIPES - 1.
void HdlcPlan::Give(int16_t firstPipe, int16_t lastPipe, PipeBufferSpec transmit, PipeBufferSpec receive)
{
    std::fill(txSpec.begin() + firstPipe, txSpec.begin() + lastPipe + 1, transmit);
    std::fill(rxSpec.begin() + firstPipe, rxSpec.begin() + lastPipe + 1, receive);
}

HdlcPlan FramePlan(int16_t pipes)
{
    HdlcPlan plan(options.maxFrameLen);
    plan.Give(0, pipes - 1, {0x2000, 128}, {0x3000, 32});
    return plan;
}

// A plan with logsNeedOnFailure set gets its memory line even when the driver refuses it, and
// bytesUsed starts at 0 so that the line has a defined value. If the info block cannot be read,
// nothing is set up or logged.
IxoraRc InitHdlc(const HdlcPlan& plan)
{
    LpuInfoBlock info;
    if (const IxoraRc rc = IxoraLpuInfoRead(kBoard, &info); rc != IXORA_OK) {
        return rc;
    }
    uint32_t bytesUsed = 0;
    const IxoraRc rc = IxoraHdlcInit(kBoard, plan.memLimit, plan.txSpec.data(), plan.rxSpec.data(),
                                     plan.maxFrameLen, &bytesUsed);
    if (rc == IXORA_OK || plan.logsNeedOnFailure) {
        LogPrint("HDLC controller is using 0x%.8lX bytes of memory (start address 0x%.8lX)\n",
                 platform::AsLong(bytesUsed), platform::AsLong(info.HdlcStartAddress));
    }
    return rc;
}

void ConfigureLines()
{
    FlashConfigData config;
    Require(IxoraConfigRead(kBoard, &config));
    Require(IxoraClockSourceSet(kBoard, config.clockSource));
    for (int16_t li = 0; li < IXORA_LIS; ++li) {
        LogPrint("Configure Li%d for %s\n", li, options.liMode == IXORA_T1 ? "T1" : "E1");
        Require(IxoraLiConfigure(kBoard, li, options.liMode, &config.li[li]));
    }
}

// The masks are indexed by HDLC highway slot, and the zeroed config leaves out every slot not
// named here. Pipe 1 with further slots 3, 5 and 7 gets four whole slots, which at 64 kbit/s each
// make 256 kbit/s.
void ConfigurePipe(int16_t pipe, uint16_t type, std::initializer_list<int> furtherSlots)
{
    constexpr uint8_t kWholeSlot = 0xFF;
    PipeConfig config{};
    config.txSlotMask[pipe] = config.rxSlotMask[pipe] = kWholeSlot;
    for (const int slot : furtherSlots) {
        config.txSlotMask[slot] = config.rxSlotMask[slot] = kWholeSlot;
    }
    config.type = type;
    config.pipeMode = type == IXORA_PIPE_TRANSPARENT ? 2 : 1;
    config.specBits4To5 = 4;
    config.fillCount = type == IXORA_PIPE_TRANSPARENT ? 4 : type == IXORA_PIPE_HDLC ? 2 : 1;

    LogPrint("Configure Pipe #%d \n", pipe);
    Require(IxoraPipeConfigure(kBoard, pipe, &config));
}

void BeginConnections() { LogPrint("Time-Space Switch connections\n"); }
void Connect(Channel from, Channel to)
{
    IxoraSwitchConnect(kBoard, from.highway, from.slot, to.highway, to.slot);
}

// A connection carries one direction, so sending and receiving need one each.
void ConnectBothWays(Channel one, Channel other)
{
    Connect(one, other);
    Connect(other, one);
}

int16_t SignallingSlot() { return options.liMode == IXORA_T1 ? 24 : 16; }

// ConfigurePipe gives each pipe the HDLC slot of its own number, so the connections must use HDLC
// slots 0 and 1. With slot 16, pipe 0 meets slot 16 of Li0 and pipe 1 that of Li1.
void ConfigurePipePair(uint16_t type, int16_t slot)
{
    ConfigurePipe(0, type);
    ConfigurePipe(1, type);
    BeginConnections();
    ConnectBothWays(OnLi(0, slot), OnHdlc(0));
    ConnectBothWays(OnLi(1, slot), OnHdlc(1));
}

void BringUpFramePipes()
{
    // PrepareBoard sets up the switch, so it must come before the connections that
    // ConfigurePipePair makes at the end. InitHdlc only returns its result, so Require is needed
    // to stop on a failure.
    PrepareBoard(Lines::kStarted);
    Require(InitHdlc(FramePlan()));
    ConfigureLines();
    ConfigurePipePair(IXORA_PIPE_HDLC, SignallingSlot());
}
