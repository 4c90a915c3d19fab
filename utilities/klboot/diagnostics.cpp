// The production and service test of a board. Each test prints its label and its outcome on one line.
#include "actions.h"
#include "options.h"
#include "report.h"
#include "utility.h"

#include <array>
#include <string_view>

namespace {

constexpr uint8_t kLpuTestRoutine[] = {
#include "test_routine.inc"
};

constexpr uint16_t kFramerBases[IXORA_LIS] = {0x100, 0x180};
constexpr uint16_t kSwitchAddressLow = 0x201;

const int16_t& board = options.boardNo;

FlashConfigData bootConfig{};
bool configReadFailed = false;

// ---- Outcomes

// A failed test is counted, but never ends the program.
void Outcome(bool passed)
{
    PrintAndLog("%s", passed ? " Passed.\n" : " Failed.\n");
    errorCount += passed ? 0 : 1;
}

void PassedIfDone(IxoraRc rc)
{
    if (Guarded(rc)) {
        Outcome(true);
    }
}

bool Skipped(bool skip)
{
    if (skip) {
        PrintAndLog(" Skipped.\n");
    }
    return skip;
}

// For set-up calls whose failure the test that follows will count.
void Reported(IxoraRc rc)
{
    if (rc != IXORA_OK) {
        LogError(rc, "%s", IxoraRcText(rc));
    }
}

unsigned Shown(unsigned value)
{
    if (options.verbose) {
        PrintAndLog(" 0x%x", value);
    }
    return value;
}

// ---- Info records

void DrainInfoQueue()
{
    std::array<uint8_t, 80> data;
    InfoHeader header;
    while (IxoraHlInfoRead(data.data(), data.size(), &header) == IXORA_OK) {
    }
}

// The first data byte of the next such record, unless the deadline passes.
std::optional<uint8_t> AwaitRecord(int16_t source, int16_t type, uint32_t deadline)
{
    std::array<uint8_t, 80> data;
    InfoHeader header;
    while (platform::ElapsedMilliseconds() <= deadline) {
        if (IxoraHlInfoRead(data.data(), data.size(), &header) == IXORA_OK && header.fmSrc == source &&
            header.fmType == type) {
            return data[0];
        }
    }
    return std::nullopt;
}

// ---- The tests

void CheckIdentity()
{
    PrintAndLog("  Checking clock switch device ... ");
    if (const uint8_t id = IxoraClockSwitchReadId(board); id != IXORA_CLOCK_SWITCH_ID) {
        CountError(kWrongClockSwitch, "Wrong GDS ID 0x%.2X (Expected 0x%.2X)", id, IXORA_CLOCK_SWITCH_ID);
    } else {
        PrintAndLog(" OK.\n");
    }

    PrintAndLog("  Checking Serial Number ... ");
    ClockSwitchCounters counters{};
    if (Guarded(IxoraClockSwitchReadCounters(board, &counters))) {
        PrintAndLog(" OK.\n");
    }
    PrintAndLog("    Config Count  = %u \n", counters.configCount);
    PrintAndLog("    Serial Number = %s\n", SerialNumberText(counters.serialNumber).c_str());

    PrintAndLog("  Reading Configuration Data from Flash ... ");
    configReadFailed = !Guarded(IxoraConfigRead(board, &bootConfig));
    if (!configReadFailed) {
        PrintAndLog("OK.\n");
    }
    if (bootConfig.serialNumber != counters.serialNumber) {
        CountError(kSerialNumberMismatch, "Serial number mismatch. Run KLCONFIG");
    }
    PrintAndLog("Clock source is %d\n", static_cast<int16_t>(bootConfig.clockSource));
}

void TestWriting(uint16_t reg)
{
    constexpr int kAttempts = 8 * 256;
    int errors = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const uint8_t value = attempt % 256;
        IxoraRegWrite(board, reg, value);
        errors += IxoraRegRead(board, reg) != value ? 1 : 0;
    }
    if (errors == 0) {
        Outcome(true);
    } else {
        PrintAndLog(" Failed. (%d errors in %d attempts)\n", errors, kAttempts);
        ++errorCount;
    }
}

