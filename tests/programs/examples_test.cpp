#include "program_test.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <numeric>

using Examples = PcInService;
using ExamplesOnNewPc = NewPc;

namespace {

// The digits that a transceiver reported.
std::string Digits(const Outcome& outcome, const std::string& transceiver)
{
    std::string digits;
    for (const std::string& code : Matches(outcome.out, "Src: " + transceiver + " .*DTMF digit (..) ")) {
        digits += "?1234567890*#???"[std::stoi(code, nullptr, 16)];
    }
    return digits;
}

std::vector<int> Numbers(const Outcome& outcome, const std::string& pattern)
{
    std::vector<int> numbers;
    for (const std::string& match : Matches(outcome.out, pattern)) {
        numbers.push_back(std::stoi(match));
    }
    return numbers;
}

// Where `bytes` holds a run of at least `least` copies of `byte`.
std::vector<Stretch> RunsOf(const std::string& bytes, char byte, size_t least)
{
    std::vector<Stretch> runs;
    for (size_t begin = bytes.find(byte); begin != std::string::npos;) {
        const size_t end = std::min(bytes.find_first_not_of(byte, begin), bytes.size());
        if (end - begin >= least) {
            runs.push_back({begin, end});
        }
        begin = bytes.find(byte, end);
    }
    return runs;
}

// As the driver's stop leaves a board: no interrupt source enabled, and the interrupt line off.
void ExpectStopped(const sim::Board& board, const std::string& program)
{
    using Host = sim::HostRegisters;
    EXPECT_EQ(board.state.host.bytes[Host::kInterrupts], 0) << program;
    EXPECT_TRUE(board.state.host.Has(Host::kControl, Host::kInterruptOff)) << program;
}

} // namespace

TEST_F(ExamplesOnNewPc, SayWhichUtilityHasToRunFirst)
{
    for (const char* program : {"lowdemo", "highdemo"}) {
        EXPECT_THAT(pc.Run(program), Ends(255, "Error #23: FPGAs were not loaded"));
    }
    pc.Run("klboot");
    for (const char* program : {"lowdemo", "highdemo"}) {
        EXPECT_THAT(pc.Run(program), Ends(255, "Error #31: Ixora-2 was configured using"));
    }
}

TEST_F(Examples, SwitchesHelpAndUnknownKeys)
{
    // A command line that is refused leaves the log of the run before.
    pc.Write("lowdemo.log", "from an earlier run");
    EXPECT_THAT(
        pc.Run("lowdemo x"),
        Ends(
            1,
            "Error: Unknown command line switch X\n\nCommand line switches:\n /A<address>  : IoBaseAddress\n"));
    EXPECT_EQ(pc.Read("lowdemo.log"), "from an earlier run");
    EXPECT_THAT(pc.Run("lowdemo /"), Ends(1, " /E           : E1 mode\n"));
    EXPECT_THAT(pc.Run("ceptdemo /e"), Ends(1, " /L<fileName> : Log file name\n /Q<address>"));
    EXPECT_THAT(pc.Run("lowdemo /Lno/dir"), Ends(255, "Couldn't open logfile NO/DIR\n"));
    EXPECT_THAT(pc.Run("lowdemo -a0x300"), Ends(255, "Error #17:"));
    EXPECT_THAT(pc.Run("lowdemo /M0 /N0x1000000"), Ends(255, "Error #63: The provided host memory offset"));
    EXPECT_THAT(pc.Run("lowdemo /F8192"), Ends(255, "Error #90:"));
    // These two take frames of the longest length whatever the switch says.
    for (const char* program : {"voxplay /F8192", "loopsend /F8192"}) {
        EXPECT_THAT(pc.Run(program), Ends(0, "Normal program termination...\n")) << program;
    }
    EXPECT_THAT(pc.Run("lowdemo /N0x3000"), Ends(255, "Error #64:"));
    EXPECT_THAT(pc.Run("lowdemo /W5"), Ends(255, "Error #62:"));
    for (const char* program : {"lowdemo", "highdemo", "ceptdemo", "ds1demo", "dialdemo", "sigdemo",
                                "ratedemo", "loopsend", "voxplay"}) {
        EXPECT_THAT(pc.Run(program, "hQ"), AllOf(Ends(0, " h   Help text\n"), Ends(0, "'q' to quit"),
                                                 Ends(0, "Normal program termination...\n")));
    }
}

