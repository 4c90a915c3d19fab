/*
 * Runs klexist and klboot against a simulated board and checks exit status, screen text, log files
 * and what is left in the board's registers, flash and memory. A test describes the hardware with
 * pc.Set, starts a program with pc.Run, and uses WithBoard to look at or change the board between
 * runs. What one run leaves on the board is there for the next, so the order of runs within a test
 * matters: a loaded board reports itself as configured until the power is cycled. The suite names
 * are aliases of two fixtures, so tests are grouped by subject and not by setup.
 */
#include "program_test.h"

#include <sys/stat.h>

using Klexist = NewPc;
using Klboot = NewPc;
using Diagnostics = PcInService;
using RomDos = PcInService;

TEST_F(Klexist, SaysWhereTheBoardIs)
{
    EXPECT_THAT(pc.Run("klexist"),
                Ends(0, "Sep  8 1998\n\nIxora-2 board found at default I/O-address 0x280\n"));
    // With the board away from the default address, the first probe reports error 17, yet the
    // status stays 0 because the scan then finds a board.
    pc.Set("iobase = 0x300");
    const Outcome scan = pc.Run("klexist");
    EXPECT_THAT(scan, Ends(0, "(Error #17: No Ixora-2 board"));
    EXPECT_THAT(Matches(scan.out, "possible Ixora-2 board at IO-address (.*)\\."), ElementsAre("0x300"));
    // The bases are given out of order but expected in ascending order, since the output follows
    // the scan and not the settings.
    pc.Set("boards = 3\niobase = 0x3FC 0x200 0x300");
    EXPECT_THAT(Matches(pc.Run("klexist").out, "possible Ixora-2 board at IO-address (.*)\\."),
                ElementsAre("0x200", "0x300", "0x3FC"))
        << "every board, up to the last address of the scan";
    pc.Set("boards = 0");
    EXPECT_THAT(pc.Run("klexist"), Ends(1, "Did not find a Ixora-2 board in the entire IO-address range.\n"));
}

TEST_F(Klboot, LoadsTheFpgasOncePerPowerUpAndAppendsToItsLog)
{
    const std::string loading =
        "Configuring FPGAs... (10 seconds)...  OK.\nBooting On-board Processor\n\nBoot complete\n";
    EXPECT_THAT(pc.Run("klboot log=boot.log"), Ends(0, loading));
    // Other options do not force a reload: the FPGAs are still loaded from the run before, so only
    // the check is printed.
    EXPECT_THAT(pc.Run("klboot log=boot.log irq=10"), Ends(0, "Already configured. Checking...  OK.\n"));
    pc.CyclePower();
    EXPECT_THAT(pc.Run("klboot"), Ends(0, loading));
    // Three runs have booted, but the last had no log option, so two entries prove both that the
    // log is appended to and that nothing is logged unasked. The other two alternatives must not
    // match: the banner and the driver revision stay out of the log. The carriage return shows
    // that its lines end in the DOS way.
    EXPECT_THAT(Matches(pc.Read("BOOT.LOG"), "(KLBOOT|Driver revision|Boot complete\r)"),
                ElementsAre("Boot complete\r", "Boot complete\r"));
    // Boards are numbered from 0, so BN=3 is the last of four.
    pc.Set("boards = 4");
    EXPECT_THAT(pc.Run("klboot BN=3"), Ends(0, loading));
}

