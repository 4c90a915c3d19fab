/*
 * Writes small board-configuration files into a simulated PC's directory, runs klconfig on them,
 * and checks the exit status, the printed text and what the simulated board holds afterwards.
 * LiBlock and BoardBlock build the file text, and tests splice extra settings into it with
 * Replaced. Apply writes and runs one such file, while StoredWords and RoutingHeld read the
 * results back from the flash and the clock switch. A board keeps its state from one run to the
 * next within a test, so the order of runs matters: many expectations hold only because of what an
 * earlier run stored.
 */
#include "program_test.h"

#include <random>

namespace {

// The block takes one line unless a caller puts a line break into its settings, which moves every
// later line number in the expected errors. The t1 settings come out before the e1 settings,
// although the parameters are in the opposite order.
std::string LiBlock(int number, const std::string& e1 = "sibits = 3",
                    const std::string& t1 = "enablecrc6 = yes")
{
    return "li " + std::to_string(number) + " { defaultmode = e1 mode t1 { " + t1 + " } mode e1 { " + e1 +
           " } }\n";
}

// Four lines: the windows, the two line interfaces, the closing brace.
std::string BoardBlock(int number, const std::string& li0 = LiBlock(0), const std::string& li1 = LiBlock(1))
{
    // std::to_string writes the offsets in decimal: board 0's I/O window is 656 (0x290), and board
    // 2 gets 0xD4000 and 0x2B0 in that form. The first line ends in "16" and a line break, and
    // tests replace exactly that text to add board settings such as clocksource, so changing the
    // ending breaks them.
    return "board " + std::to_string(number) +
           " { iobaseaddress = 0x280 hostmemorywindowoffset = " + std::to_string(0xD0000 + 0x2000 * number) +
           " hostmemorywindowsize = 0x2000 hostiowindowoffset = " + std::to_string(0x290 + 16 * number) +
           " hostiowindowsize = 16\n" + li0 + li1 + "}\n";
}

// The clock switch's routing for each clock source: its defaults, with the rows that a preset replaces. A row
// holds its pattern between two bits and five bits that are always set.
using Routing = std::vector<std::string>;

Routing Preset(std::initializer_list<std::pair<int, std::string>> rows)
{
    // Rows are replaced while they are still 11 characters wide, and padded afterwards. A row
    // index must be 0 to 10, since operator[] does not check it.
    Routing routing(11, "11111111111");
    for (const auto& [row, pattern] : rows) {
        routing[row] = pattern;
    }
    // Padding makes each row 18 characters, the width that RoutingHeld reads: "11----11111"
    // becomes "1111----1111111111".
    for (std::string& row : routing) {
        row = "11" + row + "11111";
    }
    // These are the same for every preset and land at indexes 11 to 13, where RoutingHeld puts the
    // switch's rows 13 to 15.
    routing.insert(routing.end(),
                   {"11111111111-----------", "-----------11111111111", "1111111111111111111111"});
    return routing;
}

const Routing kPreset1 =
    Preset({{0, "11----11111"}, {3, "1111111111-"}, {4, "111111----1"}, {9, "--111111111"}});
const Routing kPreset2 =
    Preset({{1, "11----1111-"}, {5, "111111----1"}, {7, "1-111111111"}, {8, "-1111111111"}});
// The rows that kPreset2 changes at 1 and 5 are changed here at 2 and 6 instead; the rest is the
// same.
const Routing kPreset3 =
    Preset({{2, "11----1111-"}, {6, "111111----1"}, {7, "1-111111111"}, {8, "-1111111111"}});
// Differs from kPreset2 only in that row 10, not row 8, loses its first bit.
const Routing kPreset4 =
    Preset({{1, "11----1111-"}, {5, "111111----1"}, {7, "1-111111111"}, {10, "-1111111111"}});

class Klconfig : public PcInService {
protected:
    // Rows 0 to 10 and the three wide rows, as the clock switch holds them.
    Routing RoutingHeld() const
    {
        Routing routing;
        WithBoard([&](sim::Board& board) {
            const auto pattern = [&](int row, int bits) {
                std::string text;
                // The highest bit goes first, so the text reads in the same direction as the
                // literals given to Preset. A clear bit shows as '-'.
                for (int bit = bits - 1; bit >= 0; --bit) {
                    text += (board.kept.clockSwitch.rows[row] >> bit & 1) != 0 ? '1' : '-';
                }
                return text;
            };
            for (int row = 0; row < 11; ++row) {
                routing.push_back(pattern(row, 18));
            }
            // Rows 11 and 12 are skipped, so a change to them would go unnoticed by a comparison
            // with a preset.
            for (int row = 13; row < 16; ++row) {
                routing.push_back(pattern(row, 22));
            }
        });
        return routing;
    }

