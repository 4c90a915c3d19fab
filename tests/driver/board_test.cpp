#include "driver_test.h"

using Board = DriverTest;

namespace {

class Switch : public DriverTest {
protected:
    static const sim::TimeSpaceSwitch& Chip() { return Hardware().state.devices.timeSpaceSwitch; }

    // Through the switch's own three registers, behind the driver's back.
    static void Poke(uint8_t space, uint16_t address, uint8_t value)
    {
        IxoraRegWrite(0, 0x201, address & 0xFF);
        IxoraRegWrite(0, 0x202, address >> 8 | space);
        IxoraRegWrite(0, 0x203, value);
    }

    // Its low byte, then its high byte.
    static std::pair<int, int> Entry(int output)
    {
        const auto [low, high] = Chip().Entry(output);
        return {low, high};
    }

    static std::vector<int> ControlRegisters(int first = 0, int end = 16)
    {
        std::vector<int> values;
        for (int reg = first; reg < end; ++reg) {
            values.push_back(Chip().ControlRegister(reg));
        }
        return values;
    }
};

} // namespace

// The probe takes the base that it is given, up to 0x400, whatever is configured, and looks for each board
// 0x400 ports further on.
TEST_F(Board, TheProbeTriesAnyBaseUpTo0x400)
{
    const struct {
        const char* fitted;
        int16_t board, base;
        int rc;
    } cases[] = {
        {"boards = 2", 0, 0x280, 1},
        {"boards = 2", 1, 0x280, 1},
        {"boards = 2", 0, 0x2A0, 17},
        {"boards = 2", 0, 0x400, 17},
        {"boards = 2", 0, 0x401, 8},
        {"boards = 2", 0, 0, 8},
        {"boards = 2", 0, 1, 17},
        {"boards = 2", 4, 0x280, 4},
        {"boards = 2", -1, 0x280, 4},
        {"boards = 2\niobase = 0x400", 0, 0x400, 1},
        {"boards = 2\niobase = 0x400", 1, 0x400, 1},
        {"boards = 2\niobase = 0x400", 1, 0x280, 17},
        {"boards = 4\niobase = 0x400", 3, 0x400, 1},
    };
    for (const auto& c : cases) {
        Fit(c.fitted);
        EXPECT_EQ(IxoraBoardProbe(c.board, c.base), c.rc) << c.fitted << ": " << c.board << " " << c.base;
        platform::StopMachine();
    }
}