TEST_F(Klboot, EachFailureHasItsExitCode)
{
    // Pins the limit on a log name from both sides: 130 characters are refused, and substr(1)
    // leaves 129, which are accepted.
    const std::string longName(130, 'N');
    // An exit status has only 8 bits, so error 1001 arrives as 1001 - 3 * 256 = 233. Without
    // EXIT=NO the error's number becomes the status; with it the run goes on and ends with 1, as
    // the two MS=0x100 cases show (64, then 1). Failures that leave nothing to go on with, such as
    // no board found, keep their own code even with EXIT=NO.
    const struct {
        std::string settings, arguments;
        int status;
        std::string text;
    } cases[] = {
        {"", "LOG=no/such/dir", 2, "Couldn't open logfile NO/SUCH/DIR\n"},
        {"boards = 0", "EXIT=NO", 3, "Did not find"},
        {"", "BN=9 EXIT=NO", 3, "Did not find"},
        {"", "A=DIAG IRQ=0 EXIT=NO", 4, "ERROR: Not enough parameters"},
        {"", "/?", 5, "\n  IRQ=5 \n"},
        {"", "BN=", 5, "Usage: \n"},
        {"", "LOG=" + longName, 5, "too long"},
        {"", "LOG=" + longName.substr(1), 0, "Boot complete"},
        {"", "DI=" + longName, 5, "too long"},
        {"", "foo=1", 6, "ERROR: Unknown parameter FOO\n"},
        {"", "A=BOOT", 7, "ERROR: Valid actions"},
        {"", "BN=1", 17, "\nERROR #17: No Ixora-2 board"},
        {"", "MS=0x100", 64, "window size is invalid"},
        {"", "MS=0x100 EXIT=NO A=DIAG", 1, "ERRORS HAVE OCCURED!"},
        {"broken = watchdog", "", 1001 % 256, "ERROR #1001: LPU Boot failed."},
        {"broken = application_watchdog", "", 1001 % 256, "ERROR #1001: LPU Boot failed."},
    };
    for (const auto& c : cases) {
        pc.Set(c.settings);
        EXPECT_THAT(pc.Run("klboot " + c.arguments), Ends(c.status, c.text))
            << c.settings << " " << c.arguments;
    }
}

TEST_F(Klboot, BootsTheBoardThatItsScanFound)
{
    pc.Set("iobase = 0x300");
    // EXIT=NO is what lets klboot go on to the scan after error 17 at the default address. That
    // error still counts, so the status is 1 although the boot completes.
    const Outcome outcome = pc.Run("klboot EXIT=NO IRQ=5");
    EXPECT_THAT(
        outcome,
        Ends(
            1,
            "Now using IO-address 0x300\n\nConfiguring FPGAs... (10 seconds)...  OK.\nBooting On-board Processor\n\nBoot complete"));
    // Naming the address avoids the failed probe, hence status 0. That the board is already
    // configured proves that the run above loaded this very board.
    EXPECT_THAT(pc.Run("klboot IBA=0x300"), Ends(0, "Already configured"));
}

// The scan reaches both ends of its range, and no further.
TEST_F(Klboot, ScansFromTheFirstAddressToTheLast)
{
    const std::string nothing = "Did not find a Ixora-2 board in the entire IO-address range.\n";
    // Each end of the range is paired with its neighbour 4 bytes outside it: 0x200 with 0x1FC, and
    // 0x3FC with 0x400. A board that is found still gives status 1, for the failed probe at the
    // default address; 3 means that the scan found none.
    for (const auto& [base, status] : {std::pair{"0x200", 1}, {"0x3FC", 1}, {"0x1FC", 3}, {"0x400", 3}}) {
        pc.Set(std::string("iobase = ") + base);
        const std::string found = std::string("Now using IO-address ") + base + "\n";
        EXPECT_THAT(pc.Run("klboot EXIT=NO"), Ends(status, status == 1 ? found : nothing)) << base;
    }
}

