/*
 * Runs the driver's calls against a simulated PC and its boards, from checking arguments to
 * handling interrupts. A test may first call Fit to describe the machine, then goes through
 * configure and start itself or lets StartBoard do it, and adds StartLines or StartPipes when it
 * needs traffic. Results are checked on two sides: through the driver's own return codes, settings
 * and queued records, and directly in the simulated registers and RAM that Hardware() exposes. The
 * second view matters because a driver that wrote and read the same wrong place would still agree
 * with itself. The interrupt tests share a counter and helpers that work on the PC's two 8259s.
 */
#include "driver_test.h"

using Core = DriverTest;

// Each bound is tried on both sides: a 17 says that the value passed, and that no board answered there.
TEST_F(Core, ConfigureChecksItsArgumentsInOrder)
{
    // The first three rows fix the order of the checks. With everything wrong the board count is
    // reported (4), with a good count the interrupt line (7), and with both good the base (8). A
    // result of 1 is acceptance, so a count of 0 and a line of -1 are both valid.
    const struct {
        int16_t base, boards, irq;
        int rc;
    } cases[] = {{0x400, 5, 9, 4},  {0x400, 1, 9, 7},  {0x400, 1, 5, 8},  {-1, 1, 5, 8},
                 {0, 1, 5, 17},     {0x300, 1, 5, 17}, {0x280, 2, 5, 17}, {0x280, 0, 15, 1},
                 {0x280, 1, -1, 1}, {0x280, -1, 5, 4}, {0x280, 4, 5, 17}, {0x3FF, 1, 5, 17},
                 {0x280, 1, 0, 7},  {0x280, 1, 2, 7},  {0x280, 1, 6, 7},  {0x280, 1, 8, 7},
                 {0x280, 1, 13, 7}, {0x280, 1, 14, 7}, {0x280, 1, 16, 7}, {0x280, 1, -2, 7}};
    // This has to come before the loop, while no line has been configured yet.
    EXPECT_EQ(IxoraDrvStart(0), IXORA_BAD_IRQ);
    for (const auto& c : cases) {
        EXPECT_EQ(IxoraDrvConfigure(c.base, c.boards, c.irq, 2048), c.rc)
            << c.base << " " << c.boards << " " << c.irq;
    }
}

TEST_F(Core, NoPortIsTouchedBeforeABaseIsAccepted)
{
    // Gives the working time that the simulated PC spends on one call, so port accesses show up as
    // time even when the call returns nothing.
    const auto portTime = [](auto call) {
        const sim::Duration before = platform::TheMachine().pc.WorkingTime();
        call();
        return platform::TheMachine().pc.WorkingTime() - before;
    };
    // The two bases fail at different stages: 0x400 is out of range, while 0 is within range but
    // no board answers there. Neither may leave a base behind for later calls to use.
    for (const int16_t base : {0x400, 0}) {
        EXPECT_NE(IxoraDrvConfigure(base, 1, IXORA_POLLED, 2048), IXORA_OK);
        EXPECT_LT(portTime([] {
                      IxoraDevicesReset(0, 0xEE, 0);
                      IxoraHostRegWrite(0, 3, 0xFF);
                      IxoraRegWrite(0, 0x100, 1);
                      EXPECT_EQ(IxoraMemWindowSet(0, 0xD0000, 0x2000), IXORA_NOT_CONFIGURED);
                      // Without a base this call still answers in its own terms, "not loaded",
                      // rather than with the general "not configured" code.
                      EXPECT_EQ(IxoraFpgaIsLoaded(0), IXORA_FPGAS_NOT_LOADED);
                      IxoraDrvStop();
                  }),
                  1us);
    }
}