    // Each call overwrites the same test.cfg, but the board keeps what earlier calls stored.
    // Whether a run says "remains unchanged" therefore depends on the calls before it.
    Outcome Apply(const std::string& file) const
    {
        pc.Write("test.cfg", file);
        return pc.Run("klconfig test.cfg");
    }

    // Reads 16-bit words of the configuration record, counted from its start. Words 0 to 2 belong
    // to the whole board, 3 to 34 to line interface 0 and 35 to 66 to line interface 1, so tests
    // write an index as 3 + n or 35 + n.
    std::vector<uint16_t> StoredWords(size_t first, size_t count) const
    {
        std::vector<uint16_t> words;
        WithBoard([&](sim::Board& board) {
            // 0x7A000 is a byte address, halved because the flash is held as 16-bit words. The
            // words are copied out inside the callback, and nothing checks that the range asked
            // for stays within the flash.
            const uint16_t* record = &board.kept.flash.words[0x7A000 / 2];
            words.assign(record + first, record + first + count);
        });
        return words;
    }
};

using KlconfigOnNewPc = NewPc;

} // namespace

// Before klboot has run, klconfig ends with 8 and stores nothing. The count of 1 at the end shows
// that neither this refused run nor the later run that changes nothing is counted.
TEST_F(KlconfigOnNewPc, StoresARecordThatSurvivesAPowerCycle)
{
    pc.Write("board.cfg", DefaultCommandFile());
    EXPECT_THAT(pc.Run("klconfig board.cfg"), Ends(8, "Run KLBOOT.EXE\n\nKLCONFIG aborted!\n"));
    pc.Run("klboot");
    EXPECT_THAT(
        pc.Run("klconfig board.cfg"),
        AllOf(
            Ends(0,
                 "Validating serial number ... 9812005 ... OK.\nRestoring serial number with data from GDS\n"
                 "Configuration Data Version -1 ...  Incompatible, Changing to Version 9.\n"),
            Ends(
                0,
                "Setting Clock source to 3 ... OK. \nStoring Configuration Data ... OK. \n\nConfiguration complete\n")));
    pc.CyclePower();
    pc.Run("klboot");
    EXPECT_THAT(pc.Run("klconfig BN=0 cfg=board.cfg"), Ends(0, "Configuration data remains unchanged\n"));
    EXPECT_THAT(pc.Run("klboot A=DIAG MEM=NO"), Ends(0, "Config Count  = 1 \n"));
}

// Only the boards that the file names are set up; the others are not touched, and need not even be booted.
TEST_F(KlconfigOnNewPc, SetsUpOnlyTheBoardsThatTheFileNames)
{
    pc.Set("boards = 3");
    ASSERT_EQ(pc.Run("klboot BN=2").status, 0);
    // Read after board 2 is booted and before klconfig runs, so that a difference can come only
    // from klconfig.
    const auto others = [&] { return pc.Read("ixora-pc/board0.nv") + pc.Read("ixora-pc/board1.nv"); };
    const std::string before = others();
    pc.Write("two.cfg", BoardBlock(2));
    const Outcome outcome = pc.Run("klconfig two.cfg");
    EXPECT_THAT(outcome, Ends(0, "Storing Configuration Data ... OK. \n\nConfiguration complete\n"));
    EXPECT_THAT(Matches(outcome.out, "Setting up board #(\\d)"), ElementsAre("2"));
    // Comparing inside EXPECT_TRUE keeps a failure from printing the binary files.
    EXPECT_TRUE(others() == before);
}

