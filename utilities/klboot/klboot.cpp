// KLBOOT: brings a board into service after power-up. It finds the board, loads its FPGAs and boots its
// processor, and can then hand the processor ROM-DOS or put the board through its diagnostics.
#include "actions.h"
#include "options.h"
#include "report.h"
#include "utility.h"

namespace {

constexpr uint16_t kInfoBufferSize = 2048;

// Values for IxoraDevicesReset.
constexpr uint8_t kAllButLpuAndHdlc = 0xEE;
constexpr uint8_t kHdlcController = 0x10;

constexpr uint16_t kLpuStatusPort = 15;
constexpr uint8_t kSoftwareWatchdogs = 0x18;
constexpr uint32_t kWatchdogsMs = 380;

// The driver counts boards from 0, so those below the wanted one have to answer too.
void ConfigureAndStart()
{
    Guarded(IxoraDrvConfigure(options.IoBaseAddress, options.boardNo + 1, options.Irq, kInfoBufferSize));
    Guarded(IxoraDrvStart(0));
}

// The last base that answers wins.
uint16_t ScanForBoard()
{
    PrintAndLog("%s", kScanBegins);
    uint16_t foundIoBase = 0;
    for (int16_t base = kFirstScannedBase; base <= kLastScannedBase; base += kScanStep) {
        if (IxoraHlBoardProbe(options.boardNo, base) == IXORA_OK) {
            PrintAndLog("Found possible Ixora-2 board at IO-address 0x%X.\n", base);
            foundIoBase = base;
        }
    }
    if (foundIoBase == 0) {
        PrintAndLog("%s", kScanFoundNothing);
        StopDriverAndExit(kExitNoBoard);
    }
    return foundIoBase;
}

void FindBoard()
{
    PrintAndLog("Searching for Ixora-2 board #%d at IO-address 0x%X... ", options.boardNo,
                options.IoBaseAddress);
    const IxoraRc rc = IxoraHlBoardProbe(options.boardNo, options.IoBaseAddress);
    if (rc == IXORA_OK) {
        PrintAndLog("OK\n");
        return;
    }
    ++errorCount;
    PrintAndLog("\nERROR #%d: %s at IO-address 0x%X\n", rc, IxoraRcText(rc), options.IoBaseAddress);
    options.IoBaseAddress = ScanForBoard();
    PrintAndLog("Overriding specified IO-address. Now using IO-address 0x%X\n", options.IoBaseAddress);

    IxoraDrvStop();
    ConfigureAndStart();
    Guarded(IxoraDrvPostStart());
}

void LoadFpgas()
{
    PrintAndLog("\nConfiguring FPGAs... ");
    if (IxoraFpgaIsLoaded(options.boardNo) == IXORA_OK) {
        PrintAndLog("Already configured. Checking... ");
    } else {
        PrintAndLog("(10 seconds)... ");
        Guarded(IxoraFpgaLoad(options.boardNo));
    }
    if (Guarded(IxoraFpgaIsLoaded(options.boardNo))) {
        PrintAndLog(" OK.\n");
    }
}

// No operating system runs on it yet, so on a live processor both software watchdogs must run out.
void BootProcessor()
{
    PrintAndLog("Booting On-board Processor\n");
    Guarded(IxoraLpuBoot(options.boardNo, 1));
    WaitMs(kWatchdogsMs);
    const uint8_t status =
        IxoraPortIn(options.IoBaseAddress + IXORA_BOARD_SPACING * options.boardNo + kLpuStatusPort);
    if ((status & kSoftwareWatchdogs) != kSoftwareWatchdogs) {
        CountError(kWatchdogsInactive, "LPU Boot failed. ROM-DOS and Application Watchdogs are not active");
    }
}

void BootBoard()
{
    ConfigureAndStart();
    std::printf("Driver revision: %s\n\n", IxoraHlRevision());
    Guarded(IxoraDrvPostStart());
    FindBoard();
    Guarded(IxoraDevicesReset(options.boardNo, kAllButLpuAndHdlc, 0));
    LoadFpgas();
    Guarded(IxoraHlBoardProbe(options.boardNo, options.IoBaseAddress));
    Guarded(IxoraMemWindowSet(options.boardNo, options.hostMemWinOffset, options.hostMemWinSize));
    BootProcessor();
    if (IxoraDevicesReset(options.boardNo, kHdlcController, 0) != IXORA_OK) {
        CountError(kHdlcResetFailed, "Reset Devices failed");
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::printf("KLBOOT, (QMX-7720-3), Sep 13 1998\n");
    ParseBootArguments(argc, argv);
    if (options.logEnabled) {
        OpenLog();
    }
    ApplyDefaults();
    BootBoard();

    if (options.startRomDos) {
        StartRomDos();
    } else if (!options.runDiagnostics) {
        PrintAndLog("\nBoot complete\n\n");
    } else if (options.Irq == 0) {
        PrintAndLog("ERROR: Not enough parameters to set the I/O and Mem Windows\n");
        PrintBootUsage();
        StopDriverAndExit(kExitNoIrq);
    } else {
        RunDiagnostics();
    }
    Finish();
}