TEST_F(Core, BadNumbersReachOutsideNoTable)
{
    // Starts at 1 so that the 0 expected below proves that the counter call wrote its result. The
    // exchange puts the 1 back for the next call.
    uint16_t count = 1;
    for (const auto counter :
         {IxoraInfoQueueCount, IxoraInfoQueueHighWater, IxoraInfoQueueOverflows, IxoraInfoQueueCapacity}) {
        EXPECT_OK(counter(&count));
        EXPECT_EQ(std::exchange(count, 1), 0);
    }
    EXPECT_FALSE(Read());
    StartBoard();
    uint8_t byte = 0;
    ClockSwitchCounters counters{};
    // Valid board numbers are 0 to 3, so these are the nearest on either side and the largest that
    // the type holds.
    for (const int16_t board : {-1, 4, 32767}) {
        for (const IxoraRc rc :
             {IxoraRegWrite(board, 0, 0), IxoraMemWriteDword(board, 0, 0), IxoraMemRead(board, 0, &byte, 1),
              IxoraMemFill(board, 0, 0, 1), IxoraHostRegSetBits(board, 0, 1), IxoraSignalClearBits(board, 1),
              IxoraClockPreset1(board), IxoraClockSwitchReadCounters(board, &counters),
              IxoraLiTxEnable(board, 0, 1), IxoraCodecReadRegister(board, 0, 25, &byte),
              IxoraHlLiConfigure(board, 0, 1)}) {
            EXPECT_EQ(rc, IXORA_BAD_BOARD);
        }
        // These calls return data or a comparison and have no room for a return code. A bad board
        // therefore reads as all ones, and a comparison with it reports a difference.
        EXPECT_EQ(IxoraMemReadDword(board, 0), 0xFFFFFFFF);
        EXPECT_EQ(IxoraRegRead(board, 0), 0xFF);
        EXPECT_NE(IxoraMemCompare(board, 0, &byte, 1), 0);
    }
    EXPECT_EQ(IxoraHostRegWrite(0, 10, 0), IXORA_BAD_CONTEXT);
    EXPECT_EQ(IxoraHostRegClearBits(0, -1, 0), IXORA_BAD_CONTEXT);
    EXPECT_EQ(IxoraLiTxEnable(0, 2, 1), IXORA_BAD_LI);
    EXPECT_EQ(IxoraHlLiConfigure(0, 200, 1), IXORA_BAD_LI);
}

TEST_F(Core, EveryCodeHasAText)
{
    EXPECT_STREQ(IxoraRcText(101), "The data ID is currently in use");
    // 101 is the last code with a text of its own. 102 and anything outside the table share one
    // fallback text.
    EXPECT_STREQ(IxoraRcText(102), "APPLICATION ERROR: Unreasonable IxoraRc Value.");
    EXPECT_STREQ(IxoraRcText(-1), IxoraRcText(102));
    // The text of code 12 depends on the mode of the line, and no line has been configured at this
    // point. Once StartLines has run, the same code names T1 or E1.
    EXPECT_STREQ(IxoraInfoText(0, 0, 12), "Unknown Li Mode");
    EXPECT_STREQ(IxoraInfoText(0, 0, 177), "LPU OS not running (watchdog timeout)");
    // Apart from -1, these lie directly beside the ranges that have texts, such as 63 before 64
    // and 87 after 86.
    for (const int16_t code : {-1, 26, 63, 87, 129, 179}) {
        EXPECT_STREQ(IxoraInfoText(0, 0, code), "Unknown info code");
    }
    // A bad board number is caught before the line's mode is looked up, so the answer differs from
    // that for board 0 above.
    EXPECT_STREQ(IxoraInfoText(4, 0, 12), "Unknown info code");

    // The texts are the system's own, blanks and misspellings included. Each table, with a line feed after
    // every text, has a check value worked out once from the texts as the system must show them, not from
    // the driver's tables.
    const auto texts = [](const std::vector<std::pair<int, int>>& ranges, auto text) {
        // The ranges are half open: {0, 103} covers codes 0 to 102 and so takes in the fallback
        // text as well.
        std::string all;
        for (const auto& [first, end] : ranges) {
            for (int code = first; code < end; ++code) {
                all += text(static_cast<int16_t>(code)) + std::string("\n");
            }
        }
        return CrcX25(all);
    };
    const auto info = [](int16_t code) { return IxoraInfoText(0, 0, code); };
    EXPECT_EQ(texts({{0, 103}}, IxoraRcText), 0xD14A);
    // Checked before any board is started, since these texts do not depend on a line's mode. Codes
    // 0 to 25 do, so they are checked once for T1 and once for E1.
    EXPECT_EQ(texts({{64, 87}, {128, 129}, {176, 179}}, info), 0x7622);
    StartBoard();
    StartLines(IXORA_T1);
    EXPECT_STREQ(IxoraInfoText(0, 1, 12), "T1: Loss Of Signal");
    EXPECT_EQ(texts({{0, 26}}, info), 0xC50E);
    StartLines(IXORA_E1);
    EXPECT_EQ(texts({{0, 26}}, info), 0x2B7F);
}

