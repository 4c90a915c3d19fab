#include "program_test.h"

namespace {

using Numbers = PcInService;

// What a run prints, and what it must not.
struct Case {
    std::string command;
    int status;
    std::string text;
    std::string absent = {};
};

void ExpectEach(const PcDirectory& pc, std::span<const Case> cases)
{
    for (const Case& c : cases) {
        const Outcome outcome = pc.Run(c.command);
        EXPECT_THAT(outcome, Ends(c.status, c.text)) << c.command;
        if (!c.absent.empty()) {
            EXPECT_THAT(outcome.out, Not(HasSubstr(c.absent))) << c.command;
        }
    }
}

} // namespace

// A number on a command line is read as the run-time reads it, up to its first stray character, and a field
// of 16 bits keeps its low half.
TEST_F(Numbers, OnACommandLineTheyAreReadUpToTheirFirstStrayCharacter)
{
    const Case cases[] = {
        {"klboot IBA=0x10280", 0, "board #0 at IO-address 0x280... OK"},
        {"klboot MO=0xD0000junk", 0, "Boot complete", "Memory Window Offset"},
        {"klboot IRQ=5.5", 0, "Boot complete"},
        {"klboot BN=abc", 0, "board #0 at IO-address 0x280... OK", "Configuring Board"},
        // A memory window of one byte on board 0 would fail; board 1 has no block in the file.
        {"klconfig BN=65537 MS=1 CFG=board.cfg", 0, "Configuration data remains unchanged"},
        {"klconfig BN=65540 MS=1 CFG=board.cfg", 5, "ERROR: Invalid board number 65540 (should be 0-3)"},
        {"klconfig IBA=0x10280 IO=0x10290 IS=65552 CFG=board.cfg", 0, "Configuration data remains unchanged"},
        {"klconfig MO=08 CFG=board.cfg", 0, "Configuration data remains unchanged"},
        {"lowdemo /I65541", 0, "Using IRQ=5\n"},
        {"lowdemo /Axyz", 255, "Error #17: "},
        {"lowdemo /B65536", 0, "Normal program termination"},
        {"lowdemo /I-1 /B0x10800 /M0xD0000junk", 0, "Normal program termination"},
    };
    ExpectEach(pc, cases);

    // Board 1's memory window must not overlap board 0's.
    pc.Set("boards = 2");
    EXPECT_THAT(pc.Run("klboot BN=65537 MO=0xD8000"), Ends(0, "board #1 at IO-address 0x280... OK"));
    pc.Set("iobase = 0x300");
    const Case elsewhere[] = {
        {"lowdemo /A0x300", 0, "Using IoBaseAddr=0x300\n"},
        {"lowdemo /A01400", 0, "Using IoBaseAddr=0x300\n"},
        {"lowdemo /A0300", 255, "Error #17: "},
    };
    ExpectEach(pc, elsewhere);
}

// So is one typed at a prompt, but for VOXPLAY's, which are decimal.
TEST_F(Numbers, AtAPromptTheyAreReadUpToTheirFirstStrayCharacter)
{
    const Outcome ratedemo = pc.Run("ratedemo", "p7\np-1\np1x\npabc\n1t");
    EXPECT_EQ(Matches(ratedemo.out, "(Max no of pipes supported is 6, Abort abort...)").size(), 2U);
    EXPECT_THAT(ratedemo.out,
                AllOf(HasSubstr("Sending Pattern on pipe 0\n"), Not(HasSubstr("Pattern on pipe 1")),
                      HasSubstr("Pattern Test: Wrong length. Received 33 \n")));

    // IDs 1 and 2 hold the idle loops, and 3 to 8 are allocated here.
    const Outcome voxplay = pc.Run("voxplay", "aaaaaai1x\ni010\ni65539\ni -65533\nizz\n");
    EXPECT_THAT(Matches(voxplay.out, R"(Data ID in use   : (\d))"), ElementsAre("1", "0", "1", "1", "0"));
}