// After the banner, every line that a program shows goes to its log too: the start, the records, the errors,
// and the prompts of CEPTDEMO, RATEDEMO and CLRDEMO. The banner, the driver's revision, the help, VOXPLAY's
// prompts and the echo of what is typed stay on the screen, and nothing goes to standard error. The layout
// line gives away what each program asks of the HDLC controller for its pipes; the same runs check one
// thing more where a program keeps state from key to key.
TEST_F(Examples, EveryProgramLogsWhatItShowsButItsBannerHelpAndPrompts)
{
    // A typed line as the screen shows it, and as the log holds it.
    using Typed = std::pair<std::string, std::string>;
    const struct {
        std::string command;
        std::string keys; // the help twice, when they begin with it
        std::string log;
        int status;
        std::vector<std::string> layouts; // the bytes of board memory, each time that they are laid out
        std::vector<Typed> typed = {};
        std::string shows = {};
    } cases[] = {
        {"lowdemo", "h?x1t", "lowdemo.log", 0, {"000DA400"}},
        {"ceptdemo",
         "h?x40x15\ni1\n0\n",
         "ceptdemo.log",
         0,
         {"000DA400"},
         {{"Value? 0x15\n", "Value? "}, {"(0/1) \n1\n", "(0/1) \n"}, {"(0/1)0\n", "(0/1)"}}},
        {"dialdemo", "h?xp", "dialdemo.log", 0, {"000DA400"}},
        {"ds1demo", "h?xa", "ds1demo.log", 0, {"000DA400"}},
        {"highdemo", "h?x1t", "highdemo.log", 0, {}},
        // Each 'f' starts the sequence numbers again, and each 'n' inverts the bit that is being sent.
        {"sigdemo",
         "h?xSfmmfmnnS",
         "sigdemo.log",
         0,
         {"00009108"},
         {},
         "Last FISU Send: bsn = 0, bib = 1, fsn = 1, fib = 1, li = 0\nNormal"},
        // A test on no pipes runs, and takes the frames that arrive on pipe 0 for its own.
        {"ratedemo",
         "h?xp0\n1t",
         "ratedemo.log",
         0,
         {"0002C9A8", "0002C9A8"},
         {{"Pipes? 0\n", "Pipes? "}},
         "Wrong length. Received 33 \n"},
        {"loopsend", "h?x", "LOOPSEND.LOG", 0, {"000F8400"}},
        // All 33 bytes of the buffer, of which the idle loop's data ID fills 3.
        {"voxplay",
         "h?xr1 0\n",
         "voxplay.log",
         0,
         {"00006860"},
         {{"Give the memory Index to be read: 1 0\n", ""}, {"\nGive the blob number to be read: ", ""}},
         "Read:  0xFF 0xFF 0xFF( 0x[0-9A-F]{2}){30}\nDone.\n"},
        {"clrdemo", "board.cfg\n", "CLRDEMO.LOG", 0, {"0008B838"}, {{"send: board.cfg\n", "send: "}}},
        {"lowdemo /F8192", "", "lowdemo.log", 255, {}, {}, "Error #90: "},
    };
    const std::regex revision("Driver revision: [^\n]*\n\n");
    const std::regex help("Cmd  Synopsis\n===  ========\n(?: [^\n]*\n)*? q   Exit the program\n\n?");
    for (const auto& c : cases) {
        const Outcome outcome = pc.Run(c.command, c.keys);
        EXPECT_EQ(outcome.status, c.status) << c.command;
        EXPECT_THAT(outcome.err, IsEmpty()) << c.command;
        EXPECT_THAT(outcome.out, testing::ContainsRegex(c.shows)) << c.command;
        EXPECT_EQ(Matches(outcome.out, "HDLC controller is using 0x(\\w+) bytes"), c.layouts) << c.command;

        std::string program = c.command.substr(0, c.command.find(' '));
        std::ranges::transform(program, program.begin(), [](char letter) { return std::toupper(letter); });
        std::string screen = outcome.out;
        ASSERT_TRUE(screen.starts_with(program + ", Sep 13 1998, Velmar Corvane Inc.\n")) << screen;
        screen.erase(0, screen.find('\n', screen.find('\n') + 1) + 1);
        EXPECT_EQ(std::distance(std::sregex_iterator(screen.begin(), screen.end(), revision), {}), 1)
            << c.command;
        EXPECT_EQ(std::distance(std::sregex_iterator(screen.begin(), screen.end(), help), {}),
                  c.keys.starts_with("h?") ? 2 : 0)
            << c.command;
        screen = std::regex_replace(std::regex_replace(screen, revision, ""), help, "");
        for (const auto& [shown, logged] : c.typed) {
            screen = Replaced(screen, shown, logged);
        }
        EXPECT_EQ(pc.Read(c.log), std::regex_replace(screen, std::regex("\n"), "\r\n")) << c.command;
    }
}

TEST_F(Examples, LowdemoPassesAFrameEachWayHoweverItIsSetUp)
{
    for (const char* switches : {"/T", "/I-1", "/I10", "/N0x400", "/W4", "/M0xC8000 /Q0x300", ""}) {
        EXPECT_THAT(Arrivals(pc.Run(std::string("lowdemo ") + switches, "t1t")), ElementsAre("001", "000"))
            << switches;
    }
    // A queue of one record drops the second line event, and says so first.
    const Outcome tiny = pc.Run("lowdemo /B16", "t1t");
    EXPECT_THAT(
        tiny, Ends(0, "\n255 Src: DRV #000 00:00:00.00 [80] Status 80 \"Driver Internal FIFO overflow\"\n"));
    EXPECT_THAT(Arrivals(tiny), ElementsAre("001", "000"));

    ASSERT_EQ(Reconfigure("= 0x80000", "= 0x80204").status, 0);
    const Outcome outcome = pc.Run("lowdemo /lmy.log", "t1t");
    EXPECT_THAT(outcome,
                Ends(0, "Log file is MY.LOG\nHDLC controller is using 0x000DA400 bytes of memory (start "
                        "address 0x00080204)\n"));
    EXPECT_THAT(Arrivals(outcome), ElementsAre("001", "000"));
    EXPECT_EQ(pc.Read("MY.LOG"), std::regex_replace(outcome.out.substr(outcome.out.find("Using IRQ")),
                                                    std::regex("\n"), "\r\n"));

    pc.Set("cable = none");
    const Outcome unplugged = pc.Run("lowdemo", "t1t");
    EXPECT_THAT(Matches(unplugged.out, "Layer 1 status = (.*)"), ElementsAre("Down", "Down"));
    EXPECT_THAT(unplugged.out, Not(HasSubstr("Src:")));

    // A board moved to another address is probed where it now answers.
    pc.Set("cable = loop\niobase = 0x300");
    const Outcome moved = pc.Run("lowdemo /A0x300", "t1t");
    EXPECT_THAT(moved, Ends(0, "Using IoBaseAddr=0x300\n"));
    EXPECT_THAT(Arrivals(moved), ElementsAre("001", "000"));
}

// The line events of the start come first. The key-loop printer watches layer 1 on every turn, the one of the
// programs that run once only when the queue is empty.
TEST_F(Examples, RecordPrintersWatchLayer1EveryTurnOrOnceTheQueueIsEmpty)
{
    const std::string record = "0 Src: Li0 #\\d{3} [^\\n]*\\n";
    const std::string layer1 = "Li:0 Layer 1 status = OK\\nLi:1 Layer 1 status = OK\\n";
    EXPECT_TRUE(std::regex_search(pc.Run("lowdemo").out,
                                  std::regex("Main loop running...\\n" + record + layer1 + record)));
    pc.Write("in", "data");
    EXPECT_TRUE(std::regex_search(
        pc.Run("clrdemo", "in\n").out,
        std::regex("Flushing Transparent Data\\n" + record + record + layer1 + "File to send: ")));
}