TEST_F(Core, WindowsRefuseWhatTheirRegistersCannotSay)
{
    StartBoard();
    // A window of 0x200 bytes is refused: paged in steps of 1 KB, it would reach past its end into the PC's
    // own memory.
    const struct {
        // 63 refuses the address and 64 the size. An address must fit in 24 bits, so 0x1000000 is
        // one too many, and 0xD0080 is too finely placed where 0xD0100 is accepted elsewhere. The
        // last row is accepted, which the settings check below relies on.
        uint32_t address, size;
        int rc;
    } memory[] = {{0xD0080, 0x2000, 63}, {0x1000000, 0x2000, 63}, {0, 0x1000000, 63},  {0xD0000, 0x200, 64},
                  {0xD0000, 0x3000, 64}, {0xD0000, 0, 64},        {0xFFF000, 0x400, 1}};
    for (const auto& c : memory) {
        EXPECT_EQ(IxoraMemWindowSet(0, c.address, c.size), c.rc) << c.address << " " << c.size;
    }
    // Here 61 refuses the port or the range and 62 the size. A port need not be a multiple of the
    // size: 0x290 with 0x200 ports is accepted. The last row must stay an accepted one, because
    // its size is read back below.
    const int16_t io[][3] = {{0x290, 2, 62},     {0x290, 24, 62}, {0x292, 16, 61}, {0x400, 16, 61},
                             {0x290, 0x400, 61}, {0, 16, 61},     {0x28C, 4, 61},  {0x270, 32, 61},
                             {0x290, 0x200, 1},  {0x3FC, 4, 1},   {0x2A0, 4, 1}};
    for (const auto& [port, size, rc] : io) {
        EXPECT_EQ(IxoraIoWindowSet(0, port, size), rc) << port << " " << size;
    }
    DriverSettings settings;
    IxoraDrvGetSettings(&settings);
    EXPECT_EQ(settings.hostMemWinOffset[0], 0xFFF000U);
    EXPECT_EQ(settings.hostIoWinSize[0], 4);
}

// No two of the values set here are alike, so a field that reports another's value shows. A board beyond
// those configured reports nothing, even when it was given windows.
TEST_F(Core, TheSettingsAreWhatWasSetBoardByBoard)
{
    Fit("boards = 2");
    ASSERT_OK(IxoraDrvConfigure(0x280, 2, 11, 0x1230));
    ASSERT_OK(IxoraDrvStart(0));
    ASSERT_OK(IxoraMemWindowSet(0, 0xD0000, 0x2000));
    ASSERT_OK(IxoraMemWindowSet(1, 0xE4000, 0x400));
    ASSERT_OK(IxoraIoWindowSet(0, 0x290, 16));
    ASSERT_OK(IxoraIoWindowSet(1, 0x2A4, 4));
    ASSERT_OK(IxoraMemWindowSet(2, 0xD8000, 0x800));
    ASSERT_OK(IxoraIoWindowSet(2, 0x2B0, 8));
    ASSERT_OK(IxoraMemWindowSet(3, 0xDC000, 0x1000));
    ASSERT_OK(IxoraIoWindowSet(3, 0x2C0, 32));
    DriverSettings settings;
    // Filled with a pattern first, so that a field the call leaves unwritten cannot pass for the
    // zeros expected of boards 2 and 3.
    std::memset(&settings, 0x5A, sizeof settings);
    ASSERT_OK(IxoraDrvGetSettings(&settings));
    EXPECT_EQ(std::tuple(settings.irq, settings.ioBase, settings.numBoards, settings.infoBufferSize),
              std::tuple(11, 0x280, 2, 0x1230));
    EXPECT_THAT(settings.hostMemWinOffset, ElementsAre(0xD0000, 0xE4000, 0, 0));
    EXPECT_THAT(settings.hostMemWinSize, ElementsAre(0x2000, 0x400, 0, 0));
    EXPECT_THAT(settings.hostIoOffset, ElementsAre(0x290, 0x2A4, 0, 0));
    EXPECT_THAT(settings.hostIoWinSize, ElementsAre(16, 4, 0, 0));
    EXPECT_THAT(settings.reserved, ElementsAre(0, 0, 0, 0));
}