TEST_F(Diagnostics, PassAgainAndAgainAndShowTheirValues)
{
    // The power is not cycled between the rounds, so each run also checks that the one before left
    // the board fit to be tested again, here with another interrupt line and with smaller windows.
    for (const char* arguments : {"", "IRQ=10", "IRQ=10 MS=0x400 IS=4"}) {
        const Outcome outcome = pc.Run(std::string("klboot A=DIAG ") + arguments);
        EXPECT_THAT(outcome, Ends(0, "Diagnostics successfully completed\n"));
        // The number of passes must not depend on the arguments; a test that is silently skipped
        // would lower it.
        EXPECT_EQ(Matches(outcome.out, "(Passed)").size(), 25U);
    }
    // Option names and values are in lower case here and in upper case above; both must be
    // understood.
    EXPECT_THAT(pc.Run("klboot a=diag verbose=yes mem=1").out,
                AllOf(HasSubstr("even addresses ...  0x58 Passed.\n"),
                      HasSubstr("0xFFFF to the on-board memory ...  Skipped.\n"),
                      HasSubstr("Mem:  0x7d 0x2b 0x1 0x23 0x67; IO:  0x7d 0x2b 0x1 0x23 Passed.\n")));
    WithBoard([](sim::Board& board) {
        using Host = sim::HostRegisters;
        // Diagnostics must hand the board back with its processor running, and with the interrupt
        // bit cleared again.
        EXPECT_TRUE(board.state.host.Has(Host::kControl, Host::kProcessorRun));
        EXPECT_FALSE(board.state.host.Has(Host::kControl, Host::kInterruptProcessor))
            << "the pulse has ended";
        // The stored clock source is line 0, so only its framer takes its clock from the line.
        constexpr int kLineMode0 = 0x34;
        constexpr uint8_t kNotClockReference = 0x01;
        EXPECT_EQ(board.state.devices.framers[0].Read(kLineMode0) & kNotClockReference, 0);
        EXPECT_EQ(board.state.devices.framers[1].Read(kLineMode0) & kNotClockReference, kNotClockReference);
        // The HDLC controller's control block, where KLCONFIG put it, holds a word for each time slot:
        // the receive half low, the transmit half high, each the slot's bit mask and its pipe above it.
        constexpr uint32_t kTimeSlotTable = 0x80000 + 12;
        for (uint32_t slot = 0; slot < 6; ++slot) {
            // Slot 2, for example, gives 2 << 8 | 0xFF = 0x2FF, so its word is 0x02FF02FF. Slots 4
            // and 5 have no pipe and must be zero.
            const uint32_t half = slot < 4 ? slot << 8 | 0xFF : 0;
            // The mask leaves out the top three bits of each half, so their values are not
            // checked.
            EXPECT_EQ(board.state.ram.Read<uint32_t>(kTimeSlotTable + 4 * slot) & 0x1FFF1FFF,
                      half << 16 | half)
                << "each pipe takes its own slot whole, slot " << slot;
        }
    });
}

TEST_F(Diagnostics, PassAfterEveryExampleProgram)
{
    for (const auto& [program, keys] : {std::pair{"lowdemo /T", "t"},
                                        {"highdemo", "t"},
                                        {"ceptdemo", "e"},
                                        {"ds1demo", "a"},
                                        {"dialdemo", "pd"},
                                        {"sigdemo", "f1f"},
                                        {"ratedemo", "p6\n"},
                                        {"loopsend", ""},
                                        {"voxplay", "ds"},
                                        {"clrdemo", "board.cfg\n"}}) {
        // Stops at a program that fails, because diagnostics run after it would not show what a
        // normal run leaves behind.
        ASSERT_EQ(pc.Run(program, keys).status, 0) << program;
        EXPECT_THAT(pc.Run("klboot A=DIAG"), Ends(0, "successfully")) << program;
    }
}

TEST_F(Diagnostics, AnnounceTheDefaultsThatApply)
{
    const std::string board = "Configuring Board #0\n";
    const std::string ioBase = "Using default I/O base address     : 0x280\n";
    const std::string memOffset = "Using default Memory Window Offset : 0xD0000\n";
    const std::string memSize = "Using default Memory Window Size   : 0x2000\n";
    const std::string ioOffset = "Using default I/O Window Offset    : 0x290\n";
    const std::string ioSize = "Using default I/O Window Size      : 0x10\n";
    // Giving an option suppresses its line even when the value equals the default, as with IS=16
    // for 0x10. The second and third cases split the six options between them, so each line is
    // seen both present and absent. A plain boot says nothing of the I/O window.
    for (const auto& [arguments, announced] :
         {std::pair{"", board + ioBase + memOffset + memSize + "\n"},
          {"A=DIAG MEM=NO BN=0 MO=0xD0000 IS=16", ioBase + memSize + ioOffset + "\n"},
          {"A=DIAG MEM=NO IBA=0x280 MS=0x2000 IO=0x290", board + memOffset + ioSize + "\n"}}) {
        const Outcome outcome = pc.Run(std::string("klboot ") + arguments);
        EXPECT_EQ(outcome.status, 0) << arguments;
        // Compares everything up to the driver revision exactly, so an announcement too many fails
        // as surely as a missing one.
        EXPECT_EQ(outcome.out.substr(0, outcome.out.find("Driver revision")),
                  "KLBOOT, (QMX-7720-3), Sep 13 1998\n" + announced)
            << arguments;
    }
}