TEST_F(KlconfigOnNewPc, OneFileConfiguresFourBoards)
{
    pc.Set("boards = 4");
    // These memory windows match the ones BoardBlock computes, 0xD0000 plus 0x2000 for each board
    // number. The file then lists the boards out of order, and its second run must find all four
    // already stored.
    for (const char* arguments :
         {"BN=0 MO=0xD0000", "BN=1 MO=0xD2000", "BN=2 MO=0xD4000", "BN=3 MO=0xD6000"}) {
        ASSERT_EQ(pc.Run(std::string("klboot ") + arguments).status, 0);
    }
    pc.Write("four.cfg", BoardBlock(3) + BoardBlock(0) + BoardBlock(1) + BoardBlock(2));
    EXPECT_EQ(Matches(pc.Run("klconfig four.cfg").out, "(Storing Configuration Data ... OK)").size(), 4U);
    EXPECT_EQ(Matches(pc.Run("klconfig four.cfg").out, "(remains unchanged)").size(), 4U);
}

TEST_F(Klconfig, TheShippedFileShowsTheDefaults)
{
    EXPECT_THAT(Apply(BoardBlock(0)), Ends(0, "Version 9 ... OK.\nConfiguration data remains unchanged\n"));
    // The file sets just a few values, so most of these words are defaults. The range ends with
    // line interface 0's last word, 3 + 31 = 34.
    EXPECT_THAT(StoredWords(0, 35),
                ElementsAre(9, 0x2C05, 3, 1, 1, 1, 0, 0, 1, 3, 0x1F, 0, 1, 1, 1, 0x8080, 0, 0, 1, 0, 1, 1, 2,
                            1, 0, 0, 1, 0, 1, 0x8080, 0, 0, 1, 0, 0));
}

TEST_F(Klconfig, EverySettingReachesItsField)
{
    // Mixed case, a comment, a CR LF line end and numbers in binary, hexadecimal, octal and
    // decimal are all exercised here. Nearly every value differs from the default, so that a
    // setting which was dropped would show in the stored words.
    const std::string e1 =
        "TransmitLineCode=AMI receivelinecode=ami transmitframeformat=crc4_multi_frame // a comment\r\n"
        "receiveframeformat=crc4_multi_frame_g706 aisdetection=ets300233 sibits=0b10 sabits=0B10101 "
        "extendedhdb3errordetection=yes automaticregainmultiframe=no autoresynchronization=no automaticremotealarm=no "
        "lossensitivity=0X1F losrecovery=010 linelength=65535 transmitpower=high receiveequalizer=no";
    const std::string t1 =
        "signalingmode=cas_br transmitlinecode=ami receivelinecode=ami frameformat=f72 enablecrc6=no "
        "transmitremotealarmformat=yellow_b receiveremotealarmformat=yellow_b autoresynchronization=no "
        "lfasensitivity=wrong_2_out_of_6 automaticremotealarm=no lossensitivity=1 losrecovery=2 linelength=3 "
        "transmitpower=high receiveequalizer=no clearchannels=0xABCDEF";
    // Turns "defaultmode = e1" into "defaultmode = e1 defaultmode = t1", so the setting is given
    // twice and the later one must win. The first stored word of the interface is then 0 rather
    // than the default 1.
    const std::string file =
        BoardBlock(0, LiBlock(0), Replaced(LiBlock(1, e1, t1), "e1", "e1 defaultmode = t1"));
    // The start address is rounded down to a multiple of 4, so 0x90002 becomes 0x90000. The
    // comment added at the end checks that a file may stop without a line break.
    EXPECT_THAT(Apply(Replaced(file, "16\n", "16 clocksource = external_2m hdlcstartaddress = 0x90002\n") +
                      "// no line end"),
                AllOf(Ends(0, "Updating HDLC Start Address to 0x90000 ... OK.\n"),
                      Ends(0, "Setting Clock source to 6 ... OK. \n")));
    // Two settings share a word: lossensitivity 0X1F is the low byte and losrecovery 010, octal
    // for 8, the high byte, giving 0x081F. The 24 bits of clearchannels 0xABCDEF are split into
    // 0xCDEF and then 0xAB.
    EXPECT_THAT(StoredWords(35, 32), ElementsAre(0, 0, 0, 1, 2, 0, 2, 21, 1, 0, 0, 0, 0x081F, 65535, 1, 0, 2,
                                                 0, 0, 3, 0, 1, 1, 0, 16, 0, 0x0201, 3, 1, 0, 0xCDEF, 0xAB));
}