// The host-register calls change only the bits that they name, and keep the rest of the driver's shadow:
// enabling a transceiver's interrupt leaves the controller's on, so frames are still reported.
TEST_F(Core, AHostRegisterCallKeepsTheBitsThatItDoesNotName)
{
    StartBoard();
    StartPipes(IXORA_PIPE_HDLC);
    // A reference into the simulated board, so it follows every later write. The copy in the next
    // line keeps the starting value.
    const uint8_t& enables = Hardware().state.host.bytes[sim::HostRegisters::kInterrupts];
    const uint8_t before = enables;
    // The expected values below hold only from this start: DT0 off, and HDLC and LI1 on.
    ASSERT_EQ(before & (IXORA_INT_HDLC | IXORA_INT_LI1 | IXORA_INT_DT0), IXORA_INT_HDLC | IXORA_INT_LI1);
    using Call = IxoraRc (*)(int16_t, int16_t, uint8_t);
    // The rows build on each other. The second clears DT0, which the first had set, along with
    // LI1; the third brings LI1 back and so returns to the starting value. Reordering them changes
    // what each should leave.
    const struct {
        Call call;
        uint8_t bits;
        uint8_t after;
    } cases[] = {
        {IxoraHostRegSetBits, IXORA_INT_DT0, static_cast<uint8_t>(before | IXORA_INT_DT0)},
        {IxoraHostRegClearBits, IXORA_INT_DT0 | IXORA_INT_LI1, static_cast<uint8_t>(before & ~IXORA_INT_LI1)},
        {IxoraHostRegSetBits, IXORA_INT_LI1, before},
        {IxoraHostRegWrite, static_cast<uint8_t>(before | IXORA_INT_DT1),
         static_cast<uint8_t>(before | IXORA_INT_DT1)},
    };
    for (const auto& c : cases) {
        ASSERT_OK(c.call(0, 3, c.bits));
        EXPECT_EQ(enables, c.after) << &c - cases;
        // The register value alone would not show that interrupts still work. A frame that arrives
        // and is reported does.
        ASSERT_OK(Send("after"));
        EXPECT_THAT(ReadFor(20).frames, ElementsAre("after")) << &c - cases;
    }
}