// What a line tester on Li0 sees, the log, the record times and the board that the program leaves behind.
TEST_F(Examples, LowdemoAndHighdemoSendOnTheSignallingSlotOfLi0AndStopTheBoardAtTheEnd)
{
    std::string message;
    for (int i = 0; i < 33; ++i) {
        message += static_cast<char>(i % 10);
    }
    pc.Set("record = line.raw\nstart_time_s = 3723");
    for (const auto& [program, log, slot, lines] :
         {std::tuple{"lowdemo", "lowdemo.log", 16, "Configure Li0 for E1\nConfigure Li1 for E1\n"},
          {"lowdemo /T", "lowdemo.log", 24, "Configure Li0 for T1\nConfigure Li1 for T1\n"},
          {"highdemo", "highdemo.log", 16, ""}}) {
        pc.Write(log, "from an earlier run\n");
        const Outcome outcome = pc.Run(program, "t");
        EXPECT_THAT(outcome.out, HasSubstr(lines)) << program;
        EXPECT_THAT(DecodeHdlc(SlotOf(pc.Read("line.raw"), slot)), ElementsAre(message)) << program;
        // The frame arrives within seconds of the start, whatever the bring-up takes.
        const std::vector<std::string> stamps =
            Matches(outcome.out, R"(0 Src: 001 #\d{3} (\d\d:\d\d:\d\d\.\d\d) \[00\] HDLC)");
        ASSERT_EQ(stamps.size(), 1U) << program;
        const double seconds = std::stoi(stamps[0].substr(0, 2)) * 3600 +
                               std::stoi(stamps[0].substr(3, 2)) * 60 + std::stod(stamps[0].substr(6));
        EXPECT_THAT(seconds, AllOf(testing::Ge(3723), testing::Lt(3733))) << program << " " << stamps[0];
        EXPECT_THAT(pc.Read(log), Not(HasSubstr("earlier"))) << program;
        WithBoard([name = std::string(program)](sim::Board& board) { ExpectStopped(board, name); });
    }

    // Frames queued back to back are as close as an HDLC pipe lets them be: two flags apart.
    pc.Set("record = line.raw\nkey_gap_ms = 0");
    pc.Run("lowdemo", "tt");
    const std::string line = SlotOf(pc.Read("line.raw"), 16);
    ASSERT_THAT(DecodeHdlc(line), ElementsAre(message, message));
    EXPECT_THAT(FlagsBetweenFrames(line), testing::Contains(2));
}

// A program that fails after it has started the driver stops it all the same, so that the board raises no
// interrupt into a program that is gone.
TEST_F(Examples, AProgramThatFailsStillStopsTheBoard)
{
    for (const auto& [command, keys, failure] : {std::tuple{"lowdemo /F8192", "", "Error #90: "},
                                                 {"ratedemo /F8192", "", "Error #90: "},
                                                 {"clrdemo", "missing\n", "Could not open input file"}}) {
        EXPECT_THAT(pc.Run(command, keys), Ends(255, failure)) << command;
        WithBoard([name = std::string(command)](sim::Board& board) { ExpectStopped(board, name); });
    }
}

// The stored clock source makes Li1 the reference, and Li1 gets its own options.
TEST_F(Examples, LowdemoAppliesTheStoredRecord)
{
    std::string file = Replaced(DefaultCommandFile(), "ClockSource = li0", "ClockSource = li1");
    const size_t li1 = file.find("Li 1");
    ASSERT_NE(li1, std::string::npos);
    file.replace(file.find("esf", li1), 3, "f4");
    pc.Write("changed.cfg", file);
    ASSERT_EQ(pc.Run("klconfig changed.cfg").status, 0);
    EXPECT_EQ(pc.Run("lowdemo").status, 0);
    WithBoard([](sim::Board& board) {
        EXPECT_NE(board.ReadRegister(0x134) & 1, 0) << "Li0 follows";
        EXPECT_EQ(board.ReadRegister(0x1B4) & 1, 0) << "Li1 is the reference";
    });
    EXPECT_THAT(pc.Run("ds1demo"), Ends(255, "Error #9:")) << "Li1 is not in ESF";
}

// A record holds 270 bytes of a frame at most, and its printer shows no more; DS1DEMO's shows 256.
TEST_F(Examples, AFrameLongerThanThePrintersBufferIsShownAsFarAsItGoes)
{
    // 300 zeros and their CRC, between flags; each octet goes low bit first.
    std::string bits = "01111110" + std::string(300 * 8, '0');
    for (int bit = 0, crc = CrcX25(std::string(300, 0)); bit < 16; ++bit) {
        bits += static_cast<char>('0' + (crc >> bit & 1));
        bits += bits.ends_with("11111") ? "0" : "";
    }
    bits += "011111101111111";
    std::string slot(2000, '\xFF');
    for (size_t at = 0; at + 8 <= bits.size(); at += 8) {
        slot += static_cast<char>(std::stoi(bits.substr(at, 8), nullptr, 2));
    }
    // Pipe 1 listens on the signalling slot of Li1.
    pc.Set("play = line.raw");
    for (const auto& [program, signallingSlot, shown] : {std::tuple{"lowdemo", 16, 270},
                                                         {"ds1demo", 24, 256},
                                                         {"ratedemo", 16, 270},
                                                         {"highdemo", 16, 270}}) {
        pc.Write("line.raw", InSlot(slot, signallingSlot));
        EXPECT_THAT(Matches(pc.Run(program, Pause(1000)).out, R"(\[04\] HDLC (.*))"),
                    ElementsAre(testing::SizeIs(3 * shown)))
            << program;
    }
}