// With EXIT=NO each error is counted, those of the boot as well, and the summary and the exit status say how
// many: diagnostics that end in success after an error would pass a broken board.
TEST_F(Diagnostics, CountEveryErrorSinceTheBootBegan)
{
    // The numbers in errors are in the order of their appearance, and the count in the summary
    // must agree with them: one 34 and four 24 make 5. The status stays 1 however many there are.
    // Without A=DIAG there is no summary, so that case ends with the boot's own last line.
    const struct {
        std::string settings, arguments;
        int status;
        std::vector<std::string> errors;
        std::string end;
    } cases[] = {
        // The driver finds no board at the base, and then neither does the first probe.
        {"iobase = 0x300",
         "A=DIAG EXIT=NO",
         1,
         {"17", "17"},
         "\n2 ERRORS HAVE OCCURED! See above error messages.\n"},
        {"broken = clock_switch_id", "A=DIAG EXIT=NO", 1, {"1007"}, "\n1 ERRORS HAVE OCCURED!"},
        {"broken = watchdog", "A=DIAG EXIT=NO", 1, {"1001"}, "\n1 ERRORS HAVE OCCURED!"},
        {"broken = watchdog", "EXIT=NO", 1, {"1001"}, "\nBoot complete\n"},
        // The controller's start, then each of the four pipes that it cannot configure.
        {"broken = hdlc_refuses",
         "A=DIAG EXIT=NO",
         1,
         {"34", "24", "24", "24", "24"},
         "\n5 ERRORS HAVE OCCURED!"},
    };
    for (const auto& c : cases) {
        pc.Set(c.settings);
        const Outcome outcome = pc.Run("klboot " + c.arguments);
        EXPECT_THAT(outcome, Ends(c.status, c.end)) << c.settings << " " << c.arguments;
        // The pattern needs a number sign and digits after ERROR, so the summary line is not taken
        // for an error.
        EXPECT_EQ(Matches(outcome.out, "ERROR #(\\d+)"), c.errors) << c.settings << " " << c.arguments;
    }
}

// All that reaches the screen after the command line is read reaches the log too, errors and all, but for the
// driver's revision. A command line that is refused opens no log.
TEST_F(Diagnostics, LogAllButTheBannerAndTheRevision)
{
    pc.Write("small", "x");
    for (const auto& [settings, command] :
         {std::pair{"iobase = 0x300\nbroken = clock_switch_id", "klboot A=DIAG EXIT=NO LOG=run.log"},
          {"", "klboot DI=small EXIT=NO LOG=run.log"}}) {
        pc.Set(settings);
        // The log is appended to, so what the previous round wrote has to go before the two texts
        // can be compared.
        std::filesystem::remove(pc.Path() / "RUN.LOG");
        const std::string screen = pc.Run(command).out;
        std::string log = pc.Read("RUN.LOG");
        // Only the log has carriage returns; the screen text is compared without them.
        std::erase(log, '\r');
        // Cuts the banner by starting after the first newline, then removes the revision together
        // with the blank line that follows it.
        EXPECT_EQ(log, std::regex_replace(screen.substr(screen.find('\n') + 1),
                                          std::regex("Driver revision: .*\n\n"), ""))
            << command;
    }
    // LOG= stands before the bad argument, so a log opened while the arguments were still being
    // read would be caught here.
    for (const char* refused : {"FOO=1", "A=BOOT", "BN="}) {
        EXPECT_NE(pc.Run(std::string("klboot LOG=refused.log ") + refused).status, 0);
        EXPECT_FALSE(std::filesystem::exists(pc.Path() / "REFUSED.LOG")) << refused;
    }
}