TEST_F(Core, AnyBlockAtAnyAddressGoesThroughAnyWindow)
{
    StartBoard();
    const auto& ram = Hardware().state.ram.bytes;
    uint32_t seed = 0;
    for (const uint32_t size : {0x400, 0x800, 0x2000, 0x10000}) {
        ASSERT_OK(IxoraMemWindowSet(0, 0xD0100, size));
        // Addresses such as 0x3FF and 0x203FE lie just below a 1 KB step, so that even short
        // blocks cross a page. With the smallest window, the longest block needs the window moved
        // many times.
        for (const uint32_t address : {0x0, 0x3FF, 0x203FE, 0x41234, 0x7FFFD}) {
            for (const uint16_t length : {1, 2, 4, 511, 1024, 3500, 4095, 8192, 65535}) {
                // A new seed for each block keeps data left by an earlier round from passing as
                // this one's.
                const std::string bytes = RandomBytes(length, ++seed);
                std::string back(length, 0);
                IxoraMemWrite(0, address, bytes.data(), length);
                ASSERT_EQ(std::memcmp(&ram[address], bytes.data(), length), 0)
                    << size << " " << address << " " << length;
                // Moves the window far from the block, so that the read has to page for itself and
                // cannot profit from where the write ended.
                IxoraMemReadWord(0, 0x150000);
                IxoraMemRead(0, address, back.data(), length);
                ASSERT_EQ(back, bytes);
                ASSERT_EQ(IxoraMemCompare(0, address, bytes.data(), length), 0);
            }
        }
        const std::string zeros(5001, 0);
        // A marker directly behind the area to be filled. Comparing 5000 bytes shows that the fill
        // reached its end, and comparing 5001 shows that it stopped there. The result is positive
        // because the board's byte, 1, is greater than the buffer's 0.
        IxoraMemWriteByte(0, 0x303FF + 5000, 1);
        IxoraMemFill(0, 0x303FF, 0, 5000);
        EXPECT_EQ(IxoraMemCompare(0, 0x303FF, zeros.data(), 5000), 0);
        EXPECT_GT(IxoraMemCompare(0, 0x303FF, zeros.data(), 5001), 0);
    }
}

// An access that would end at the window's last byte moves the window first; a byte counts as two.
TEST_F(Core, TheMemoryWindowMovesBeforeAnAccessReachesItsEnd)
{
    StartBoard();
    using Write = void (*)(uint32_t address);
    const Write dword = [](uint32_t address) { IxoraMemWriteDword(0, address, 0xA5A5A5A5); };
    const Write word = [](uint32_t address) { IxoraMemWriteWord(0, address, 0xA5A5); };
    const Write byte = [](uint32_t address) { IxoraMemWriteByte(0, address, 0xA5); };
    // The window covers 0 to 0x1FFF. A dword at 0x1FFC ends at 0x2000 and moves it, while one at
    // 0x1FF8 ends at 0x1FFC and does not. A byte at 0x1FFE is reckoned as two, also reaches 0x2000
    // and moves it; at 0x1FFD it stays.
    const struct {
        Write write;
        uint32_t address;
        bool moves;
    } cases[] = {{dword, 0x1FFC, true}, {dword, 0x1FF8, false}, {word, 0x1FFE, true},
                 {word, 0x1FF0, false}, {byte, 0x1FFE, true},   {byte, 0x1FFD, false}};
    for (const auto& c : cases) {
        // The fill comes before the window is set because it may page by itself. Each row needs
        // the window to begin at 0, or a move could not be told from a leftover.
        IxoraMemFill(0, 0x1FF0, 0, 16);
        ASSERT_OK(IxoraMemWindowSet(0, 0xD0000, 0x2000));
        c.write(c.address);
        EXPECT_EQ(Hardware().state.host.MemoryWindowStart() != 0, c.moves) << c.address;
        EXPECT_EQ(Hardware().state.ram.bytes[c.address], 0xA5) << c.address;
    }
}

TEST_F(Core, EveryRegisterIsReachedThroughEveryIoWindow)
{
    StartBoard();
    for (const int16_t size : {4, 8, 16, 256}) {
        ASSERT_OK(IxoraIoWindowSet(0, 0x100, size));
        // Sixteen registers in a row cover each offset within the windows of 4, 8 and 16 ports.
        for (uint16_t reg = 0x104; reg < 0x114; ++reg) {
            // Takes the window to a distant register first, so the write has to bring it back.
            IxoraRegRead(0, 0x201);
            // The value depends on the size too, so a leftover from the previous size fails:
            // register 0x104 gets 0x05 with 4 ports and 0x06 with 8.
            IxoraRegWrite(0, reg, reg + size / 4);
            EXPECT_EQ(Hardware().ReadRegister(reg), (reg + size / 4) & 0xFF) << size << " " << reg;
        }
    }
}