// The record's last field alone, then the clock source alone; and nothing at all.
TEST_F(Klconfig, SaysAndWritesOnlyWhatChanged)
{
    const std::string board =
        "Validating serial number ... 9812005 ... OK.\nConfiguration Data Version 9 ... OK.\n";
    // The cases build on one another and must stay in this order. The third repeats clearchannels
    // = 1 because leaving it out would return it to its default, and then more than the clock
    // source would change.
    const std::pair<std::string, std::string> cases[] = {
        {BoardBlock(0), "Configuration data remains unchanged\n"},
        {BoardBlock(0, LiBlock(0), LiBlock(1, "sibits = 3", "clearchannels = 1")),
         "Storing Configuration Data ... OK. \n"},
        {Replaced(BoardBlock(0, LiBlock(0), LiBlock(1, "sibits = 3", "clearchannels = 1")), "16\n",
                  "16 clocksource = internal\n"),
         "Setting Clock source to 0 ... OK. \nStoring Configuration Data ... OK. \n"},
    };
    for (const auto& [file, said] : cases) {
        const std::string out = Apply(file).out;
        const size_t from = out.find("Setting up board #0 ... OK.\n");
        ASSERT_NE(from, std::string::npos) << out;
        // 28 is the length of the "Setting up board #0 ... OK." line with its line break.
        // Everything after it is compared whole, so one extra message fails the test.
        EXPECT_EQ(out.substr(from + 28), board + said + "\nConfiguration complete\n\n") << file;
    }
}

// Each source in an order that changes the routing every time, so that a preset left out shows.
TEST_F(Klconfig, EachClockSourceGetsItsRouting)
{
    const std::tuple<std::string, int, const Routing*> sources[] = {
        {"internal", 0, &kPreset1},    {"li0", 3, &kPreset2},          {"mvip_master_clk", 1, &kPreset1},
        {"li1", 4, &kPreset3},         {"mvip_sec_clk", 2, &kPreset1}, {"external_2m", 6, &kPreset4},
        {"external_8k", 5, &kPreset1},
    };
    // A PC in service starts on source 3, whose routing is kPreset2, so the first case already has
    // to change the switch.
    for (const auto& [name, number, routing] : sources) {
        EXPECT_THAT(Apply(Replaced(BoardBlock(0), "16\n", "16 clocksource = " + name + "\n")),
                    Ends(0, "Setting Clock source to " + std::to_string(number) + " ... OK. \n"));
        EXPECT_EQ(RoutingHeld(), *routing) << name;
    }
}