TEST_F(Diagnostics, ARecordThatCannotBeReadStillHasItsSerialNumberCompared)
{
    WithBoard([](sim::Board& board) {
        constexpr uint32_t kRecord = 0x7A000;
        // With the record erased, reading it fails with error 31.
        board.kept.flash.Erase(kRecord, kRecord + 0x100);
    });
    // EXIT=NO is needed to get past error 31 to the serial number and the clock source.
    const Outcome outcome = pc.Run("klboot A=DIAG MEM=NO EXIT=NO");
    EXPECT_THAT(outcome, Ends(1, "Reading Configuration Data from Flash ... \nERROR #31: "));
    EXPECT_THAT(outcome.out, HasSubstr("\nERROR #1008: Serial number mismatch. Run KLCONFIG\n"));
    // The erased record's clock source is none, so setting it fails too; each of the three is counted.
    EXPECT_THAT(Matches(outcome.out, "ERROR #(\\d+)"), ElementsAre("31", "1008", "27"));
    EXPECT_THAT(outcome.out, HasSubstr("\n3 ERRORS HAVE OCCURED!"));
    EXPECT_THAT(Matches(outcome.out, "    (.* Li #\\d) ...  Skipped.\n"),
                ElementsAre("Configure Li #0", "Configure Li #1", "Testing Li #0", "Testing Li #1"));
}

TEST_F(Diagnostics, FindWhatIsBroken)
{
    // Each broken part must give exactly one failed line and a count of 1, so a fault may not
    // spill over into the other tests. A failed test does not end the run, even without EXIT=NO:
    // the summary is still printed and the status is 1.
    for (const auto& [part, line] :
         {std::pair{"framer_bit", "Testing writing ...  Failed. (1024 errors in 2048 attempts)"},
          {"ram_cell", "Writing and Reading 0x0000 to the on-board memory ...  Failed."},
          {"deaf_dtmf", "Sending from DT #1, Detecting by DT #0 ...  Failed."},
          {"processor", "Testing the on-board Processor ...  Failed."}}) {
        pc.Set(std::string("broken = ") + part);
        const Outcome outcome = pc.Run("klboot A=DIAG");
        EXPECT_THAT(outcome, Ends(1, "\n1 ERRORS HAVE OCCURED!"));
        EXPECT_THAT(Matches(outcome.out, " +(.*Failed.*)"), ElementsAre(line));
    }
    pc.Set("broken = clock_switch_id");
    // This error, unlike the failed tests above, ends the run with its own number: 1007 - 3 * 256
    // = 239.
    EXPECT_THAT(pc.Run("klboot A=DIAG"), Ends(1007 % 256, "Wrong GDS ID 0x73 (Expected 0x72)\n"));
    pc.Set("broken = switch_bit");
    // Passing the number on as the status would give 0 here, which means success.
    EXPECT_THAT(pc.Run("klboot A=DIAG"), Ends(1, "ERROR #0: Undefined\n")) << "error 0 is still a failure";
    pc.Set("");
    WithBoard([](sim::Board& board) {
        // Changes the serial number in the clock switch alone, so that it no longer agrees with
        // the configuration record.
        board.kept.clockSwitch.SetCounter(sim::ClockSwitchCells::kSerialNumberRow, 7);
    });
    EXPECT_THAT(pc.Run("klboot A=DIAG"), Ends(1008 % 256, "Serial number mismatch. Run KLCONFIG\n"));
}