namespace {

// Global because an interrupt handler takes no arguments. A test must set it to 0 before it
// counts.
int interruptsTaken = 0;

// Whoever had the line before the driver.
void CountInterrupt()
{
    ++interruptsTaken;
    // End of interrupt goes to the second 8259 and then to the first. Without it the controllers
    // would hold back further interrupts on the line.
    platform::PortOut(0xA0, 0x20);
    platform::PortOut(0x20, 0x20);
}

// A line of the second 8259 also needs the cascade open at the first.
bool OpenAtThePic(int16_t irq)
{
    const bool master = (platform::PortIn(0x21) >> (irq < 8 ? irq : 2) & 1) == 0;
    return master && (irq < 8 || (platform::PortIn(0xA1) >> (irq - 8) & 1) == 0);
}

void SetAtThePic(int16_t irq, bool open)
{
    const auto set = [open](uint16_t port, int line) {
        platform::PortOut(port, (platform::PortIn(port) & ~(1 << line)) | (open ? 0 : 1 << line));
    };
    set(0x21, irq < 8 ? irq : 2);
    if (irq >= 8) {
        set(0xA1, irq - 8);
    }
}

// Transmit Pool Ready.
void RaiseEvent(int16_t board, int16_t li = 0) { IxoraRegWrite(board, 0x102 + 0x80 * li, 1); }

} // namespace

TEST_F(Core, TheInterruptRoutineRunsOnEveryLineAndIsTakenOffAgain)
{
    Fit("boards = 2");
    const LiConfig options = LineOptions();
    for (const auto& [irq, vector] : {std::pair<int16_t, uint8_t>{3, 0x0B},
                                      {4, 0x0C},
                                      {5, 0x0D},
                                      {7, 0x0F},
                                      {10, 0x72},
                                      {11, 0x73},
                                      {12, 0x74},
                                      {15, 0x77}}) {
        // A known handler goes in before the start, so that the test can tell whether the stop put
        // back exactly what was there.
        platform::SetVector(vector, CountInterrupt);
        ASSERT_OK(IxoraDrvConfigure(0x280, 2, irq, 2048));
        ASSERT_OK(IxoraDrvStart(0));
        for (int16_t board = 0; board < 2; ++board) {
            ASSERT_OK(IxoraFpgaLoad(board));
            ASSERT_OK(IxoraMemWindowSet(board, 0xD0000 + 0x4000 * board, 0x2000));
            ASSERT_OK(IxoraIoWindowSet(board, 0x290 + 0x10 * board, 16));
            ASSERT_OK(IxoraLpuBoot(board, 1));
            ASSERT_OK(IxoraLiConfigure(board, 0, IXORA_E1, &options));
            ASSERT_OK(IxoraLiConfigure(board, 1, IXORA_E1, &options));
        }
        // Takes out whatever the start-up queued, since the counts below assume an empty queue.
        ReadFor(20);
        // The events come from boards 1, 0 and 1. Nothing is read in between, so the count rises
        // by one each time only if the routine serves both boards on the shared line.
        for (uint16_t expected : {1, 2, 3}) {
            RaiseEvent(expected % 2);
            uint16_t count = 0;
            IxoraInfoQueueCount(&count);
            EXPECT_EQ(count, expected) << irq;
        }
        IxoraDrvStop();
        // A second stop must change nothing: the vector already belongs to its former owner again.
        IxoraDrvStop();
        EXPECT_EQ(platform::GetVector(vector), CountInterrupt) << irq;
        EXPECT_TRUE(OpenAtThePic(irq)) << irq;
        DriverSettings settings;
        IxoraDrvGetSettings(&settings);
        EXPECT_EQ(settings.irq, IXORA_POLLED) << irq;

        // The line stays open at the PC, yet a board interrupts only once its output and a source are both
        // turned on again. Each is tried with the other as the stop left it.
        for (int16_t board = 0; board < 2; ++board) {
            interruptsTaken = 0;
            // This event stays pending at line interface 0 while its source is off. It is what
            // interrupts at the end, once that source is turned on.
            RaiseEvent(board, 0);
            // First half: a source is on while the board's output is still off, so the event on
            // line interface 1 must not get through.
            IxoraIntEnableBits(board, IXORA_INT_LI1);
            RaiseEvent(board, 1);
            IxoraIntDisableBits(board, IXORA_INT_LI1);
            // Second half: clearing this bit turns the board's output on, now with no source
            // enabled. The count must still be 0 until LI0 is enabled.
            IxoraHostRegClearBits(board, 5, 0x20);
            EXPECT_EQ(interruptsTaken, 0) << irq << " " << board;
            IxoraIntEnableBits(board, IXORA_INT_LI0);
            EXPECT_EQ(interruptsTaken, 1) << irq << " " << board;
            IxoraIntDisableBits(board, IXORA_INT_LI0);
        }
    }
}