// The values are those that the registers have after a reset.
void TestRegisterAccess()
{
    struct ResetValue {
        uint8_t reg;
        uint8_t value;
    };
    constexpr ResetValue kEven{0x64, 0x58};
    constexpr ResetValue kOdd{0x25, 0x03};
    constexpr ResetValue kCodec{25, 0x88};
    constexpr uint8_t kFramerScratch = 0x0B;

    for (int16_t li = 0; li < IXORA_LIS; ++li) {
        PrintAndLog("  Testing I/O access to Li #%d ...\n", li);
        PrintAndLog("    Testing reading from even addresses ... ");
        Outcome(Shown(IxoraRegRead(board, kFramerBases[li] + kEven.reg)) == kEven.value);
        PrintAndLog("    Testing reading from odd addresses ... ");
        Outcome(Shown(IxoraRegRead(board, kFramerBases[li] + kOdd.reg)) == kOdd.value);
        PrintAndLog("    Testing writing ... ");
        TestWriting(kFramerBases[li] + kFramerScratch);
    }
    PrintAndLog("  Testing I/O access to TSS ...");
    TestWriting(kSwitchAddressLow);

    for (const int16_t codec : {0, 1}) {
        PrintAndLog("  Testing I/O access to Codec #%d ... ", codec);
        uint8_t value = 0;
        IxoraCodecReadRegister(board, codec, kCodec.reg, &value);
        Outcome(Shown(value) == kCodec.value);
    }
}

// All of it is written before any is compared. The first 64 KB are the processor's own.
bool MemoryHolds(uint8_t value)
{
    constexpr uint32_t kFirst = 0x10000;
    constexpr uint32_t kEnd = 0x1FF000;
    std::array<uint8_t, 4096> expected;
    expected.fill(value);
    for (uint32_t address = kFirst; address < kEnd; address += expected.size()) {
        IxoraMemFill(board, address, value, expected.size());
    }
    bool holds = true;
    for (uint32_t address = kFirst; address < kEnd; address += expected.size()) {
        holds = IxoraMemCompare(board, address, expected.data(), expected.size()) == 0 && holds;
    }
    return holds;
}

void TestMemoryAndFlash()
{
    constexpr uint32_t kResetLocation = 0x3FFFFF0;
    constexpr uint16_t kResetJump = 0x0DE9;

    PrintAndLog("  Testing Memory access ...\n");
    for (const uint16_t pattern : {0x0000, 0xFFFF}) {
        PrintAndLog("    Writing and Reading 0x%.4X to the on-board memory ... ", pattern);
        if (!Skipped(!options.memoryTest)) {
            Outcome(MemoryHolds(pattern & 0xFF));
        }
    }
    PrintAndLog("  Testing Flash ... ");
    Outcome(Shown(IxoraMemReadWord(board, kResetLocation)) == kResetJump);
}

void TestClocksAndHdlc()
{
    constexpr int16_t kPipesTested = 4;

    PrintAndLog("  Testing Clock Switching ... ");
    PassedIfDone(IxoraClockSourceSet(board, bootConfig.clockSource));

    PrintAndLog("  Testing HDLC Controller ... ");
    Guarded(IxoraSwitchInit(board));
    PassedIfDone(IxoraHlHdlcInit(board));

    PrintAndLog("  Testing Pipe Configuration ... \n");
    for (int16_t pipe = 0; pipe < kPipesTested; ++pipe) {
        std::array<uint8_t, IXORA_TIME_SLOTS> masks{};
        masks[pipe] = 0xFF;
        PrintAndLog("    Configure Pipe #%d ... ", pipe);
        PassedIfDone(IxoraHlPipeOpen(board, pipe, masks.data(), masks.data(), 1));
    }
}

// Resetting the framer's transmitter must bring an event all the way to the info queue.
bool RaisesEvent(int16_t li)
{
    constexpr uint8_t kCommandRegister = 0x02;
    constexpr uint8_t kResetTransmitter = 0x01;
    constexpr uint8_t kTransmitPoolReady = 25;
    constexpr uint32_t kLimitMs = 500;

    DrainInfoQueue();
    IxoraRegWrite(board, kFramerBases[li] + kCommandRegister, kResetTransmitter);
    const uint32_t deadline = platform::ElapsedMilliseconds() + kLimitMs;
    while (const std::optional<uint8_t> code = AwaitRecord(IXORA_SRC_LI0 + li, IXORA_FM_STATUS, deadline)) {
        if (*code == kTransmitPoolReady) {
            return true;
        }
    }
    return false;
}

// The high-level interface has not been opened, so its options for both lines are all zero.
void TestLineInterfaces()
{
    PrintAndLog("  Testing Line Interface Transceivers ... \n");
    for (int16_t li = 0; li < IXORA_LIS; ++li) {
        PrintAndLog("    Configure Li #%d ... ", li);
        if (!Skipped(configReadFailed)) {
            PassedIfDone(IxoraHlLiConfigure(board, li, IXORA_E1));
        }
    }
    for (int16_t li = 0; li < IXORA_LIS; ++li) {
        PrintAndLog("    Testing Li #%d ... ", li);
        if (!Skipped(configReadFailed)) {
            Outcome(RaisesEvent(li));
        }
    }
}

constexpr std::string_view kAllDigits = "1234567890*#";