TEST_F(Klconfig, ErrorsInTheFileHaveTheirLinesAndTouchNothing)
{
    const std::string good = BoardBlock(0);
    const auto e1 = [](const std::string& setting) { return BoardBlock(0, LiBlock(0, setting)); };
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {"1: syntax error"}},
        {"// only\n// comments\n", {"3: syntax error"}},
        {good + "board", {"5: syntax error"}},
        {good + std::string(1, 0) + good, {"5: syntax error"}},
        {Replaced(good, "li 0", "li0"), {"2: syntax error"}},
        {Replaced(good, "mode t1 { enablecrc6 = yes", "mode e1 { sibits = 1"), {"2: syntax error"}},
        {e1(""), {"2: syntax error"}},
        {e1("\ntransmitframeformat =\ncrc4_multi_frame_g706"), {"4: syntax error"}},
        {e1("sibits == 1"), {"2: syntax error"}},
        {e1("sibits = \"open\n"), {"2: String without closing quote", "2: syntax error"}},
        {e1("sibits = " + std::string(5000, '0')), {"2: Token too long", "2: syntax error"}},
        {e1("sibits = 4\nsabits = 0x100000001\n\nlosrecovery = 256 linelength = 65536"),
         {"2: SiBits value must be in the range 0x00 - 0x03",
          "3: SaBits value must be in the range 0x00 - 0x1F", "5: Value must be in the range 0 - 255",
          "5: Line length range must be in the range 0 - 65535"}},
        {BoardBlock(0, LiBlock(1, "sibits = 1\n", "clearchannels = 0x1000000"), LiBlock(0)),
         {"2: Value must be in the range 0x0 - 0xFFFFFF (24 bits)", "3: Wrong LI number",
          "4: Wrong LI number"}},
        {BoardBlock(0, LiBlock(0, "sabits = 0x20\nlossensitivity = 256",
                               "lossensitivity = 256\nlosrecovery = 256\nlinelength = 65536")),
         {"2: Value must be in the range 0 - 255", "3: Value must be in the range 0 - 255",
          "4: Line length range must be in the range 0 - 65535",
          "4: SaBits value must be in the range 0x00 - 0x1F", "5: Value must be in the range 0 - 255"}},
        {Replaced(good, "16\n", "16 hdlcstartaddress = 0x7FFF\n") + BoardBlock(4),
         {"1: HdlcStartAddress value must be >= 0x8000", "5: Invalid board Number"}},
    };
    const std::string flash = pc.Read("ixora-pc/board0.nv");
    for (const auto& [file, errors] : cases) {
        const Outcome outcome = Apply(file);
        EXPECT_THAT(outcome, Ends(3, "\nKLCONFIG aborted!\n"));
        // The whole list is compared in order, so a missing, repeated or additional error fails
        // too.
        EXPECT_EQ(Matches(outcome.out, "Error near line (.*)"), errors) << file;
    }
    EXPECT_TRUE(pc.Read("ixora-pc/board0.nv") == flash);
}

// Each range takes its largest value, as the start address takes its least; one beyond it is refused above.
TEST_F(Klconfig, EachRangeTakesItsLargestValue)
{
    const std::string e1 =
        "sibits = 3 sabits = 0x1F lossensitivity = 255 losrecovery = 255 linelength = 65535";
    const std::string t1 =
        "lossensitivity = 255 losrecovery = 255 linelength = 65535 clearchannels = 0xFFFFFF";
    EXPECT_THAT(Apply(Replaced(BoardBlock(0, LiBlock(0, e1, t1)), "16\n", "16 hdlcstartaddress = 0x8000\n")),
                Ends(0, "Updating HDLC Start Address to 0x8000 ... OK.\n"));
    EXPECT_THAT(StoredWords(3 + 6, 2), ElementsAre(3, 0x1F));
    // One word holds both 255s, a byte each, and so reads 0xFFFF.
    EXPECT_THAT(StoredWords(3 + 12, 2), ElementsAre(0xFFFF, 65535));
    EXPECT_THAT(StoredWords(3 + 26, 2), ElementsAre(0xFFFF, 65535));
    EXPECT_THAT(StoredWords(3 + 30, 2), ElementsAre(0xFFFF, 0xFF));
}

// What a file leaves out returns to its default, on the clock switch as in the flash.
TEST_F(Klconfig, WhatAFileLeavesOutReturnsToItsDefault)
{
    // Must succeed first: with the defaults still stored, the second run would have nothing to put
    // back and would prove nothing.
    ASSERT_EQ(Apply(Replaced(BoardBlock(0), "16\n", "16 clocksource = internal hdlcstartaddress = 0xA2000\n"))
                  .status,
              0);
    EXPECT_THAT(Apply(BoardBlock(0)), AllOf(Ends(0, "Updating HDLC Start Address to 0x80000 ... OK.\n"),
                                            Ends(0, "Setting Clock source to 3 ... OK. \n")));
    EXPECT_EQ(RoutingHeld(), kPreset2);
}