TEST_F(Board, FlashIsProgrammedErasedAndGuarded)
{
    constexpr uint32_t kSector1 = 0x3F90000;
    uint32_t count = 0;
    EXPECT_EQ(IxoraFlashCountWords(0, &count), IXORA_NO_MEMORY_WINDOW);
    StartBoard();
    ASSERT_OK(IxoraMemWindowSet(0, 0xD0000, 0x400));

    EXPECT_OK(IxoraFlashWriteBuffer(0, "\x11\x22\x33", 3, kSector1));
    EXPECT_EQ(IxoraMemReadDword(0, kSector1), 0x90332211);
    EXPECT_EQ(IxoraFlashWriteWord(0, kSector1, 0x22FF), IXORA_FLASH_PROGRAM_ERROR);
    pc.Write("image.bin", "12345");
    EXPECT_OK(IxoraFlashLoadFile(0, "IMAGE.BIN", kSector1 + 0xFFFA));
    EXPECT_EQ(IxoraMemReadWord(0, kSector1 + 0xFFFE), 0x9035);
    for (const char* unreadable : {"missing", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(IxoraFlashLoadFile(0, unreadable, kSector1), IXORA_FLASH_FILE_UNREADABLE);
    }

    IxoraFlashCountSectorWords(0, 1, &count);
    EXPECT_EQ(count, 5U);
    EXPECT_OK(IxoraFlashEraseSector(0, 1));
    IxoraFlashCountWords(0, &count);
    EXPECT_EQ(count, 10U) << "the info block alone";

    for (const int16_t sector : {-1, 7, 8, 10, 11}) {
        EXPECT_EQ(IxoraFlashEraseSector(0, sector), IXORA_BAD_FLASH_SECTOR) << sector;
    }
    // Only sector 9 holds the configuration record.
    const FlashConfigData record{
        .version = IXORA_CONFIG_VERSION, .serialNumber = 1, .clockSource = 0, .li = {}};
    ASSERT_OK(IxoraConfigWrite(0, &record));
    for (const int16_t sector : {0, 2, 3, 4, 5, 6, 9}) {
        EXPECT_OK(IxoraFlashEraseSector(0, sector)) << sector;
        EXPECT_EQ(IxoraConfigRead(0, nullptr), sector == 9 ? IXORA_BAD_CONFIG_VERSION : IXORA_OK) << sector;
    }
    for (const uint32_t address : {0x3F7FFFE, 0x3F80001, 0x4000000}) {
        EXPECT_EQ(IxoraFlashWriteWord(0, address, 0), IXORA_BAD_FLASH_ADDRESS) << address;
    }
}

// Without a window, or through one that the board does not answer yet, a write goes nowhere and everything
// reads as erased flash. No call may take that for success.
TEST_F(Board, AFlashThatCannotBeReachedIsNeverReportedWritten)
{
    constexpr uint32_t kSector1 = 0x3F90000;
    Fit("boards = 2");
    pc.Write("image.bin", std::string("\x80\x00", 2));
    FlashConfigData record{};
    record.version = IXORA_CONFIG_VERSION;
    const std::tuple<const char*, std::function<IxoraRc(int16_t)>, IxoraRc> calls[] = {
        {"word", [](int16_t board) { return IxoraFlashWriteWord(board, kSector1, 0x0080); },
         IXORA_FLASH_PROGRAM_ERROR},
        {"buffer", [](int16_t board) { return IxoraFlashWriteBuffer(board, "\x80", 2, kSector1); },
         IXORA_FLASH_PROGRAM_ERROR},
        {"file", [](int16_t board) { return IxoraFlashLoadFile(board, "image.bin", kSector1); },
         IXORA_FLASH_PROGRAM_ERROR},
        {"erase", [](int16_t board) { return IxoraFlashEraseSector(board, 1); }, IXORA_FLASH_PROGRAM_ERROR},
        {"record", [&](int16_t board) { return IxoraConfigWrite(board, &record); }, IXORA_FLASH_WRITE_FAILED},
    };
    ASSERT_OK(IxoraDrvConfigure(0x280, 2, IXORA_POLLED, 0x1000));
    ASSERT_OK(IxoraDrvStart(0));
    for (const auto& [name, call, unanswered] : calls) {
        EXPECT_EQ(call(0), IXORA_NO_MEMORY_WINDOW) << name;
    }
    ASSERT_OK(IxoraMemWindowSet(0, 0xD0000, 0x2000));
    for (const auto& [name, call, unanswered] : calls) {
        EXPECT_EQ(call(1), IXORA_NO_MEMORY_WINDOW) << name << " on the board without a window";
        EXPECT_EQ(call(0), unanswered) << name << " before the FPGAs are loaded";
    }
    ASSERT_OK(IxoraFpgaLoad(0));
    for (const auto& [name, call, unanswered] : calls) {
        EXPECT_OK(call(0)) << name;
    }
}

TEST_F(Board, APollThatTheFlashDoesNotAnswerEnds)
{
    StartBoard();
    Hardware().kept.flash.words[0] = 0;
    Hardware().state.flash.Write(Hardware().kept.flash, 0xAAAA, 0xAA,
                                 {}); // half a command, so the next is lost
    EXPECT_EQ(IxoraFlashWriteWord(0, 0x3F80000, 0x80), IXORA_FLASH_PROGRAM_ERROR);
}

// A record is taken whatever its version, and the clock source that it names is the one that a later call
// keeps. The switch is marked behind the driver's back before each call, so that one left alone shows.
TEST_F(Switch, TheRecordIsCopiedWhateverItsVersionAndNamesTheClock)
{
    const struct {
        uint16_t version, clockSource;
        bool intoBuffer;
        IxoraRc rc;
        std::pair<int, int> timing; // the timing register and the control port afterwards
    } reads[] = {
        {8, 7, true, IXORA_BAD_TIMING_MODE, {0xFF, 0xFF}},
        {8, IXORA_CLOCK_LI1, true, IXORA_OK, {0x38, 0x7F}},
        {IXORA_CONFIG_VERSION, 9, false, IXORA_BAD_TIMING_MODE, {0xFF, 0xFF}},
        {IXORA_CONFIG_VERSION, IXORA_CLOCK_LI1, false, IXORA_OK, {0x38, 0x7F}},
    };
    StartBoard();
    // The driver keeps its copy from one start to the next; what it held before is a source that works.
    ASSERT_OK(IxoraClockSourceSet(0, IXORA_CLOCK_INTERNAL));
    for (const auto& c : reads) {
        const FlashConfigData record{
            .version = c.version, .serialNumber = 7, .clockSource = c.clockSource, .li = {LineOptions(), {}}};
        FlashConfigData back{};
        ASSERT_OK(IxoraConfigWrite(0, &record));
        EXPECT_EQ(IxoraConfigRead(0, c.intoBuffer ? &back : nullptr),
                  c.version == IXORA_CONFIG_VERSION ? IXORA_OK : IXORA_BAD_CONFIG_VERSION);
        EXPECT_EQ(std::memcmp(&back, &record, sizeof record) == 0, c.intoBuffer) << &c - reads;
        Poke(0x00, 0, 0xFF);
        IxoraRegWrite(0, 0x200, 0xFF);
        EXPECT_EQ(IxoraClockSourceSet(0, IXORA_CLOCK_STORED), c.rc) << &c - reads;
        EXPECT_EQ(std::pair(int{Chip().ControlRegister(0)}, int{Chip().ControlPort()}), c.timing)
            << &c - reads;
    }

    IxoraDrvStop();
    ASSERT_OK(IxoraDrvStart(0)); // which forgets the lines, but not their clock
    StartLines();
    EXPECT_EQ(Hardware().ReadRegister(0x134), 0x05);
    EXPECT_EQ(Hardware().ReadRegister(0x1B4), 0x04) << "Li1 is the reference";
    EXPECT_EQ(IxoraClockSourceSet(0, 7), IXORA_BAD_TIMING_MODE);
    EXPECT_EQ(IxoraClockSourceSet(0, IXORA_CLOCK_STORED), IXORA_BAD_TIMING_MODE);
}

// Each clock source's timing mode and reference, and what that mode writes into the switch, worked by hand.
// The control port is seen from both sides, so that each bit is shown set or cleared, and the rest kept.
TEST_F(Switch, EachClockSourceSetsItsTimingAndReference)
{
    struct Row {
        int16_t clockSource;
        uint8_t timingRegister;
        bool ownTiming; // else the bus times the switch
        bool li0Reference;
        bool li1Reference;
    };
    constexpr Row kRows[] = {
        {IXORA_CLOCK_INTERNAL, 0x20, true, false, false},
        {IXORA_CLOCK_MVIP_MASTER, 0x12, false, false, false},
        {IXORA_CLOCK_MVIP_SECONDARY, 0x04, true, false, false},
        {IXORA_CLOCK_LI0, 0x38, true, true, false},
        {IXORA_CLOCK_LI1, 0x38, true, false, true},
        {IXORA_CLOCK_EXTERNAL_8K, 0x28, true, false, false},
        {IXORA_CLOCK_EXTERNAL_2M, 0x38, true, true, false},
    };
    StartBoard();
    const LiConfig options = LineOptions();
    for (const Row& row : kRows) {
        for (const auto& [before, ownTiming, busTiming] :
             {std::tuple{0x00, 0x08, 0x00}, {0xFF, 0x7F, 0x77}}) {
            Poke(0x00, 0, 0xFF);
            IxoraRegWrite(0, 0x200, before);
            ASSERT_OK(IxoraClockSourceSet(0, row.clockSource));
            EXPECT_EQ(Chip().ControlRegister(0), row.timingRegister) << row.clockSource;
            EXPECT_EQ(Chip().ControlPort(), row.ownTiming ? ownTiming : busTiming) << row.clockSource;
        }
        ASSERT_OK(IxoraLiConfigure(0, 0, IXORA_E1, &options));
        ASSERT_OK(IxoraLiConfigure(0, 1, IXORA_E1, &options));
        EXPECT_EQ(
            std::pair((Hardware().ReadRegister(0x134) & 1) == 0, (Hardware().ReadRegister(0x1B4) & 1) == 0),
            std::pair(row.li0Reference, row.li1Reference))
            << row.clockSource;
    }
    for (const int16_t timingMode : {-1, 3, 5, 7, 8}) {
        EXPECT_EQ(IxoraTimingModeSet(0, timingMode), IXORA_BAD_TIMING_MODE);
    }
    EXPECT_EQ(Chip().ControlRegister(0), 0x38);
    EXPECT_EQ(Chip().ControlPort(), 0x7F);
}

// A start clears whatever the chip held; the auxiliary values come and go on their own; entries on highways 0
// to 7 carry their marks, and the others none.
TEST_F(Switch, StartsCleanAndMarksTheOuterHighways)
{
    StartBoard();
    IxoraRegWrite(0, 0x200, 0xFF);
    for (uint16_t reg = 0; reg < 16; ++reg) {
        Poke(0x00, reg, 0xFF);
    }
    for (const uint16_t output : {0, 255, 256, 383}) {
        Poke(0x20, output, 0x12);
        Poke(0x30, output, 0x01);
    }
    ASSERT_OK(IxoraSwitchInit(0));
    EXPECT_EQ(Chip().ControlPort(), 0x08);
    EXPECT_THAT(ControlRegisters(),
                ElementsAre(0x38, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF));
    for (int output = 0; output < 384; ++output) {
        ASSERT_EQ(Entry(output), std::pair(0xFF, output < 256 ? 0x0E : 0x04)) << output;
    }

    Poke(0x00, 4, 0xFF);
    IxoraRegWrite(0, 0x200, 0xF5);
    ASSERT_OK(IxoraSwitchAuxSet(0));
    EXPECT_THAT(ControlRegisters(4, 8), ElementsAre(0x00, 0x80, 0xF8, 0x87));
    EXPECT_EQ(Chip().ControlPort(), 0x0A);
    ASSERT_OK(IxoraSwitchAuxClear(0));
    EXPECT_THAT(ControlRegisters(),
                ElementsAre(0x38, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF));
    EXPECT_EQ(Chip().ControlPort(), 0x0A);
    ASSERT_OK(InitHdlc());
    EXPECT_THAT(ControlRegisters(4, 8), ElementsAre(0x00, 0x80, 0xF8, 0x87));

    const std::tuple<IxoraRc, int, int, int> entries[] = {
        {IxoraSwitchConnect(0, 8, 10, 3, 5), 101, 0x0A, 0x0B},
        {IxoraSwitchConnect(0, 0, 1, 7, 31), 255, 0x01, 0x0A},
        {IxoraSwitchConnect(0, 11, 2, 8, 10), 266, 0x62, 0x01},
        {IxoraSwitchConnectLi(0, 9, 3, 0, 0), 0, 0x23, 0x0B},
        {IxoraSwitchSendConstant(0, 2, 7, 0x1255), 71, 0x55, 0x0E},
        {IxoraSwitchSendConstantLi(0, 11, 31, 0x34), 383, 0x34, 0x04},
    };
    for (const auto& [rc, output, low, high] : entries) {
        EXPECT_OK(rc) << output;
        EXPECT_EQ(Entry(output), std::pair(low, high)) << output;
    }
}

// Each line's own mode decides whether its slots move by one, also when the other line is in the other mode.
TEST_F(Switch, EachLineShiftsItsSlotsByItsOwnMode)
{
    StartBoard();
    const LiConfig options = LineOptions();
    for (const auto& [li0Mode, li1Mode] : {std::pair{IXORA_E1, IXORA_T1}, {IXORA_T1, IXORA_E1}}) {
        ASSERT_OK(IxoraLiConfigure(0, 0, li0Mode, &options));
        ASSERT_OK(IxoraLiConfigure(0, 1, li1Mode, &options));
        const int16_t t1 = li0Mode == IXORA_T1 ? IXORA_HIGHWAY_LI0 : IXORA_HIGHWAY_LI1;
        const int16_t e1 = li0Mode == IXORA_T1 ? IXORA_HIGHWAY_LI1 : IXORA_HIGHWAY_LI0;

        // From slot 3 of the T1 line, which is its slot 4, to slot 4 of the E1 line, and back.
        EXPECT_OK(IxoraSwitchConnectLi(0, t1, 3, e1, 4));
        EXPECT_EQ(Entry(e1 * 32 + 4), std::pair(t1 * 32 + 4 - 256, 0x01)) << li0Mode;
        EXPECT_OK(IxoraSwitchConnectLi(0, e1, 4, t1, 3));
        EXPECT_EQ(Entry(t1 * 32 + 4), std::pair(e1 * 32 + 4 - 256, 0x01)) << li0Mode;
        EXPECT_OK(IxoraSwitchSendConstantLi(0, t1, 5, 0x77));
        EXPECT_EQ(Entry(t1 * 32 + 6), std::pair(0x77, 0x04)) << li0Mode;
        EXPECT_OK(IxoraSwitchSendConstantLi(0, e1, 5, 0x66));
        EXPECT_EQ(Entry(e1 * 32 + 5), std::pair(0x66, 0x04)) << li0Mode;
    }
}

TEST_F(Board, TheClockSwitchIsRewrittenOnlyWhenItDiffers)
{
    StartBoard();
    Hardware().kept.clockSwitch.SetCounter(sim::ClockSwitchCells::kConfigCountRow, 599);
    EXPECT_EQ(IxoraClockSwitchReadId(0), 0x72);
    ClockSwitchCounters counters{};
    for (const auto& [preset, count] :
         {std::pair{&IxoraClockPreset1, 600}, {IxoraClockPreset1, 600}, {IxoraClockPreset4, 601}}) {
        ASSERT_OK(preset(0));
        ASSERT_OK(IxoraClockSwitchReadCounters(0, &counters));
        EXPECT_EQ(std::pair(int{counters.configCount}, int{counters.serialNumber}), std::pair(count, 0x2C05));
    }
    EXPECT_EQ(Hardware().kept.clockSwitch.rows[1] >> 5 & 0x7FF, 0b11000011110U);

    // A wide row counts as much as any other.
    const uint32_t wideRow = Hardware().kept.clockSwitch.rows[14];
    Hardware().kept.clockSwitch.rows[14] ^= 1;
    ASSERT_OK(IxoraClockPreset4(0));
    ASSERT_OK(IxoraClockSwitchReadCounters(0, &counters));
    EXPECT_EQ(counters.configCount, 602);
    EXPECT_EQ(Hardware().kept.clockSwitch.rows[14], wideRow);
}

TEST_F(Board, TheProcessorBootsHoldsAndReportsItsWatchdogs)
{
    StartBoard();
    int16_t running = 0;
    IxoraLpuHold(0);
    IxoraLpuGetRunState(0, &running);
    EXPECT_EQ(running, 0);
    ASSERT_OK(IxoraLpuBoot(0, 1));
    IxoraLpuGetRunState(0, &running);
    EXPECT_EQ(running, 1);
    EXPECT_THAT(ReadFor(20).codes, IsEmpty());

    // Setting the memory window holds a processor whose hardware watchdog ran out.
    using enum sim::Defect;
    for (const auto& [defect, codes] :
         {std::pair{None, std::vector{177, 178}}, {Watchdog, {178}}, {HardwareWatchdog, {176, 177, 178}}}) {
        Hardware().defect = defect;
        ASSERT_OK(IxoraLpuBoot(0, 1));
        IxoraDevicesReset(0, 0x01, 0);
        EXPECT_EQ(ReadFor(20).codes, codes) << static_cast<int>(defect);
        ASSERT_OK(IxoraMemWindowSet(0, 0xD0000, 0x2000));
        IxoraLpuGetRunState(0, &running);
        EXPECT_EQ(running, defect == HardwareWatchdog ? 0 : 1) << static_cast<int>(defect);
    }

    // Whether it boots or not, the boot leaves both of the processor's interrupts enabled.
    for (const int16_t force : {0, 1}) {
        IxoraIntDisableBits(0, 0xC0);
        ASSERT_OK(IxoraLpuBoot(0, force));
        EXPECT_EQ(Hardware().state.host.bytes[sim::HostRegisters::kInterrupts] & 0xC0, 0xC0) << force;
    }

    ASSERT_OK(IxoraFlashWriteWord(0, 0x3FFFFF0, 0x0CE9));
    EXPECT_EQ(IxoraLpuBoot(0, 1), IXORA_BAD_BOOT_VECTOR);
    IxoraLpuGetRunState(0, &running);
    EXPECT_EQ(running, 0);

    // Programming cannot raise a bit, so flash that left the factory with another jump is made so here.
    for (const uint32_t jump : {0xFF000DE8U, 0xFF010DE9U}) {
        Hardware().kept.flash.Write32(sim::FlashCells::kResetJump, jump);
        EXPECT_EQ(IxoraLpuBoot(0, 1), IXORA_BAD_BOOT_VECTOR) << std::hex << jump;
    }
}

TEST_F(Board, FpgasThatAreLoadedAreLeftAlone)
{
    ASSERT_OK(IxoraDrvConfigure(0x280, 1, IXORA_POLLED, 0));
    EXPECT_EQ(IxoraFpgaIsLoaded(0), IXORA_FPGAS_NOT_LOADED);
    const sim::Duration start = Now();
    ASSERT_OK(IxoraFpgaLoad(0));
    EXPECT_OK(IxoraFpgaIsLoaded(0));
    EXPECT_GE(Now() - start, 1600ms);

    const std::array<uint8_t, sim::HostRegisters::kCount> written = Hardware().state.host.bytes;
    const sim::Duration again = Now();
    ASSERT_OK(IxoraFpgaLoad(0));
    EXPECT_LT(Now() - again, 1ms);
    EXPECT_EQ(Hardware().state.host.bytes, written);
}

namespace {

// What the host's interrupt enters: a loop that writes the mark for as long as it runs.
void LoadMarkingLoop(uint32_t address, uint16_t mark)
{
    // mov ax, mark; mov [0x500], ax; jmp short to the start
    const uint8_t code[] = {
        0xB8, static_cast<uint8_t>(mark), static_cast<uint8_t>(mark >> 8), 0xA3, 0x00, 0x05, 0xEB, 0xF8};
    ASSERT_OK(IxoraLpuLoadCode(0, 9, address, code, sizeof code));
}

// The processor goes on writing a mark for as long as it runs, and nothing else interrupts it.
void RunMarkingLoop()
{
    LoadMarkingLoop(0x12340, 0x1234);
    ASSERT_OK(IxoraLpuInterrupt(0));
}

bool StillMarking()
{
    int16_t running = 0;
    IxoraLpuGetRunState(0, &running);
    IxoraMemWriteWord(0, 0x500, 0);
    IxoraDelay(1);
    return running == 1 && IxoraMemReadWord(0, 0x500) == 0x1234;
}

} // namespace

TEST_F(Board, ADriverStartLeavesARunningProcessorAlone)
{
    StartBoard();
    RunMarkingLoop();
    ASSERT_TRUE(StillMarking());
    // A processor that was reset and then interrupted again would run this loop, which marks otherwise.
    LoadMarkingLoop(0x23450, 0x5678);
    ASSERT_TRUE(StillMarking());
    for (const int16_t irq : {int16_t{5}, IXORA_POLLED}) {
        IxoraDrvStop();
        ASSERT_OK(IxoraDrvConfigure(0x280, 1, irq, 0x1000));
        ASSERT_OK(IxoraDrvStart(0));
        ASSERT_OK(IxoraMemWindowSet(0, 0xD0000, 0x2000));
        EXPECT_TRUE(StillMarking()) << irq;
    }
}

TEST_F(Board, ABootWithoutForceLeavesARunningSystemAlone)
{
    StartBoard();
    using enum sim::Defect;
    const struct {
        sim::Defect defect;
        int16_t force;
        bool left;
    } cases[] = {
        {Watchdog, 0, true}, {Watchdog, 2, true}, {Watchdog, 1, false}, {None, 0, false}, {None, 2, false},
    };
    for (const auto& c : cases) {
        Hardware().defect = c.defect;
        ASSERT_OK(IxoraLpuBoot(0, 1));
        RunMarkingLoop();
        IxoraDelay(10);
        ASSERT_OK(IxoraLpuBoot(0, c.force));
        EXPECT_EQ(StillMarking(), c.left) << static_cast<int>(c.defect) << " " << c.force;
    }
}

// Whatever reset the controller, it has forgotten its pipes until it is started again, so a send is refused
// rather than reported sent.
TEST_F(Board, AControllerThatWasResetSendsNothingUntilItIsStarted)
{
    StartBoard();
    const std::pair<const char*, void (*)()> resets[] = {
        {"hold", [] { IxoraLpuHold(0), IxoraLpuBoot(0, 1); }},
        {"hardware watchdog",
         [] {
             Hardware().defect = sim::Defect::HardwareWatchdog;
             IxoraDelay(10);
             IxoraMemWindowSet(0, 0xD0000, 0x2000);
             IxoraLpuBoot(0, 0);
             Hardware().defect = sim::Defect::None;
         }},
        {"board reset", [] { IxoraBoardReset(0); }},
        {"device reset", [] { IxoraDevicesReset(0, 0x10, 0); }},
    };
    SuHeader header{};
    for (const auto& [name, reset] : resets) {
        ASSERT_OK(IxoraSwitchInit(0));
        StartPipes(IXORA_PIPE_HDLC);
        ASSERT_OK(Send("before"));
        EXPECT_THAT(ReadFor(20).frames, ElementsAre("before")) << name;

        reset();
        EXPECT_EQ(Send("during"), IXORA_PIPE_NOT_CONFIGURED) << name;
        EXPECT_EQ(IxoraSs7SetFillIn(0, 0, &header), IXORA_BAD_CONTEXT) << name;
    }
}
// In every mode but 0 the on-board processor may be driving the devices, so a board reset leaves them alone
// and returns at once: a pipe that was sending goes on. Mode 0 resets them, and the pipes are gone. A reset
// of selected devices is KLBOOT's, and works in any mode.
TEST_F(Board, OnlyModeZeroResetsTheDevices)
{
    StartBoard();
    StartPipes(IXORA_PIPE_HDLC);
    const struct {
        int16_t mode;
        IxoraRc send;
    } cases[] = {{1, IXORA_OK}, {2, IXORA_OK},  {3, IXORA_OK},
                 {4, IXORA_OK}, {-1, IXORA_OK}, {0, IXORA_PIPE_NOT_CONFIGURED}};
    for (const auto& [mode, send] : cases) {
        IxoraDrvStop();
        ASSERT_OK(IxoraDrvStart(mode));
        ASSERT_OK(IxoraIntEnableBits(0, IXORA_INT_HDLC)); // which the stop turned off
        const sim::Duration before = Now();
        EXPECT_OK(IxoraBoardReset(0)) << mode;
        EXPECT_EQ(Now() - before >= 10ms, mode == 0) << mode;
        EXPECT_EQ(Send("after"), send) << mode;
        EXPECT_EQ(ReadFor(20).frames.size(), send == IXORA_OK ? 1U : 0U) << mode;
    }
    StartPipes(IXORA_PIPE_HDLC);
    IxoraDrvStop();
    ASSERT_OK(IxoraDrvStart(3));
    ASSERT_OK(IxoraDevicesReset(0, 0x10, 0));
    EXPECT_EQ(Send("after"), IXORA_PIPE_NOT_CONFIGURED);
}

TEST_F(Board, TheProcessorRunsLoadedCodeAndStopsAtWhatItDoesNotKnow)
{
    StartBoard();
    // mov ax, 0x1234; mov [0x500], ax; mov al, 0x20; out 0x20, al; iret
    const uint8_t code[] = {0xB8, 0x34, 0x12, 0xA3, 0x00, 0x05, 0xB0, 0x20, 0xE6, 0x20, 0xCF};
    constexpr int kSignals = 10;
    ASSERT_EQ(Hardware().state.host.bytes[kSignals] & 1, 0);
    ASSERT_OK(IxoraLpuLoadCode(0, 9, 0x12345, code, sizeof code));
    EXPECT_EQ(Hardware().state.host.bytes[kSignals] & 1, 1) << "the processor is told of new code";
    for (const int expected : {0x1234, 0x1234, 0}) {
        IxoraMemWriteByte(0, 0x12345, expected != 0 ? code[0] : 0x0F);
        IxoraMemWriteWord(0, 0x500, 0);
        IxoraLpuInterrupt(0);
        IxoraDelay(1);
        EXPECT_EQ(IxoraMemReadWord(0, 0x500), expected);
    }
    EXPECT_EQ(Hardware().state.processor.CurrentPhase(), sim::Processor::Phase::Stopped);

    uint32_t length = 0;
    pc.Write("three", "abc");
    ASSERT_OK(IxoraMemLoadFile(0, "three", 0x303FE, &length));
    EXPECT_EQ(std::pair(length, IxoraMemReadDword(0, 0x303FE)), std::pair(4U, 0x00636261U));
    for (const char* unreadable : {"missing", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(IxoraMemLoadFile(0, unreadable, 0x303FE, &length), IXORA_MEMORY_FILE_UNREADABLE);
    }
}

// The processor may hold the lock that the host shares with it, so it is cleared only once a start in mode 1
// or 3 has made it the host's to set up, at the first window after that start.
TEST_F(Board, TheLockIsClearedOnceAStartInASharedModeAllowsIt)
{
    StartBoard();
    const struct {
        int16_t mode;
        bool restart, cleared;
    } cases[] = {{0, true, false}, {1, true, true}, {1, false, false}, {2, true, false}, {3, true, true}};
    for (const auto& [mode, restart, cleared] : cases) {
        IxoraMemWriteDword(0, 0xD7000, 0xA5A5A5A5);
        if (restart) {
            IxoraDrvStop();
            ASSERT_OK(IxoraDrvStart(mode));
        }
        ASSERT_OK(IxoraMemWindowSet(0, 0xD0000, 0x2000));
        EXPECT_EQ(IxoraMemReadDword(0, 0xD7000), cleared ? 0 : 0xA5A5A5A5) << mode << " " << restart;
    }
}

TEST_F(Board, SharedModesUseTheLockAndModeTwoLeavesTheDevicesAlone)
{
    StartBoard();
    ASSERT_OK(IxoraDrvStart(1));
    ASSERT_OK(IxoraMemWindowSet(0, 0xD0000, 0x2000));
    EXPECT_OK(InitHdlc());
    EXPECT_EQ(IxoraMemReadDword(0, 0xD7000), 0U);

    ASSERT_OK(IxoraDrvStart(2));
    const LiConfig options = LineOptions();
    EXPECT_EQ(IxoraSwitchInit(0), IXORA_BAD_CONTEXT);
    EXPECT_EQ(IxoraClockSourceSet(0, 0), IXORA_BAD_CONTEXT);
    EXPECT_EQ(IxoraLiConfigure(0, 0, IXORA_E1, &options), IXORA_BAD_CONTEXT);
    EXPECT_OK(InitHdlc());
    EXPECT_EQ(IxoraDataIdWrite(0, 1, 0, "", 0), IXORA_BAD_CONTEXT) << "laid out, but not started";
}
