#include "program_test.h"

namespace {

using Numbers = PcInService;

} // namespace

// A number that is not wholly a number, or that its field cannot hold, is a bad item or switch: it would
// otherwise be cut or wrapped into another value that the program then uses.
TEST_F(Numbers, OnACommandLineTheyAreWholeAndFitTheirField)
{
    const std::string forty(40, '9');
    const struct {
        std::string command;
        int status;
        std::string text;
    } cases[] = {
        {"klboot BN=65537", 5, "Usage: \n"},
        {"klboot IBA=0x10280", 5, "Usage: \n"},
        {"klboot MO=0xD0000junk", 5, "Usage: \n"},
        {"klboot IRQ=5.5", 5, "Usage: \n"},
        {"klboot MS=" + forty, 5, "Usage: \n"},
        {"klboot IS=-1", 5, "Usage: \n"},
        {"klboot IBA=0x280", 0, "Boot complete"},
        {"klconfig IBA=0x10280 CFG=board.cfg", 5, "USAGE: \n"},
        {"klconfig IO=0x10290 CFG=board.cfg", 5, "USAGE: \n"},
        {"klconfig MO=08 CFG=board.cfg", 5, "USAGE: \n"},
        {"klconfig BN=65536 MO=0xD0000 CFG=board.cfg", 5, "ERROR: Invalid board number 65536"},
        {"klconfig BN=0x0 MO=0xD0000 CFG=board.cfg", 0, "Configuration data remains unchanged"},
        {"lowdemo /I" + forty, 1, "Error: Unknown command line switch /I" + forty},
        {"lowdemo /I65541", 1, "Error: Unknown command line switch /I65541"},
        {"lowdemo /A0x10280", 1, "Error: Unknown command line switch /A0X10280"},
        {"lowdemo /B65536", 1, "Error: Unknown command line switch /B65536"},
        {"lowdemo /M0xD0000junk", 1, "Error: Unknown command line switch /M0XD0000JUNK"},
        {"lowdemo /I", 1, "Error: Unknown command line switch /I\n"},
        {"lowdemo /I-1 /B0xFFFF /A0x280", 0, "Normal program termination"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(pc.Run(c.command), Ends(c.status, c.text)) << c.command;
    }
}

// So do the numbers typed at a prompt.
TEST_F(Numbers, AtAPromptTheyAreWholeAndFitTheirField)
{
    EXPECT_THAT(pc.Run("ratedemo", "p0\np7\np1x\np\n"),
                AllOf(Ends(0, "Normal program termination"),
                      testing::ResultOf(
                          [](const Outcome& outcome) {
                              return Matches(outcome.out, "(Max no of pipes supported is 6, Abort abort...)");
                          },
                          testing::SizeIs(3))));
    // IDs 1 and 2 are in use from the start; 65537 is not 1, and 1x is not 1 either.
    const Outcome voxplay = pc.Run("voxplay", "r1x 0\ni65537\ni1\n");
    EXPECT_THAT(Matches(voxplay.out, R"((Error #\d+):)"), ElementsAre("Error #98"));
    EXPECT_THAT(Matches(voxplay.out, R"(Data ID in use   : (\d))"), ElementsAre("0", "1"));
}