TEST_F(Core, StopRestoresOnlyAVectorThatWasTaken)
{
    const platform::InterruptHandler before = platform::GetVector(0x0D);
    ASSERT_OK(IxoraDrvConfigure(0x280, 1, 5, 2048));
    // Selects and unmasks the line without a start, so the driver never took the vector and the
    // stop has none to put back.
    ASSERT_OK(IxoraBoardIrqSelect());
    ASSERT_OK(IxoraBoardIntUnmask());
    IxoraDrvStop();
    EXPECT_EQ(platform::GetVector(0x0D), before);

    StartBoard(5);
    StartBoard(10);
    EXPECT_EQ(platform::GetVector(0x0D), before);

    // Whatever the line was before the start, the stop leaves it open.
    for (const int16_t irq : {5, 10}) {
        for (const bool open : {false, true}) {
            // The stop comes before the mask is set, because it opens the line itself and would
            // undo a closed one.
            IxoraDrvStop();
            SetAtThePic(irq, open);
            StartBoard(irq);
            IxoraDrvStop();
            EXPECT_TRUE(OpenAtThePic(irq)) << irq << " " << open;
        }
    }
}

TEST_F(Core, AnInterruptLeavesTheAccessThatItInterruptedIntact)
{
    StartBoard();
    StartPipes(IXORA_PIPE_HDLC);
    const FrameFragment frame{"x", 1, 1, 1};
    // The controller keeps repeating this one-byte frame, which supplies interrupts throughout the
    // loop.
    ASSERT_OK(IxoraPipeConfigurePattern(0, 0, &frame, 1));

    // Every access here has to page first, and both the controller and the framers keep interrupting.
    for (uint32_t i = 0; i < 20000; ++i) {
        // Memory address, register and window base all change from one round to the next. If the
        // interrupt routine moved a window and did not put it back, the interrupted write would
        // land elsewhere.
        const uint32_t address = 0x100000 + i % 8 * 0x10000;
        const uint16_t reg = i % 2 == 0 ? 0x10B : 0x201;
        ASSERT_OK(IxoraMemWindowSet(0, i % 2 == 0 ? 0xC8000 : 0xD0000, 0x2000));
        IxoraMemWriteDword(0, address, i);
        IxoraRegWrite(0, reg, i);
        // Read from the simulated board and not through the driver, which would page again and
        // could hide a misplaced write.
        ASSERT_EQ(Hardware().state.ram.Read<uint32_t>(address), i);
        ASSERT_EQ(Hardware().ReadRegister(reg), i & 0xFF);
    }
    // Shows that frames really were coming in. Without interrupts the loop above would prove
    // nothing.
    EXPECT_GT(ReadFor(1).frames.size(), 50U);
}