char DtmfCodeToChar(uint8_t code)
{
    return code >= 1 && code <= kAllDigits.size() ? kAllDigits[code - 1] : '?';
}

bool DigitsCross(int16_t sender, int16_t detector)
{
    constexpr uint32_t kLimitMs = 5000;

    DrainInfoQueue();
    PrintAndLog("    Sending from DT #%d, Detecting by DT #%d ... ", sender, detector);
    Reported(IxoraHlCodecPath(board, detector, 0, 0, IXORA_PATH_DTMF_REPORTED));
    Reported(IxoraHlDtmfSend(board, sender, kAllDigits.data(), 1, 0, 0));

    const uint32_t deadline = platform::ElapsedMilliseconds() + kLimitMs;
    std::string received;
    while (received.size() < kAllDigits.size()) {
        const std::optional<uint8_t> code = AwaitRecord(IXORA_SRC_DT0 + detector, IXORA_FM_DTMF, deadline);
        if (!code) {
            break;
        }
        received += DtmfCodeToChar(*code);
        PrintAndLog(" %c", received.back());
    }
    return received == kAllDigits;
}

void TestDtmf()
{
    PrintAndLog("  Testing the sending and reception of DTMF digits ... \n");
    Reported(IxoraSwitchConnect(board, IXORA_HIGHWAY_VOICE, IXORA_SLOT_CODEC0, IXORA_HIGHWAY_VOICE,
                                IXORA_SLOT_CODEC1));
    Reported(IxoraSwitchConnect(board, IXORA_HIGHWAY_VOICE, IXORA_SLOT_CODEC1, IXORA_HIGHWAY_VOICE,
                                IXORA_SLOT_CODEC0));
    Outcome(DigitsCross(1, 0));
    Outcome(DigitsCross(0, 1));
    Reported(IxoraHlCodecReset(board, 0));
    Reported(IxoraHlCodecReset(board, 1));
}

void RunLpuTestRoutine()
{
    constexpr uint8_t kNewCodeSignal = 0x01;
    constexpr uint32_t kRunMs = 10;

    IxoraMemWriteWord(board, 4 * kLpuVector, kLpuCodeAddress & 0xF);
    IxoraMemWriteWord(board, 4 * kLpuVector + 2, kLpuCodeAddress >> 4);
    for (size_t i = 0; i < sizeof kLpuTestRoutine; ++i) {
        IxoraMemWriteByte(board, kLpuCodeAddress + i, kLpuTestRoutine[i]);
    }
    IxoraHostRegWrite(board, kSignalsEntry, kNewCodeSignal);
    IxoraHostRegSetBits(board, kControlEntry, kLpuRun | kLpuInterrupt);
    WaitMs(kRunMs);
    IxoraHostRegClearBits(board, kControlEntry, kLpuInterrupt);
    WaitMs(kRunMs);
}

// See firmware/test_routine.s for what the processor does.
void TestProcessor()
{
    constexpr uint32_t kResults = 0x20034;
    constexpr uint16_t expectedLpuTestValues[] = {0x007D, 0x002B, 0x0001, 0x0023, 0x0067};
    constexpr uint16_t lpuTestRegisters[] = {0x124, 0x125, 0x126, kSwitchAddressLow};

    PrintAndLog("  Testing the on-board Processor ... ");
    RunLpuTestRoutine();
    int mismatches = 0;
    PrintAndLog("%s", options.verbose ? "Mem: " : "");
    for (size_t i = 0; i < std::size(expectedLpuTestValues); ++i) {
        mismatches += Shown(IxoraMemReadWord(board, kResults + 4 * i)) != expectedLpuTestValues[i] ? 1 : 0;
    }
    PrintAndLog("%s", options.verbose ? "; IO: " : "");
    for (size_t i = 0; i < std::size(lpuTestRegisters); ++i) {
        mismatches += Shown(IxoraRegRead(board, lpuTestRegisters[i])) != expectedLpuTestValues[i] ? 1 : 0;
    }
    Outcome(mismatches == 0);
}

} // namespace

void RunDiagnostics()
{
    PrintAndLog("Performing Diagnostics ...\n");
    Guarded(IxoraIoWindowSet(board, options.hostIoOffset, options.hostIoWinSize));
    IxoraDtmfReset(board, 0);
    IxoraDtmfReset(board, 1);

    CheckIdentity();
    TestRegisterAccess();
    TestMemoryAndFlash();
    TestClocksAndHdlc();
    TestLineInterfaces();
    TestDtmf();
    TestProcessor();
    IxoraHlClose();

    if (errorCount != 0) {
        PrintAndLog("%d ERRORS HAVE OCCURED! See above error messages.\n", errorCount);
    } else {
        PrintAndLog("Diagnostics successfully completed\n");
    }
}