TEST_F(Examples, HighdemoPassesAFrameEachWay)
{
    const Outcome outcome = pc.Run("highdemo MyLog.txt", "t1tt");
    EXPECT_THAT(Arrivals(outcome), ElementsAre("001", "000", "000"));
    EXPECT_THAT(pc.Read("MyLog.txt"), HasSubstr("Status 15 \r\n"));

    // More frames at once than the transmit ring holds: the ones that find it full are reported, and nothing
    // else is.
    pc.Set("key_gap_ms = 0");
    const std::string busy =
        "12: Transmitter not ready. Transmission of the previous frame has not been completed";
    EXPECT_THAT(Matches(pc.Run("highdemo", std::string(200, 't')).out, "Error #(.*)\n"),
                AllOf(Not(IsEmpty()), testing::Each(busy)));
}

TEST_F(Examples, Ds1demoShowsRobbedBitsAsTheyChange)
{
    const Outcome outcome = pc.Run("ds1demo", "aadt1bcz");
    EXPECT_THAT(Matches(outcome.out, R"(Src: (Li.) .*CAS Data \(A\): 00 00 0[12] )"),
                ElementsAre("Li1", "Li1"));
    EXPECT_THAT(Matches(outcome.out, R"(Src: Li0 .*CAS Data (.*) )"),
                ElementsAre("(B): 00 00 01", "(C): 00 00 01", "(D): 00 00 00", "(C): 00 00 00",
                            "(B): 00 00 00", "(A): 00 00 00"));
    EXPECT_THAT(Arrivals(outcome), ElementsAre("001"));
    ASSERT_EQ(Reconfigure("= esf", "= f4").status, 0);
    EXPECT_THAT(pc.Run("ds1demo"), Ends(255, "Error #9:"));
}