TEST_F(Core, AFullQueueDropsCountsAndReportsFirst)
{
    Fit("start_time_s = 45296");
    StartBoard(5, 32);
    StartLines();
    const auto raise = [](int events) {
        for (int i = 0; i < events; ++i) {
            RaiseEvent(0);
        }
    };
    // The small buffer holds two of these records, so the third is dropped.
    raise(3);
    const Received overflow = *Read();
    // The report of the loss is read ahead of the records that were kept. Its board number is 255,
    // which is no real board.
    EXPECT_EQ(
        std::tuple(overflow.header.board, overflow.header.fmSrc, overflow.header.fmStatus, overflow.data),
        std::tuple(255, 128, 0x80, "\x80"));

    // 12:34:56 is tick 824,679, and a tick counts as 55 ms.
    const Received oldest = *Read();
    // 824,679 ticks of 55 ms make 45,357 seconds, or 12:35:57. The record therefore says minute
    // 35, although the clock was started at 12:34:56.
    EXPECT_EQ(std::tuple(oldest.header.fmSrc, oldest.data, oldest.header.hours, oldest.header.minutes),
              std::tuple(65, "\x19", 12, 35));
    // Sequence numbers follow the order of reading: the report has the lower one, although the
    // oldest record was queued before the loss.
    EXPECT_EQ(oldest.header.sequence, overflow.header.sequence + 1);
    // With no room for data the record is still delivered and taken off the queue, but marked as
    // cut.
    EXPECT_EQ(Read(0)->header.fmStatus, IXORA_STATUS_CUT);

    uint16_t count = 0;
    // Two events fill the queue and 65,536 are lost, more than 16 bits can count. The counter must
    // stop at 65,535 and not wrap round.
    raise(2 + 65536);
    IxoraInfoQueueOverflows(&count);
    EXPECT_EQ(count, 65535);

    // Taking the high-water mark leaves it at what the queue holds.
    Read();
    // The first call gives the peak of 2. Later ones give 1, the record still waiting after the
    // read.
    for (const uint16_t mark : {2, 1, 1}) {
        IxoraInfoQueueHighWater(&count);
        EXPECT_EQ(count, mark);
    }
}

TEST_F(Core, ARecordCarriesTheTimeOfDayAtWhichItWasQueued)
{
    Fit("start_time_s = 45296");
    StartBoard();
    StartLines();
    const auto ticks = [] {
        uint32_t count = 0;
        platform::ReadHostMemory(platform::kBiosTickCount,
                                 {reinterpret_cast<uint8_t*>(&count), sizeof count});
        return count;
    };
    for (const uint16_t wait : {0, 1234, 4321, 9876, 60000}) {
        IxoraDelay(wait);
        const uint32_t queuedAt = ticks();
        RaiseEvent(0);
        // Had a tick passed while the event was raised, the record could carry either time and the
        // comparison below would mean nothing.
        ASSERT_EQ(ticks(), queuedAt);
        const InfoHeader header = Read()->header;

        // Put back together, the fields are the tick count at 55 ms a tick, to the hundredth.
        EXPECT_LT(std::max({header.minutes, header.seconds}), 60);
        EXPECT_LT(header.hundredths, 100);
        // A tick is 5.5 hundredths, and the division drops the half: tick 824,679 gives 4,535,734,
        // which is 12:35:57.34.
        EXPECT_EQ(((header.hours * 60 + header.minutes) * 60 + header.seconds) * 100 + header.hundredths,
                  queuedAt * 55 / 10)
            << wait;
    }
}

// The processor's watchdog is served before the controller's queue when both wait in one pass.
TEST_F(Core, TheWatchdogIsServedBeforeTheController)
{
    // Polled, so nothing is served until the first Read and both causes can wait together.
    StartBoard(IXORA_POLLED);
    StartPipes(IXORA_PIPE_HDLC);
    ReadFor(20);
    ASSERT_OK(IxoraLpuBoot(0, 1));
    IxoraDevicesReset(0, 0x01, 0);
    ASSERT_OK(Send("late"));
    // Gives the watchdog time to expire and the frame time to arrive before anything is read.
    IxoraDelay(20);
    std::vector<std::pair<int, std::string>> records;
    while (const std::optional<Received> record = Read()) {
        records.emplace_back(record->header.fmSrc, record->data);
    }
    // 0xB1 is 177, the code whose text reports the watchdog timeout. Both records from source 71
    // must come ahead of the frame.
    EXPECT_THAT(records, ElementsAre(std::pair(71, "\xB1"), std::pair(71, "\xB2"), std::pair(1, "late")));
}