// A number is read up to its first stray character, in its own base: 08 is 0 and 0128 is 10. A window
// keeps the low bits its field holds, and only the ranges that the settings name are checked.
TEST_F(Klconfig, NumbersInTheFileAreReadUpToTheirFirstStrayCharacter)
{
    // In 1x5 the reading stops at the x and gives 1. losrecovery = 010 is octal 8 and goes into
    // the high byte above the default low byte 0x80, which gives the 0x0880 expected below.
    const std::string li0 = LiBlock(0, "sibits = 08 linelength = 0128", "linelength = 1x5 losrecovery = 010");
    const std::string li1 = LiBlock(1, "linelength = 5x10 sabits = 0b101", "clearchannels = 0x0FFFFFF");
    std::string file = Replaced(BoardBlock(0, li0, li1), "16\n", "16 hdlcstartaddress = 0xFFFFFFFF\n");
    // Each value has a bit above the low 16: 0x10280 keeps 0x280, 0x10290 keeps 0x290, and 65552
    // keeps 16. The text "= 656" is the I/O window offset, which BoardBlock writes in decimal.
    file = Replaced(Replaced(Replaced(file, "0x280", "0x10280"), "= 656", "= 0x10290"), "= 16", "= 65552");
    EXPECT_THAT(Apply(file), Ends(0, "Updating HDLC Start Address to 0xFFFFFFFC ... OK.\n"));
    const auto word = [this](size_t at) { return StoredWords(at, 1)[0]; };
    EXPECT_THAT(std::vector({word(3 + 6), word(3 + 13), word(3 + 26), word(3 + 27), word(35 + 7),
                             word(35 + 13), word(35 + 30), word(35 + 31)}),
                ElementsAre(0, 10, 0x0880, 1, 5, 5, 0xFFFF, 0xFF));
}

// A second block for a board goes on where the first left off. Its windows are taken only where the first
// gave none, so a window of one byte here changes nothing.
TEST_F(Klconfig, ASecondBlockForABoardChangesItsSettings)
{
    // The first block leaves sibits at 3, so the stored 1 can only come from this second block.
    const std::string again = Replaced(BoardBlock(0, LiBlock(0, "sibits = 1")), "= 0x2000", "= 1");
    EXPECT_THAT(Apply(BoardBlock(0) + again), Ends(0, "Storing Configuration Data ... OK. \n"));
    EXPECT_THAT(StoredWords(3 + 6, 1), ElementsAre(1));
}

TEST_F(Klconfig, NoMangledFileCrashesIt)
{
    // With no board present, a mangled file that still parses ends at the probe with 7. The other
    // accepted results are 3 for an error in the file and 6 for missing window values; a crash
    // would give some other status.
    pc.Set("boards = 0");
    // The fixed seed gives the same damage on every run of a build, so a failure can be repeated.
    std::mt19937 random(1);
    for (int i = 0; i < 150; ++i) {
        std::string file = BoardBlock(0);
        const size_t at = random() % file.size();
        // Even rounds put in up to three random bytes, and odd rounds up to nine characters copied
        // from elsewhere in the file. Both positions are below the file's size, which replace and
        // substr need in order not to throw.
        file.replace(at, random() % 12,
                     i % 2 == 0 ? RandomBytes(random() % 4, i) : file.substr(random() % file.size(), 9));
        EXPECT_THAT(Apply(file).status, testing::AnyOf(3, 6, 7)) << file;
    }
}