TEST_F(RomDos, IsLoadedAndEnteredThroughTheStub)
{
    // The size is odd and above 64 KiB, so a copy cut to whole words or to a 16-bit count would
    // show below. It also fits: 0xAE000 + 70001 ends at 0xBF171, below the 0xC0000 configured
    // next.
    const std::string disk = RandomBytes(70001, 1);
    pc.Write("romdisk.img", disk);
    // ROM-DOS is refused while this address is 0x80000, so it has to be moved before any disk
    // image can be loaded.
    ASSERT_EQ(Reconfigure("= 0x80000", "= 0xC0000").status, 0);
    for (const bool com : {true, false}) {
        WithBoard([&](sim::Board& board) {
            // The word in flash selects the variant: 1 loads the stub and BIOS with COM-port
            // support, 2 those without.
            board.kept.flash.Write32(sim::FlashCells::kComPortSupport, com ? 1 : 2);
        });
        // A disk image wins over the diagnostics, wherever it stands.
        const Outcome outcome = pc.Run(com ? "klboot A=DIAG DI=romdisk.img" : "klboot DI=romdisk.img A=DIAG");
        EXPECT_THAT(outcome, Ends(0, com ? "ROM-DOS ... Done\n" : "... with no COM-port support ... Done\n"));
        EXPECT_THAT(outcome.out,
                    AllOf(HasSubstr("default I/O Window Offset"), Not(HasSubstr("Diagnostics"))));
        WithBoard([&](sim::Board& board) {
            using Host = sim::HostRegisters;
            EXPECT_EQ(board.state.host.bytes[Host::kSignals], 0xFF);
            EXPECT_FALSE(board.state.host.Has(Host::kControl, Host::kInterruptOff));
            const std::string variant = com ? "com" : "nocom";
            const auto firmware = [](const std::string& name) {
                return ReadFile(IXORA_BUILD_DIR "/utilities/klboot/" + name + ".bin");
            };
            for (const auto& [address, image] : {std::pair{0x10000, firmware("start_stub_" + variant)},
                                                 {0xA0000, firmware("bios_" + variant + "_stand_in")},
                                                 {0xA2000, firmware("rom_dos_stand_in")},
                                                 {0xAE000, disk}}) {
                // Comparing zero bytes always succeeds, so an empty firmware file would otherwise
                // pass unnoticed.
                ASSERT_THAT(image, Not(IsEmpty()));
                EXPECT_EQ(std::memcmp(&board.state.ram.bytes[address], image.data(), image.size()), 0)
                    << address;
            }
            // The entry point is 0xA1FF0, 16 bytes below ROM-DOS at 0xA2000. HLT is one byte long,
            // so this address and the waiting phase together show that it was executed.
            EXPECT_EQ(board.state.processor.NextInstruction(), 0xA1FF1U) << "behind the entry point's HLT";
            EXPECT_EQ(board.state.processor.CurrentPhase(), sim::Processor::Phase::Waiting);
            // The BIOS data area keeps the first COM port's I/O address at 0x400; 0x3F8 is the
            // usual one, and 0 means no port.
            EXPECT_EQ(board.state.ram.Read<uint16_t>(0x400), com ? 0x3F8 : 0);
        });
    }
}

