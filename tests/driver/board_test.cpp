#include "driver_test.h"

using Board = DriverTest;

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
    EXPECT_EQ(IxoraFlashLoadFile(0, "missing", kSector1), IXORA_FLASH_FILE_UNREADABLE);

    IxoraFlashCountSectorWords(0, 1, &count);
    EXPECT_EQ(count, 5U);
    EXPECT_OK(IxoraFlashEraseSector(0, 1));
    IxoraFlashCountWords(0, &count);
    EXPECT_EQ(count, 10U) << "the info block alone";

    for (const int16_t sector : {-1, 7, 8, 10, 11}) {
        EXPECT_EQ(IxoraFlashEraseSector(0, sector), IXORA_BAD_FLASH_SECTOR) << sector;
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

TEST_F(Board, TheRecordIsCopiedWhateverItsVersionAndNamesTheClock)
{
    StartBoard();
    FlashConfigData record{
        .version = 8, .serialNumber = 7, .clockSource = IXORA_CLOCK_LI1, .li = {LineOptions(), {}}};
    FlashConfigData back{};
    ASSERT_OK(IxoraConfigWrite(0, &record));
    EXPECT_EQ(IxoraConfigRead(0, &back), IXORA_BAD_CONFIG_VERSION);
    EXPECT_EQ(std::memcmp(&back, &record, sizeof record), 0);
    record.version = IXORA_CONFIG_VERSION;
    ASSERT_OK(IxoraConfigWrite(0, &record));
    ASSERT_OK(IxoraConfigRead(0, nullptr));

    ASSERT_OK(IxoraClockSourceSet(0, IXORA_CLOCK_STORED));
    StartLines();
    EXPECT_EQ(Hardware().ReadRegister(0x134), 0x05);
    EXPECT_EQ(Hardware().ReadRegister(0x1B4), 0x04) << "Li1 is the reference";
    EXPECT_EQ(IxoraClockSourceSet(0, 7), IXORA_BAD_TIMING_MODE);
    EXPECT_EQ(IxoraClockSourceSet(0, IXORA_CLOCK_STORED), IXORA_BAD_TIMING_MODE);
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

    IxoraDevicesReset(0, 0x01, 0);
    EXPECT_THAT(ReadFor(20).codes, ElementsAre(177, 178));

    ASSERT_OK(IxoraFlashWriteWord(0, 0x3FFFFF0, 0x0CE9));
    EXPECT_EQ(IxoraLpuBoot(0, 1), IXORA_BAD_BOOT_VECTOR);
    IxoraLpuGetRunState(0, &running);
    EXPECT_EQ(running, 0);
}

TEST_F(Board, TheProcessorRunsLoadedCodeAndStopsAtWhatItDoesNotKnow)
{
    StartBoard();
    // mov ax, 0x1234; mov [0x500], ax; mov al, 0x20; out 0x20, al; iret
    const uint8_t code[] = {0xB8, 0x34, 0x12, 0xA3, 0x00, 0x05, 0xB0, 0x20, 0xE6, 0x20, 0xCF};
    ASSERT_OK(IxoraLpuLoadCode(0, 9, 0x12345, code, sizeof code));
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