// Only a command file that cannot be opened is reported on standard error.
TEST_F(Klconfig, EachFailureHasItsExitCode)
{
    const std::string cannotOpen = "ERROR: Cannot open command file ";
    // A lone argument is taken whole as the file name, so CFG=board.cfg by itself is a file that
    // does not exist. Beside other arguments the file has to be given with CFG=, and a bare name
    // ends with 5. A lone name of 129 characters is still tried as a file, while one of 130 is
    // refused with 5.
    const struct {
        std::string arguments;
        int status;
        std::string err = {};
    } cases[] = {
        {"", 2},
        {"CFG=board.cfg", 2, cannotOpen + "'CFG=board.cfg'\n"},
        {".", 2, cannotOpen + "'.'\n"},
        {std::string(129, 'n'), 2, cannotOpen + "'" + std::string(129, 'n') + "'\n"},
        {"BN=1 board.cfg", 5},
        {"BN=4 CFG=board.cfg", 5},
        {"BN=-1 CFG=board.cfg", 5},
        {std::string(130, 'n'), 5},
        {"X=1 CFG=board.cfg", 7},
        {"IBA=0x300 CFG=board.cfg", 7},
        {"MS=0x300 CFG=board.cfg", 9},
        {"IS=3 CFG=board.cfg", 10},
    };
    for (const auto& c : cases) {
        const Outcome outcome = pc.Run("klconfig " + c.arguments);
        EXPECT_THAT(outcome, Ends(c.status, "\nKLCONFIG aborted!\n")) << c.arguments;
        EXPECT_EQ(outcome.err, c.err) << c.arguments;
        EXPECT_THAT(outcome.out, Not(HasSubstr(cannotOpen))) << c.arguments;
    }
    // IS=3 fails with 10 for board 0, but the file has no block for boards 1 and 3, so the value
    // is never put to use and the run completes.
    EXPECT_THAT(pc.Run("klconfig BN=1 IS=3 CFG=board.cfg"), Ends(0, "complete"));
    EXPECT_THAT(pc.Run("klconfig BN=3 IS=3 CFG=board.cfg"), Ends(0, "complete"));
    // Comes last because the setting stays in force and would spoil the runs above.
    pc.Set("broken = clock_switch_id");
    EXPECT_THAT(pc.Run("klconfig board.cfg"), Ends(11, "ERROR: Wrong GDS ID 0x73 (Expected 0x72)\n"));
}

// Each of a board's four window values is needed, and a 0 in any of them is refused before the board is
// touched. An I/O base of 0 is left to the probe.
TEST_F(Klconfig, AWindowValueOfZeroIsRefused)
{
    const std::string missing =
        "Setting up board #0 ... ERROR: Not enough parameters to set the I/O and Mem Windows.\n";
    for (const auto& [item, status] : {std::pair{"HostMemoryWindowOffset = 0xD0000", 6},
                                       {"HostMemoryWindowSize   = 0x2000", 6},
                                       {"HostIoWindowOffset     = 0x290", 6},
                                       {"HostIoWindowSize       = 16", 6},
                                       {"IoBaseAddress          = 0x280", 7}}) {
        // Keeps the text up to the equals sign, spacing included, so "HostIoWindowSize       = 16"
        // becomes "HostIoWindowSize       = 0".
        const std::string given = item;
        EXPECT_THAT(Reconfigure(given, given.substr(0, given.find('=') + 1) + " 0"),
                    Ends(status, status == 6 ? missing : "at IO-address 0x0\n"))
            << item;
    }
}

TEST_F(Klconfig, ALostSerialNumberIsRestoredOnlyFromARealOne)
{
    // A stored source other than the shipped one, so that a restore that takes any fixed source shows.
    const std::string followLi1 = Replaced(BoardBlock(0), "16\n", "16 clocksource = li1\n");
    ASSERT_EQ(Apply(followLi1).status, 0);
    // Clears the serial number on the clock switch alone. The flash record is left as it was, and
    // the next run restores from it.
    WithBoard([](sim::Board& board) {
        board.kept.clockSwitch.SetCounter(sim::ClockSwitchCells::kSerialNumberRow, 0);
    });
    // The same file is applied again, and the clock source restored is 4, the number of li1, not
    // the default 3.
    EXPECT_THAT(Apply(followLi1),
                Ends(0, "Restoring serial number ... Restoring clock source: 4 ... 9812005 ... OK.\n"));
    EXPECT_THAT(pc.Run("klboot A=DIAG MEM=NO"), Ends(0, "Config Count  = 4 \n"));
    EXPECT_EQ(RoutingHeld(), kPreset3) << "that of the stored clock source";

    // With the clock switch erased as well as the flash reset, there is no serial number left to
    // restore from, and klconfig must stop with 13 instead of making one up.
    WithBoard([](sim::Board& board) {
        board.kept.clockSwitch.Erase();
        board.kept.flash.LeaveFactory();
    });
    EXPECT_THAT(pc.Run("klconfig board.cfg"), Ends(13, "ERROR: Serial Number information lost."));
}