TEST_F(Examples, CeptdemoSetsOnOneLineWhatTheOtherReads)
{
    // Li1 hears 0x5A in slot 3 in place of what Li0 sends.
    pc.Write("line.raw", InSlot(std::string(80000, '\x5A'), 3));
    pc.Set("play = line.raw");
    // A typed number is read up to its first stray character, and its low 8 bits are set.
    const Outcome outcome = pc.Run("ceptdemo", "40x15\n5" + std::string(5000, 'x') +
                                                   "\n6300\n7010\n8-1\nei0\n1\nsd1i1\n0\ne40x2A\nsdsrbDt");
    EXPECT_THAT(Matches(outcome.out, R"(SA.: (..))"),
                ElementsAre("FF", "FF", "FF", "FF", "FF", "15", "00", "2C", "08", "FF", "2A", "00", "00",
                            "00", "00", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF", "FF",
                            "FF", "FF", "FF", "FF"));
    EXPECT_THAT(outcome.out, Not(HasSubstr("Error:")));
    EXPECT_THAT(Numbers(outcome, R"(Si.: (.)  \n)"), ElementsAre(1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_THAT(outcome.out,
                AllOf(testing::ContainsRegex(R"(Src: Li1 [^\n]*"E1: Loss of Frame Alignment")"),
                      Not(testing::ContainsRegex(R"(Src: Li0 [^\n]*"E1: Loss of Frame Alignment")")),
                      HasSubstr("Li0: TS0: FF TS1: FF TS2: FF TS3: FF TS4: FF \n"),
                      HasSubstr("Li1: TS0: FF TS1: FF TS2: FF TS3: 5A TS4: FF \n"),
                      HasSubstr("DT0: No detected digit\nDT1: No detected digit\n")));
    EXPECT_THAT(Arrivals(outcome), ElementsAre("000"));
}

TEST_F(Examples, DialdemoDialsAcrossTheCable)
{
    const std::string dialling = "d" + Pause(1750) + "f" + Pause(1750);
    pc.Set("record = line.raw");
    for (const char* program : {"dialdemo", "dialdemo /T /I-1"}) {
        const Outcome outcome = pc.Run(program, "p" + dialling + "t");
        EXPECT_EQ(Digits(outcome, "DT0"), "1234567890*#");
        EXPECT_EQ(Digits(outcome, "DT1"), "#*0987654321");
        EXPECT_EQ(DecodeDtmf(SlotOf(pc.Read("line.raw"), 10)), "#*0987654321");
        EXPECT_THAT(Arrivals(outcome), ElementsAre("001"));
    }
    EXPECT_THAT(pc.Run("dialdemo", "pdd"), Ends(0, "Error #12:"));
    EXPECT_EQ(Digits(pc.Run("dialdemo", dialling), "DT."), "");
    pc.Set("cable = none");
    EXPECT_EQ(Digits(pc.Run("dialdemo", "p" + dialling), "DT."), "");
}

TEST_F(Examples, VoxplayPlaysWhatLiesInBoardMemory)
{
    EXPECT_THAT(pc.Run("voxplay", "svdd").out,
                AllOf(HasSubstr("You must first load"), HasSubstr("Unable to open audio file 'voicemsg.ul'"),
                      HasSubstr("Digits already loaded\n")));
    // An empty file is sent as an empty list.
    pc.Write("voicemsg.ul", "");
    EXPECT_THAT(pc.Run("voxplay", "v").out,
                HasSubstr("Read 0 bytes... Sending data ... \nDone.\nYou can listen to the audio message"));
    const std::string message = ReadFile(IXORA_BUILD_DIR "/voicemsg.ul");
    ASSERT_GT(message.size(), 8191U);
    pc.Write("voicemsg.ul", message);
    pc.Set("record = line.raw");
    const Outcome outcome = pc.Run("voxplay", "dssv" + Pause(1250) + "v" + Pause(1750));
    // A send refused while the one before goes on still closes with its lines.
    EXPECT_THAT(Numbers(outcome, "Error #(\\d+)"), ElementsAre(12, 12));
    EXPECT_THAT(Matches(outcome.out, "You can listen to the (.*) on handset 0"),
                ElementsAre("digits", "digits", "audio message", "audio message"));
    EXPECT_THAT(outcome.out, testing::ContainsRegex("Error #12: [^\n]*\nYou can listen to the digits"));
    EXPECT_THAT(outcome.out, HasSubstr("Sending data ... \nDone.\nYou can listen"));
    EXPECT_EQ(Digits(outcome, "DT0"), "0123456789#*");

    // The line is idle (0xFF) but for the digits and, after them, the message as the file holds it. Each
    // digit is a tone of 500 samples, then a pause of 320 samples of silence (0x7F).
    const std::string line = SlotOf(pc.Read("line.raw"), 1);
    const size_t messageAt = line.find(message);
    ASSERT_NE(messageAt, std::string::npos);
    const std::vector<Stretch> pauses = RunsOf(line.substr(0, messageAt), '\x7F', 16);
    ASSERT_EQ(pauses.size(), 12U);
    ASSERT_GE(pauses[0].begin, 500U);
    const size_t digitsAt = pauses[0].begin - 500;
    const std::string digits = line.substr(digitsAt, pauses.back().end - digitsAt);
    EXPECT_EQ(DecodeDtmf(digits), "0123456789#*");
    const std::vector<Stretch> tones = SoundingStretches(digits);
    ASSERT_EQ(tones.size(), 12U);
    for (size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(pauses[k].begin, digitsAt + 820 * k + 500) << k;
        EXPECT_EQ(pauses[k].end - pauses[k].begin, 320U) << k;
        // A tone may start and end near zero.
        EXPECT_GE(tones[k].begin, 820 * k) << k;
        EXPECT_LE(tones[k].end, 820 * k + 500) << k;
        EXPECT_GT(tones[k].end - tones[k].begin, 480U) << k;
    }
    std::string idle = line;
    idle.erase(messageAt, message.size()).erase(digitsAt, digits.size());
    EXPECT_EQ(idle.find_first_not_of('\xFF'), std::string::npos);

    // More than a list can hold, and then more than the pool can: the reading stops at the first refusal, and
    // what was read is sent.
    pc.Write("voicemsg.ul", std::string(33 * 8191, '\x55'));
    const std::string closing = "Done.\nYou can listen to the audio message on handset 0\n";
    EXPECT_THAT(pc.Run("voxplay", "v").out,
                testing::ContainsRegex("Sending data ... \nError #53: [^\n]*\n" + closing));
    pc.Set("key_gap_ms = 10");
    EXPECT_THAT(pc.Run("voxplay", std::string(95, 'a') + "v").out,
                testing::ContainsRegex("Done.\nRead 8191 bytes... Allocating memory... Error #22: [^\n]*\n"
                                       "Sending data ... \n" +
                                       closing));
}

TEST_F(Examples, VoxplayManagesDataIds)
{
    // The idle loops hold data IDs 1 and 2, and pipe 1 repeats them for as long as the program runs.
    // A refused free or write still closes with "Done".
    const Outcome outcome = pc.Run("voxplay", "wawr3 0\ni3\nuf99\nfthree\nf2\nf3\ni3\nw");
    EXPECT_THAT(outcome.out,
                AllOf(HasSubstr("Error: No memory allocated"), HasSubstr("Done. dataId = 3, nrBlobs = 1\n"),
                      HasSubstr("Read:  0x00 0x01"), HasSubstr("0x29 0x30 0x31 0x32\nDone.\n"),
                      HasSubstr("Memory in use           : 24573\n"),
                      testing::ContainsRegex("Error #101: [^\n]*\nDone\n"),
                      testing::ContainsRegex("dataId = 3... Error #98: [^\n]*\nDone\n")));
    EXPECT_THAT(Numbers(outcome, "Data size +: (.*)"), ElementsAre(33, 0));
    EXPECT_THAT(Numbers(outcome, "Error #(\\d+)"), ElementsAre(98, 98, 101, 98));

    // The pool has 98 entries, and the idle loops hold two of them.
    pc.Set("key_gap_ms = 10");
    const Outcome full = pc.Run("voxplay", std::string(97, 'a'));
    EXPECT_THAT(full, Ends(0, "Done. dataId = 98, nrBlobs = 1\nAllocate 33 bytes of memory...Error #22: "));
    EXPECT_THAT(full.out, testing::ContainsRegex("Error #22: [^\n]*\nDone. dataId = "));
}

TEST_F(Examples, SigdemoSignalsAcrossTheCable)
{
    for (const char* program : {"sigdemo", "sigdemo /T /I-1"}) {
        const Outcome outcome = pc.Run(program, "mTfTlmnS1LM0lm1s");
        EXPECT_THAT(Numbers(outcome, "Error #(\\d+)"), ElementsAre(21, 44));
        EXPECT_THAT(Matches(outcome.out, R"(Src: 001 .*\[00\] HDLC (.*) )"),
                    ElementsAre("00 00 01", "00 00 01 FF", "00 00 05 AA AB AC AD AE"));
        EXPECT_THAT(Matches(outcome.out, "change detected: 0x0000(.*)"),
                    ElementsAre("8080", "8180", "8280", "8200", "8380", "8480"));
        EXPECT_THAT(
            outcome.out,
            AllOf(
                HasSubstr("Last FISU Send: bsn = 0, bib = 0, fsn = 2, fib = 1, li = 0\n"),
                HasSubstr(
                    "LSSUs received: 3\nMSUs  received: 2\nLast FISU received: bsn = 0, bib = 1, fsn = 4")));
    }
}

TEST_F(Examples, RatedemoCountsFramesAtTheLimitOfTheLine)
{
    const std::string tenSeconds = "p6\nf" + Pause(9750) + "f";
    // The frames counted in the end, over all pipes.
    const auto total = [](const std::vector<int>& counts) {
        return std::accumulate(counts.end() - 6, counts.end(), 0);
    };
    int clean = 0;
    for (const char* program : {"ratedemo", "ratedemo /I-1", "ratedemo /B32"}) {
        const Outcome outcome = pc.Run(program, tenSeconds);
        const std::vector<int> counts = Numbers(outcome, "Frames Received: (.*)");
        ASSERT_EQ(counts.size(), 12U);
        for (int pipe = 0; pipe < 6; ++pipe) {
            EXPECT_NEAR(counts[6 + pipe] - counts[pipe], 1194, 1) << program;
        }
        EXPECT_THAT(outcome.out, Not(HasSubstr("Pattern Test")));
        clean = total(counts);
    }
    // A damaged frame takes its time on the line, and is reported in place of being counted.
    pc.Set("bit_error_every = 20000");
    const Outcome noisy = pc.Run("ratedemo", tenSeconds);
    EXPECT_THAT(noisy.out, AllOf(HasSubstr("Pattern Test: Faulty fmStatus:"), Not(HasSubstr("Mismatch"))));
    const std::vector<int> counts = Numbers(noisy, "Frames Received: (.*)");
    ASSERT_EQ(counts.size(), 12U);
    EXPECT_GT(counts.back(), 1100);
    const size_t damaged =
        Matches(noisy.out.substr(0, noisy.out.rfind("frames received")), "(Faulty fmStatus)").size();
    EXPECT_NEAR(total(counts) + damaged, clean, 6);
}

TEST_F(Examples, RatedemoTellsTestFramesFromOthers)
{
    EXPECT_THAT(pc.Run("ratedemo", "p7\nf"),
                Ends(0, "is 6, Abort abort...\nframes received in Performance Test:\nNormal"));
    EXPECT_THAT(pc.Run("ratedemo", "p1\nt1t").out,
                AllOf(HasSubstr("Error #44:"), HasSubstr("Pattern Test: Wrong length. Received 33 \n")));

    // With an odd number, the last pipe's frames come back on the first one that does not send.
    const Outcome odd = pc.Run("ratedemo", "p3\n" + Pause(1000) + "f");
    EXPECT_THAT(Numbers(odd, "Frames Received: (.*)"),
                AllOf(testing::SizeIs(3), testing::Each(testing::Gt(100))));
    EXPECT_THAT(odd.out, Not(HasSubstr("] HDLC ")));

    // While the second prompt waits, nothing is read, and the small queue overflows.
    const Outcome stalled = pc.Run("ratedemo /B32", "p6\np6\nf\nf");
    EXPECT_THAT(stalled.out, AllOf(HasSubstr("255 Src: DRV "), Not(HasSubstr("Mismatch"))));
    const std::vector<int> counts = Numbers(stalled, "Frames Received: (.*)");
    for (int pipe = 0; pipe < 6; ++pipe) {
        EXPECT_NEAR(counts.at(6 + pipe) - counts.at(pipe), 60, 1);
    }
}

// Each test starts from nothing: a second test counts from 0 again, and one that is refused leaves no pipes
// to show, whatever the test before had.
TEST_F(Examples, RatedemoStartsEveryTestFromNothing)
{
    const std::vector<int> counts =
        Numbers(pc.Run("ratedemo", "p2\nffp2\nfp6\np7\nf"), "Frames Received: (.*)");
    ASSERT_EQ(counts.size(), 6U);
    for (int pipe = 0; pipe < 2; ++pipe) {
        EXPECT_NEAR(counts[4 + pipe], counts[pipe], 2) << pipe;
        EXPECT_LT(counts[4 + pipe], counts[2 + pipe]) << pipe;
    }
}

TEST_F(Examples, RatedemoLeavesNoPatternRunning)
{
    // The board runs on for 10 ms after a program ends; pipes 0, 2 and 4 send on the three slots of Li0 that
    // end with the signalling slot.
    pc.Set("record = line.raw");
    const auto idleAtTheEnd = [this](int lastSlot) {
        const std::string line = pc.Read("line.raw");
        return SlotOf(line, lastSlot - 2).ends_with(std::string(40, '\xFF')) &&
               SlotOf(line, lastSlot - 1).ends_with(std::string(40, '\xFF')) &&
               SlotOf(line, lastSlot).ends_with(std::string(40, '\xFF'));
    };

    // A test that is refused, or one on fewer pipes, first stops the patterns that the test before started,
    // without a word; what was on its way still arrives, a frame or two each. 'q' starts the controller
    // afresh only while a test runs. In T1 only pipes 0 and 1 are configured, and the four others refuse the
    // pattern.
    const struct {
        std::string command;
        std::string keys;
        int lastSlot;
        size_t layouts;
        std::vector<int> errors;
    } cases[] = {
        {"ratedemo", "p6\np7\n", 16, 1, {}},
        {"ratedemo", "p6\np2\n", 16, 2, {}},
        {"ratedemo /T", "p6\np2\n", 24, 2, {41, 41, 41, 41}},
    };
    for (const auto& c : cases) {
        const Outcome outcome = pc.Run(c.command, c.keys + Pause(1000));
        EXPECT_LT(Matches(outcome.out, "Src: (00[0-5]) .* HDLC ").size(), 20U) << c.command << " " << c.keys;
        EXPECT_TRUE(idleAtTheEnd(c.lastSlot)) << c.command << " " << c.keys;
        EXPECT_EQ(Matches(outcome.out, "(HDLC controller is using)").size(), c.layouts)
            << c.command << " " << c.keys;
        EXPECT_EQ(Numbers(outcome, "Error #(\\d+)"), c.errors) << c.command << " " << c.keys;
    }
}

TEST_F(Examples, LoopsendGetsEveryPipeInStepAndKeepsItThere)
{
    const Outcome outcome = pc.Run("loopsend", Pause(30000) + "sb-++p\n");
    EXPECT_EQ(Matches(outcome.out, "(Synched)").size(), 32U);
    EXPECT_THAT(outcome.out, AllOf(Not(HasSubstr("mismatch")), Not(HasSubstr("Error")),
                                   HasSubstr("A frame takes one hundred")));
    EXPECT_THAT(Numbers(outcome, R"(Synch\[..\]: (.))"), AllOf(testing::SizeIs(32), testing::Each(1)));
    EXPECT_THAT(Numbers(outcome, R"(rxCount\[..\]: (\d{10}))"), testing::Each(testing::Gt(8000 * 30)));
    EXPECT_THAT(Numbers(outcome, "Current pipe is (.*)"), ElementsAre(31, 0, 1));
    // 'p' writes the next 300 bytes of the current pipe as they come, up to the line that 'q' prints, and to
    // the screen only.
    const std::vector<std::string> dump = Matches(outcome.out, "\n([^\n]*)Normal program termination...\n");
    ASSERT_THAT(dump, ElementsAre(testing::SizeIs(300)));
    EXPECT_THAT(pc.Read("LOOPSEND.LOG"), AllOf(Not(HasSubstr(dump[0])), HasSubstr("\nNormal program")));
    EXPECT_EQ(Matches(outcome.out, "(HDLC controller is using)").size(), 1U);
    EXPECT_TRUE(outcome.out.ends_with("Normal program termination...\n"));

    // The board runs on for 10 ms after a program ends, and by then nothing is sent: the patterns are ended
    // without a word at 'q', since stopping the driver leaves the controller running.
    pc.Set("record = line.raw");
    ASSERT_EQ(pc.Run("loopsend").status, 0);
    const std::string line = pc.Read("line.raw");
    for (int slot = 1; slot < 32; ++slot) {
        EXPECT_TRUE(SlotOf(line, slot).ends_with(std::string(40, '\xFF'))) << slot;
    }

    pc.Set("cable = none");
    EXPECT_THAT(Numbers(pc.Run("loopsend", Pause(5000)), "Pipe#(.*): Synched"), ElementsAre(0));
    pc.Set("bit_error_every = 100000");
    EXPECT_THAT(pc.Run("loopsend", Pause(2000)), Ends(0, ": Pattern mismatch\n"));
}

TEST_F(Examples, ClrdemoCopiesAnyFileByteForByte)
{
    const std::string signature = "Ixora-2 1.0 is fantastic";
    std::string block;
    for (int i = 0; i < 80; ++i) {
        block += signature;
    }
    for (const std::string& file : {std::string(), RandomBytes(2048, 1), std::string("ends in I"),
                                    signature + " twice " + signature, "\xFF" + block + "between" + block}) {
        pc.Write("in", file);
        EXPECT_THAT(pc.Run("clrdemo", "in\n"), Ends(0, "The received data is stored in file CLRDEMO.DAT\n"));
        EXPECT_EQ(pc.Read("CLRDEMO.DAT"), file);
    }
}

// A transparent stream shows no frame ends on the line, so the transmit ring of pipe 1 is read: of the 47
// descriptors that carry the two blocks of 15 and the file's 2048 and 1 bytes, only the last ends a frame.
TEST_F(Examples, ClrdemoEndsTheFrameWithTheClosingBlockOnly)
{
    pc.Write("in", RandomBytes(2049, 4));
    ASSERT_EQ(pc.Run("clrdemo", "in\n").status, 0);
    WithBoard([](sim::Board& board) {
        constexpr uint32_t kFrameEnd = 1U << 31;
        const uint32_t controlBlock = board.kept.flash.Read32(sim::FlashCells::kHdlcStartAddress);
        const uint32_t first = board.state.ram.Read<uint32_t>(controlBlock + 140 + 16 + 8);
        const uint32_t last = board.state.ram.Read<uint32_t>(controlBlock + 780 + 4);
        ASSERT_EQ(last, first + 47 * 12);
        std::vector<int> ends;
        for (int k = 1; k <= 47; ++k) {
            if ((board.state.ram.Read<uint32_t>(first + 12 * k) & kFrameEnd) != 0) {
                ends.push_back(k);
            }
        }
        EXPECT_THAT(ends, ElementsAre(47));
    });
}

TEST_F(Examples, ClrdemoCopiesAMegabyteAndWaitsThroughMidnight)
{
    const std::string file = RandomBytes(1 << 20, 2);
    pc.Write("in", file);
    pc.Set("start_time_s = 86369");
    const Outcome outcome = pc.Run("clrdemo", "in\n");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(pc.Read("CLRDEMO.DAT") == file);
    // Eight times what the transmit ring holds cannot go out without waits, nor the draining end without
    // polls that find nothing. Both are counted, and neither is an error.
    EXPECT_THAT(Numbers(outcome, "busyCount=([1-9]\\d*), noFrameCount=[1-9]"), testing::SizeIs(1));
    EXPECT_THAT(outcome.out, Not(HasSubstr("Error")));
}

// A typed name takes up to 49 characters. One longer is refused before anything is sent, and the copy of the
// run before stays.
TEST_F(Examples, ClrdemoTakesAFileNameOfUpTo49Characters)
{
    const std::string longest(49, 'n');
    pc.Write(longest, "sent");
    pc.Write(longest + "n", "not sent");
    EXPECT_THAT(pc.Run("clrdemo", longest + "\n"),
                Ends(0, "The received data is stored in file CLRDEMO.DAT\n"));
    EXPECT_EQ(pc.Read("CLRDEMO.DAT"), "sent");
    EXPECT_THAT(pc.Run("clrdemo", longest + "n\n"), Ends(255, "Error: File name too long"));
    EXPECT_EQ(pc.Read("CLRDEMO.DAT"), "sent");
}

TEST_F(Examples, ClrdemoFailsAloud)
{
    ASSERT_EQ(mkfifo((pc.Path() / "fifo").c_str(), 0666), 0);
    std::filesystem::create_symlink("/dev/zero", pc.Path() / "zero");
    for (const std::string input : {"missing", "fifo", "zero"}) {
        EXPECT_THAT(pc.Run("clrdemo", input + "\n"),
                    Ends(255, "Error: Could not open input file " + input + "\n"));
    }
    EXPECT_THAT(pc.Run("clrdemo", std::string(50, 'n')), Ends(255, "File name too long"));
    for (const std::string full : {"RX$!!$.$$$", "CLRDEMO.DAT"}) {
        std::filesystem::create_symlink("/dev/full", pc.Path() / full);
        EXPECT_THAT(pc.Run("clrdemo", "board.cfg\n"), Ends(255, "Error: Could not open output file " + full));
        std::filesystem::remove(pc.Path() / full);
    }
    // A scratch file that cannot grow, as on a full disk. The program inherits the descriptor, and reaches
    // the file through the link.
    const int full = memfd_create("full", MFD_ALLOW_SEALING);
    ASSERT_EQ(fcntl(full, F_ADD_SEALS, F_SEAL_GROW), 0);
    std::filesystem::remove(pc.Path() / "RX$!!$.$$$");
    std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(full), pc.Path() / "RX$!!$.$$$");
    EXPECT_THAT(pc.Run("clrdemo", "board.cfg\n"), Ends(255, "Error: Could not write output file RX$!!$.$$$"));
    close(full);
    std::filesystem::remove(pc.Path() / "RX$!!$.$$$");
    // The second pass tells of what it finds on the screen alone.
    pc.Set("cable = none");
    pc.Write("CLRDEMO.DAT", "earlier");
    EXPECT_THAT(pc.Run("clrdemo", "board.cfg\n"), Ends(255, "searching for the first signature\n"));
    EXPECT_EQ(pc.Read("CLRDEMO.DAT"), "earlier");
    EXPECT_THAT(
        pc.Read("CLRDEMO.LOG"),
        AllOf(HasSubstr("Removing signatures and creating final output file\r\n"), Not(HasSubstr("EOF"))));
}

// The log, the scratch file and the output stay three files, and the input is not the scratch file, under any
// name or link: else the data, or the log, would be written over. A link that leads to one of them before it
// is made gets no further than one to a file that is there. The output itself may be sent, for the input is
// closed before the output is made.
TEST_F(Examples, ClrdemoKeepsItsFilesApart)
{
    namespace fs = std::filesystem;
    pc.Write("in", "data");
    using Link = void (*)(const fs::path& directory, const char* target, const char* name);
    const Link hard = [](const fs::path& directory, const char* target, const char* name) {
        fs::create_hard_link(directory / target, directory / name);
    };
    const Link symbolic = [](const fs::path& directory, const char* target, const char* name) {
        fs::create_symlink(target, directory / name);
    };
    for (const Link link : {hard, symbolic}) {
        for (const auto& [command, keys, name, target, refusal] :
             {std::tuple{"clrdemo", "other\n", "other", "RX$!!$.$$$", "cannot be sent\n"},
              {"clrdemo other", "in\n", "other", "RX$!!$.$$$", "Couldn't open logfile other\n"},
              {"clrdemo other", "in\n", "other", "CLRDEMO.DAT", "Couldn't open logfile other\n"},
              {"clrdemo", "in\n", "CLRDEMO.DAT", "RX$!!$.$$$", "under another name"}}) {
            pc.Write(target, "kept");
            link(pc.Path(), target, name);
            EXPECT_THAT(pc.Run(command, keys), Ends(255, refusal)) << command << " " << name << " " << target;
            EXPECT_EQ(pc.Read(target), "kept");
            fs::remove(pc.Path() / name);
            fs::remove(pc.Path() / target);
        }
    }
    // The log is made first, then the scratch file, then the output. The target holds in the end what is its
    // own, and nothing of the other.
    fs::remove(pc.Path() / "CLRDEMO.LOG");
    fs::remove(pc.Path() / "RX$!!$.$$$");
    const std::string log = "Using IRQ=5\r\n";
    const std::string stream = "fantasticdataIxora-2";
    for (const auto& [name, target, kept, foreign] : {std::tuple{"CLRDEMO.DAT", "CLRDEMO.LOG", log, stream},
                                                      {"RX$!!$.$$$", "CLRDEMO.LOG", log, stream},
                                                      {"CLRDEMO.DAT", "RX$!!$.$$$", stream, log}}) {
        fs::create_symlink(target, pc.Path() / name);
        EXPECT_THAT(pc.Run("clrdemo", "in\n"), Ends(255, std::string("Could not open output file ") + name))
            << name << " " << target;
        EXPECT_THAT(pc.Read(target), AllOf(HasSubstr(kept), Not(HasSubstr(foreign))))
            << name << " " << target;
        for (const char* file : {"CLRDEMO.LOG", "RX$!!$.$$$", "CLRDEMO.DAT"}) {
            fs::remove(pc.Path() / file);
        }
    }

    const std::string output = RandomBytes(3000, 5);
    pc.Write("CLRDEMO.DAT", "");
    fs::create_hard_link(pc.Path() / "CLRDEMO.DAT", pc.Path() / "hard");
    fs::create_symlink("CLRDEMO.DAT", pc.Path() / "soft");
    for (const char* name : {"CLRDEMO.DAT", "./clrdemo.dat", "soft", "hard"}) {
        pc.Write("CLRDEMO.DAT", output);
        EXPECT_THAT(pc.Run("clrdemo", std::string(name) + "\n"),
                    Ends(0, "The received data is stored in file CLRDEMO.DAT\n"))
            << name;
        EXPECT_TRUE(pc.Read("CLRDEMO.DAT") == output) << name;
    }
    // So may the log, which goes on growing while it is sent: the copy is what it held as its name was typed.
    for (const char* name : {"CLRDEMO.LOG", "clrdemo.log"}) {
        EXPECT_THAT(pc.Run("clrdemo", std::string(name) + "\n"),
                    Ends(0, "The received data is stored in file CLRDEMO.DAT\n"))
            << name;
        const std::string copy = pc.Read("CLRDEMO.DAT");
        EXPECT_THAT(copy, AllOf(HasSubstr("Using IRQ=5\r\n"), testing::EndsWith("File to send: "))) << name;
        EXPECT_EQ(pc.Read("CLRDEMO.LOG").substr(0, copy.size()), copy) << name;
    }

    fs::create_directory(pc.Path() / "sub");
    pc.Write("sub/RX$!!$.$$$", "data");
    EXPECT_THAT(pc.Run("clrdemo sub/clrdemo.dat", "sub/rx$!!$.$$$\n"),
                Ends(0, "The received data is stored in file CLRDEMO.DAT\n"));
    EXPECT_EQ(pc.Read("CLRDEMO.DAT"), "data");
    EXPECT_THAT(pc.Read("sub/clrdemo.dat"), HasSubstr("Normal program termination"));
}