TEST_F(RomDos, IsRefusedWhereItCannotWork)
{
    pc.Write("small", "x");
    // One byte more than fits: the image starts at 0xAE000, and 0x152000 bytes (1384448) from
    // there reach 0x200000.
    pc.Write("large", std::string(0x152001, 'x'));
    EXPECT_THAT(pc.Run("klboot DI=small"), Ends(1005 % 256, "(0x00080000) conflicts with ROM-DOS\n"));
    EXPECT_THAT(pc.Run("klboot DI=small EXIT=NO"), Ends(1, "Done\n"));
    EXPECT_THAT(pc.Run("klboot A=DOS"), Ends(1005 % 256, "conflicts with ROM-DOS"))
        << "the info block is checked before the disk image";
    ASSERT_EQ(Reconfigure("= 0x80000", "= 0x100000").status, 0);
    EXPECT_THAT(pc.Run("klboot DI=small"), Ends(1105 % 256, "must be set less than"));

    ASSERT_EQ(Reconfigure("= 0x80000", "= 0xA2000").status, 0);
    // The EXIT=NO run above went through to the end, so what it left in memory must be gone before
    // the check at 0xA2000 below can mean anything.
    pc.CyclePower();
    EXPECT_THAT(pc.Run("klboot A=DOS"), Ends(1006 % 256, "Could not open RomDos Disk Image file \n"));
    // A FIFO exists but is no regular file. It must be refused like a missing one, since opening
    // it for reading would normally wait for a writer.
    ASSERT_EQ(mkfifo((pc.Path() / "fifo").c_str(), 0666), 0);
    EXPECT_THAT(pc.Run("klboot DI=fifo"), Ends(1006 % 256, "Could not open RomDos Disk Image file FIFO"));
    EXPECT_THAT(pc.Run("klboot DI=large"), Ends(1006 % 256, "at most 1384448 bytes"));
    WithBoard([](sim::Board& board) {
        // The refusals above must come before anything is placed, so the signature of ROM-DOS may
        // not be there yet.
        EXPECT_NE(board.state.ram.Read<uint16_t>(0xA2000), 0xAA55);
        // Both revisions are unacceptable here. Only the bootstrap's is made good further down,
        // and only 1003 then disappears, so 1003 belongs to the bootstrap and 1004 to the EPLD.
        board.kept.flash.Write32(sim::FlashCells::kEpldRevision, 0x0104FFFF);
        board.kept.flash.Write32(sim::FlashCells::kBootstrapRevision, 0xFFFFFFFF);
    });
    EXPECT_THAT(Matches(pc.Run("klboot DI=small EXIT=NO").out, "ERROR #(\\d+)"), ElementsAre("1003", "1004"));
    WithBoard([](sim::Board& board) {
        // Erased flash reads as all ones, the largest number there is, so a plain comparison with
        // a minimum would let it pass.
        board.kept.flash.Write32(sim::FlashCells::kEpldRevision, 0xFFFFFFFF);
        board.kept.flash.Write32(sim::FlashCells::kBootstrapRevision, 0x07000000);
    });
    EXPECT_THAT(Matches(pc.Run("klboot DI=small EXIT=NO").out, "ERROR #(\\d+)"), ElementsAre("1004"))
        << "the least bootstrap revision passes, erased flash does not";
    // The window size is an error of its own, and EXIT=NO carries the run past it to the ROM-DOS
    // check.
    EXPECT_THAT(pc.Run("klboot DI=small MS=0x100 EXIT=NO"), Ends(1, "(0x00000000) conflicts with ROM-DOS\n"))
        << "an info block that could not be read is zero";
}

TEST_F(RomDos, HandsOverAnEmptyDiskImageAndPlacesNothing)
{
    pc.Write("empty.img", "");
    ASSERT_EQ(Reconfigure("= 0x80000", "= 0xC0000").status, 0);
    constexpr size_t kDiskImage = 0xAE000;
    // Marks the memory where a disk image would go, so that even a single byte written there shows
    // in the count below.
    WithBoard([](sim::Board& board) { std::fill_n(&board.state.ram.bytes[kDiskImage], 256, 0x5A); });
    EXPECT_THAT(pc.Run("klboot DI=empty.img"), Ends(0, "ROM-DOS ... Done\n"));
    WithBoard([](sim::Board& board) {
        EXPECT_EQ(board.state.ram.Read<uint16_t>(0xA2000), 0xAA55) << "ROM-DOS is in place";
        EXPECT_EQ(
            std::count(&board.state.ram.bytes[kDiskImage], &board.state.ram.bytes[kDiskImage + 256], 0x5A),
            256);
    });
}

TEST_F(RomDos, RunsOnUnderTheExamplesOnceItFeedsItsWatchdog)
{
    pc.Write("romdisk.img", "disk");
    ASSERT_EQ(Reconfigure("= 0x80000", "= 0xC0000").status, 0);
    ASSERT_THAT(pc.Run("klboot DI=romdisk.img"), Ends(0, "Done\n"));
    // Set only after ROM-DOS is loaded, because a boot with this setting ends in error 1001. From
    // here on a program that boots the board again cannot go unnoticed.
    pc.Set("broken = watchdog");
    for (const char* program : {"lowdemo", "highdemo"}) {
        ASSERT_EQ(pc.Run(program).status, 0) << program;
        WithBoard([&](sim::Board& board) {
            // The processor must still be where ROM-DOS left it, behind the HLT at the entry
            // point.
            EXPECT_EQ(board.state.processor.NextInstruction(), 0xA1FF1U) << program << " booted it again";
        });
    }
}
