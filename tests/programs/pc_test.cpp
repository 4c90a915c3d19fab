// The directory as a PC, and the terminal.
#include "program_test.h"
#include "terminal.h"

#include <csignal>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

using Directory = PcInService;
using testing::AnyOf;

TEST_F(Directory, WhatIsWrongWithItIsNamedAndNothingIsChanged)
{
    const std::string flash = pc.Read("ixora-pc/board0.nv");
    const std::string ram = pc.Read("ixora-pc/board0.ram");
    const auto refused = [&](const std::string& cause, const std::string& flashFile = "ixora-pc/board0.nv") {
        pc.Write("lowdemo.log", "old");
        const Outcome outcome = pc.Run("lowdemo");
        EXPECT_EQ(outcome.status, 125);
        EXPECT_THAT(Matches(outcome.err, "(.*)\n"), ElementsAre(HasSubstr(cause)));
        EXPECT_EQ(pc.Read("lowdemo.log"), "old");
        EXPECT_TRUE(pc.Read(flashFile) == flash);
    };
    mkfifo((pc.Path() / "fifo").c_str(), 0600);
    for (const auto& [settings, cause] : {std::pair{"# fine\nboards = 5", "line 2: 'boards'"},
                                          {"cabel = none", "cabel"},
                                          {"clock", "key = value"},
                                          {"cable = wet string", "loop, none"},
                                          {"boards = 2\niobase = 0x300 0x340 0x380", "gives 3 bases"},
                                          {"play = missing\nrecord = lowdemo.log", "missing"},
                                          {"play = lowdemo.log\nrecord = lowdemo.log", "same file"},
                                          {"record = ixora-pc.cfg", "PC's own"},
                                          {"play = IXORA-PC/board0.ram", "PC's own"},
                                          // A FIFO would never open, and a device never end.
                                          {"record = fifo", "not an ordinary file"},
                                          {"play = /dev/zero", "not an ordinary file"}}) {
        pc.Set(settings);
        refused(cause);
    }
    std::filesystem::remove(pc.Path() / "ixora-pc.cfg");
    for (const char* device : {"/dev/zero", "fifo"}) {
        std::filesystem::create_symlink(device, pc.Path() / "ixora-pc.cfg");
        refused("ixora-pc.cfg is not an ordinary file");
        std::filesystem::remove(pc.Path() / "ixora-pc.cfg");
    }
    pc.Set("");
    for (const std::string& damaged :
         {ram.substr(1), ram + "x", ram.substr(0, 9999) + "damage" + ram.substr(10005)}) {
        pc.Write("ixora-pc/board0.ram", damaged);
        refused("board0.ram");
    }
    pc.Write("ixora-pc/board0.ram", ram);
    // Taken for a board fresh from the factory, a link that leads nowhere would be replaced at the end.
    std::filesystem::rename(pc.Path() / "ixora-pc/board0.nv", pc.Path() / "board0.nv");
    std::filesystem::create_symlink("nowhere", pc.Path() / "ixora-pc/board0.nv");
    refused("board0.nv", "board0.nv");
    EXPECT_TRUE(std::filesystem::is_symlink(pc.Path() / "ixora-pc/board0.nv"));
    std::filesystem::remove(pc.Path() / "ixora-pc/board0.nv");
    std::filesystem::rename(pc.Path() / "board0.nv", pc.Path() / "ixora-pc/board0.nv");
    std::filesystem::rename(pc.Path() / "ixora-pc", pc.Path() / "moved");
    pc.Write("ixora-pc", "");
    refused("not a directory", "moved/board0.nv");
    EXPECT_EQ(pc.Read("ixora-pc"), "");
}

// A draft is the PC's own, left behind by a program that was killed while it saved. It is taken away, not
// followed, whatever it is.
TEST_F(Directory, AStaleDraftIsNeitherFollowedNorWaitedFor)
{
    pc.Write("victim", "kept");
    std::filesystem::create_symlink("../victim", pc.Path() / "ixora-pc/board0.nv.new");
    mkfifo((pc.Path() / "ixora-pc/board0.ram.new").c_str(), 0600);
    EXPECT_EQ(pc.Run("klexist").status, 0);
    EXPECT_EQ(pc.Read("victim"), "kept");
    EXPECT_EQ(pc.Run("klboot A=DIAG").status, 0);
}

// The settings and the state files are the PC's hardware: a log written over them would lose the flash.
TEST_F(Directory, NoProgramCanOpenThePcsOwnFiles)
{
    const std::string flash = pc.Read("ixora-pc/board0.nv");
    pc.Set("clock = free");
    for (const auto& [command, outcome] :
         {std::pair{"lowdemo /Lixora-pc.cfg", Ends(255, "Couldn't open logfile IXORA-PC.CFG\n")},
          {"highdemo ixora-pc.cfg", Ends(255, "Couldn't open logfile ixora-pc.cfg\n")},
          {"klboot LOG=ixora-pc.cfg", Ends(2, "Couldn't open logfile IXORA-PC.CFG\n")},
          {"lowdemo /Lixora-pc/board0.nv", Ends(255, "Couldn't open logfile IXORA-PC/BOARD0.NV\n")}}) {
        EXPECT_THAT(pc.Run(command, "t"), outcome) << command;
    }
    EXPECT_EQ(pc.Read("ixora-pc.cfg"), "clock = free\n");
    EXPECT_TRUE(pc.Read("ixora-pc/board0.nv") == flash);
}

// A log over a file that the program reads would write over it, or go out with it: VOXPLAY's sound file, and
// KLBOOT's disk image. So the log cannot be opened, however the file is named or linked, and whether it is
// there yet or not. A name that leads to the log only once the log is made is no input, and cannot be read.
TEST_F(Directory, ALogIsNeverAFileThatTheProgramReads)
{
    namespace fs = std::filesystem;
    ASSERT_EQ(Reconfigure("= 0x80000", "= 0xC0000").status, 0) << "room for ROM-DOS";
    fs::create_directory(pc.Path() / "sub");
    const std::string bytes = RandomBytes(3000, 7);
    const auto upper = [](std::string name) {
        std::transform(name.begin(), name.end(), name.begin(), ::toupper);
        return name;
    };
    for (const auto& [input, command, status, unreadStatus, unread] :
         {std::tuple{std::string("voicemsg.ul"), std::string("voxplay /L"), 255, 0,
                     std::string("ERROR: Unable to open audio file 'voicemsg.ul'...")},
          {"disk.img", "klboot DI=disk.img LOG=", 2, 1006 % 256,
           "ERROR #1006: Could not open RomDos Disk Image file DISK.IMG"}}) {
        for (const auto& [log, there] : {std::pair{input, true},
                                         {"sub/../" + input, true},
                                         {std::string("hard"), true},
                                         {std::string("soft"), true},
                                         {input, false}}) {
            pc.Write(input, bytes);
            fs::create_hard_link(pc.Path() / input, pc.Path() / "hard");
            fs::create_symlink(input, pc.Path() / "soft");
            if (!there) {
                fs::remove(pc.Path() / input);
            }
            EXPECT_THAT(pc.Run(command + log, "v"),
                        Ends(status, "Couldn't open logfile " + upper(log) + "\n"))
                << command << log;
            EXPECT_EQ(fs::exists(pc.Path() / input), there) << command << log;
            EXPECT_TRUE(!there || pc.Read(input) == bytes) << command << log;
            fs::remove(pc.Path() / "hard");
            fs::remove(pc.Path() / "soft");
        }
        fs::remove(pc.Path() / input);
        fs::create_symlink("MY.LOG", pc.Path() / input);
        EXPECT_THAT(pc.Run(command + "my.log", "v"), Ends(unreadStatus, unread)) << command;
        EXPECT_THAT(pc.Read("MY.LOG"), HasSubstr(unread)) << command;
        fs::remove(pc.Path() / input);
        fs::remove(pc.Path() / "MY.LOG");
    }
}

// The recording, put at the end in the place of a file that the program opens, would destroy that file; and a
// file played is the line's, not the program's. The program that opens either, or the recording's draft, ends
// before anything is touched, by whatever name or link it opens it, and however late in its run. One whose
// command line names the recording's file is refused at once, since it may stop before it opens it.
TEST_F(Directory, NoProgramOpensTheRecordingOrTheFilePlayed)
{
    namespace fs = std::filesystem;
    fs::create_directory(pc.Path() / "sub");
    const std::string bytes = RandomBytes(3000, 11);
    constexpr const char* kNamed = "is named on the program's command line";
    struct Case {
        std::string tap; // as ixora-pc.cfg has it
        const char* command;
        const char* keys;
        const char* file; // what the program opens; "hard" and "soft" are links to it
        bool there = true;
        const char* cause = "is a file that the program opens";
        std::string shown = tap.substr(tap.find('=') + 2); // the tap's file, as the cause names it
    };
    for (const auto& [tap, command, keys, file, there, cause, shown] : {
             Case{"record = board.cfg", "klconfig board.cfg", "", "board.cfg", true, kNamed},
             {"record = LOWDEMO.LOG", "lowdemo", "t", "lowdemo.log"},
             {"record = sub/../voicemsg.ul", "voxplay", "v", "voicemsg.ul"},
             {"record = hard", "clrdemo", "in\n", "in"},
             {"record = soft", "klboot DI=disk.img LOG=boot.log", "", "disk.img", true, kNamed},
             {"record = new.log", "lowdemo /Lnew.log", "t", "NEW.LOG", false, kNamed},
             {"record = in", "clrdemo", "IN.NEW\n", "in.new", false, "is a file that the program opens",
              "in.new"},
             {"play = lowdemo.log", "lowdemo", "t", "lowdemo.log"},
             {"play = soft", "clrdemo", "in\n", "clrdemo.dat"},
             {"play = hard", "highdemo sub/../HIGH.LOG", "t", "high.log"},
         }) {
        pc.Write("in", "input");
        pc.Write(file, bytes);
        fs::create_hard_link(pc.Path() / file, pc.Path() / "hard");
        fs::create_symlink(file, pc.Path() / "soft");
        if (!there) {
            fs::remove(pc.Path() / file);
        }
        pc.Set(tap);
        const Outcome outcome = pc.Run(command, keys);
        EXPECT_EQ(outcome.status, 125) << tap;
        EXPECT_THAT(Matches(outcome.err, "(.*)\n"),
                    ElementsAre("ixora-pc: " + tap.substr(0, tap.find(' ')) + ": " + shown + " " + cause));
        if (there) {
            EXPECT_TRUE(pc.Read(file) == bytes) << tap;
        } else {
            EXPECT_FALSE(fs::exists(pc.Path() / file) || fs::exists(pc.Path() / "new.log")) << tap;
        }
        for (const char* name : {file, "hard", "soft"}) {
            fs::remove(pc.Path() / name);
        }
    }
}

namespace {

// Root writes where permissions forbid it, so the child gives up that power first. Anyone else has none.
void WithoutOverridingPermissions()
{
    prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE);
    prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH);
}

// A full disk, without a file system to fill: past a file-size limit, writes fail as they do on a full disk,
// once the signal that would end the program is ignored. The limit lies between the sizes of a board's two
// files.
constexpr rlim_t kRoomOnDisk = 1 << 20;

void OnAFullDisk()
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kRoomOnDisk, kRoomOnDisk};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Only a file's owner may replace it in a directory open to all, as /tmp is, and only root may give a file
// away. So the refusal that anyone else would meet comes from the preloaded library, for root and anyone
// alike: while the PC's file "refused" names a state file, a program run with RefusedChanges may not change
// it, and is told so with that error.
void Refuse(const PcDirectory& pc, int error, const std::string& name)
{
    pc.Write("refused", std::to_string(error) + " " + name);
}

std::function<void()> RefusedChanges(const PcDirectory& pc,
                                     std::vector<std::pair<std::string, std::string>> settings = {})
{
    settings.emplace_back("REFUSE_CHANGES", pc.Path() / "refused");
    return Interfered(settings);
}

// Memory that a program takes from the heap comes filled with this byte, so that whatever it writes without
// having set it differs from one run to the next. The C library's allocator and the sanitizers' each have
// their own way to ask for it.
template <int Byte>
void WithMemoryFilled()
{
    const std::string byte = std::to_string(Byte);
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string filled = "max_malloc_fill_size=16777216:malloc_fill_byte=" + byte;
    setenv("MALLOC_PERTURB_", byte.c_str(), 1);
    setenv("ASAN_OPTIONS", (options != nullptr ? std::string(options) + ":" + filled : filled).c_str(), 1);
}

// Where in a board's state the one byte lies that an action sets to a value, found by doing it on a copy.
size_t ByteSetBy(const sim::VolatileState& state, const std::function<void(sim::VolatileState&)>& action,
                 uint8_t value)
{
    const auto copy = std::make_unique<sim::VolatileState>(state);
    action(*copy);
    const auto before = std::as_bytes(std::span(&state, 1));
    const auto after = std::as_bytes(std::span(copy.get(), 1));
    std::vector<size_t> found;
    for (size_t i = 0; i < before.size(); ++i) {
        if (after[i] == std::byte{value} && before[i] != std::byte{value}) {
            found.push_back(i);
        }
    }
    EXPECT_EQ(found.size(), 1U);
    return found.empty() ? 0 : found[0];
}

std::vector<std::string> Names(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename());
    }
    std::ranges::sort(names);
    return names;
}

} // namespace

// A check value shows only that a file is as it was written, not who wrote it. Each kind of field is forged
// in turn, and the file given a correct check value.
TEST_F(Directory, ForgedStateIsDamagedWhateverItsCheckValue)
{
    const std::string flash = pc.Read("ixora-pc/board0.nv");
    const std::string ram = pc.Read("ixora-pc/board0.ram");
    // The DTMF transceiver's own fields, found through its port just after a reset.
    const auto inDtmf = [](void (*action)(sim::VolatileState&), uint8_t sets, uint8_t forged) {
        return [=](sim::Board& board) {
            board.state.devices = {};
            const size_t offset = ByteSetBy(board.state, action, sets);
            std::as_writable_bytes(std::span(&board.state, 1))[offset] = std::byte{forged};
        };
    };
    const auto sendDigit = [](sim::VolatileState& state) { state.devices.dtmf[0].Write(0, 5); };
    const auto hearSample = [](sim::VolatileState& state) { state.devices.dtmf[0].Hear(0); };
    struct Case {
        const char* kind;
        const char* file;
        std::function<void(sim::Board&)> forge;
    };
    for (const auto& [kind, file, forge] : {
             Case{"a bool that is neither", "board0.ram",
                  [](sim::Board& board) { std::memset(&board.state.presence, 2, 1); }},
             {"an enum beyond its names", "board0.ram", inDtmf(sendDigit, 1, 3)},
             {"an index beyond its table", "board0.ram", inDtmf(sendDigit, 5, 16)},
             {"a count beyond its buffer", "board0.ram", inDtmf(hearSample, 1, 200)},
             {"a time beyond its range", "board0.ram",
              [](sim::Board& board) { board.state.unfedFor = std::chrono::hours(1); }},
             {"a row wider than its cells", "board0.nv",
              [](sim::Board& board) { board.kept.clockSwitch.rows[0] = 0x1000000; }},
         }) {
        pc.Write("ixora-pc/board0.nv", flash);
        pc.Write("ixora-pc/board0.ram", ram);
        WithBoard(forge);
        const std::string forgedFlash = pc.Read("ixora-pc/board0.nv");
        const std::string forgedRam = pc.Read("ixora-pc/board0.ram");
        pc.Write("lowdemo.log", "old");
        const Outcome outcome = pc.Run("lowdemo", "t");
        EXPECT_EQ(outcome.status, 125) << kind;
        EXPECT_THAT(Matches(outcome.err, "(.*)\n"), ElementsAre(HasSubstr(std::string(file) + " is damaged")))
            << kind;
        EXPECT_EQ(pc.Read("lowdemo.log"), "old") << kind;
        EXPECT_TRUE(pc.Read("ixora-pc/board0.nv") == forgedFlash &&
                    pc.Read("ixora-pc/board0.ram") == forgedRam)
            << kind;
    }
}

// Found only at the end, a PC that cannot be saved would cost the program's whole run, after its log was
// written and its work reported done.
TEST_F(Directory, APcThatCannotBeWrittenIsRefusedAtTheStart)
{
    namespace fs = std::filesystem;
    PcDirectory fresh;
    // What a program is run with must be there before its directory is shut.
    for (const PcDirectory* where : {&pc, &fresh}) {
        for (const char* file : {".keys", ".out", ".err"}) {
            where->Write(file, "");
        }
    }
    pc.Write("lowdemo.log", "old");
    const std::string flash = pc.Read("ixora-pc/board0.nv");
    // The state of a PC in service lies in ixora-pc/; a fresh PC's would be made in its directory.
    const auto shut = [&](fs::perm_options change) {
        fs::permissions(pc.Path() / "ixora-pc", fs::perms::owner_write, change);
        fs::permissions(fresh.Path(), fs::perms::owner_write, change);
    };
    struct Case {
        const PcDirectory* where;
        const char* command;
        bool shut; // whether the state may not be written, or else the disk is full
        const char* line;
        const char* done; // what the program says once it has done its work
    };
    for (const auto& [where, command, shutOut, line, done] :
         {Case{&pc, "klconfig board.cfg", true,
               "ixora-pc: cannot write ixora-pc/board0.nv (Permission denied)", "Configuration complete"},
          {&pc, "lowdemo", true, "ixora-pc: cannot write ixora-pc/board0.nv (Permission denied)",
           "Normal program termination"},
          {&fresh, "klexist", true, "ixora-pc: cannot write ixora-pc (Permission denied)", "board found"},
          {&pc, "klconfig board.cfg", false, "ixora-pc: cannot write ixora-pc/board0.ram (File too large)",
           "Configuration complete"},
          {&fresh, "klexist", false, "ixora-pc: cannot write ixora-pc/board0.ram (File too large)",
           "board found"}}) {
        if (shutOut) {
            shut(fs::perm_options::remove);
        }
        const Outcome outcome =
            where->Run(command, "t", shutOut ? WithoutOverridingPermissions : OnAFullDisk);
        shut(fs::perm_options::add);
        EXPECT_EQ(outcome.status, 125) << command;
        EXPECT_THAT(Matches(outcome.err, "(.*)\n"), ElementsAre(line));
        EXPECT_THAT(outcome.out, Not(HasSubstr(done))) << command;
    }
    // A state that cannot even be looked at is not damaged, and deleting it would be the wrong advice.
    fs::permissions(pc.Path() / "ixora-pc", fs::perms::owner_all, fs::perm_options::remove);
    const Outcome unreadable = pc.Run("lowdemo", "t", WithoutOverridingPermissions);
    EXPECT_EQ(unreadable.status, 125);
    EXPECT_THAT(Matches(unreadable.err, "(.*)\n"),
                ElementsAre("ixora-pc: cannot lock the PC's state in ixora-pc (Permission denied)"));
    fs::permissions(pc.Path() / "ixora-pc", fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(pc.Read("lowdemo.log"), "old");
    EXPECT_TRUE(pc.Read("ixora-pc/board0.nv") == flash);
    EXPECT_THAT(Names(pc.Path() / "ixora-pc"), ElementsAre("board0.nv", "board0.ram"));
    EXPECT_THAT(Names(fresh.Path() / "ixora-pc"), IsEmpty());
}

// A save holds every draft of every board, and the mark that commits them, at once and beside the old state.
// Found only at the end, a disk without room for all of that, in bytes or in names, would lose the program's
// work after it was reported done and its log rewritten. Room for just that much is enough.
TEST_F(Directory, ADiskWithoutRoomForTheWholeSaveIsFoundAtTheStart)
{
    pc.Write("clock.cfg", Replaced(DefaultCommandFile(), "ClockSource = li0", "ClockSource = li1"));
    const std::string flash = pc.Read("ixora-pc/board0.nv");
    const std::string ram = pc.Read("ixora-pc/board0.ram");
    const long long board = std::ssize(flash) + std::ssize(ram); // each board's files, or drafts
    struct Case {
        const char* settings;
        const char* command;
        long long bytes;  // what the files in ixora-pc/ may hold between them
        long long names;  // and how many it may hold
        const char* line; // none: the program saves
        const char* done; // what the program says once it has done its work
    };
    for (const auto& [settings, command, bytes, names, line, done] :
         {Case{"", "klconfig clock.cfg", 2 * board - 1, 5,
               "ixora-pc: cannot write ixora-pc/board0.ram (No space left on device)",
               "Configuration complete"},
          {"", "lowdemo", 2 * board, 4, "ixora-pc: cannot write ixora-pc/committed (No space left on device)",
           "Normal program termination"},
          {"boards = 2", "klexist", 3 * board - 1, 7,
           "ixora-pc: cannot write ixora-pc/board1.ram (No space left on device)", "board found"},
          {"boards = 2", "klexist", 3 * board, 6,
           "ixora-pc: cannot write ixora-pc/committed (No space left on device)", "board found"},
          {"", "klconfig clock.cfg", 2 * board, 5, nullptr, "Configuration complete"}}) {
        pc.Set(settings);
        pc.Write("lowdemo.log", "old");
        const Outcome outcome =
            pc.Run(command, "t",
                   Interfered({{"STATE_DISK_ROOM", std::to_string(bytes) + " " + std::to_string(names)}}));
        if (line == nullptr) {
            EXPECT_THAT(outcome, Ends(0, done));
            EXPECT_FALSE(pc.Read("ixora-pc/board0.nv") == flash);
        } else {
            EXPECT_EQ(outcome.status, 125) << line;
            EXPECT_THAT(Matches(outcome.err, "(.*)\n"), ElementsAre(line));
            EXPECT_THAT(outcome.out, Not(HasSubstr(done))) << line;
            EXPECT_EQ(pc.Read("lowdemo.log"), "old") << line;
            EXPECT_TRUE(pc.Read("ixora-pc/board0.nv") == flash && pc.Read("ixora-pc/board0.ram") == ram)
                << line;
        }
        EXPECT_THAT(Names(pc.Path() / "ixora-pc"), ElementsAre("board0.nv", "board0.ram"));
    }
}

// Each file is saved once at the start as it was loaded, and left as it was, so a file that no save could
// replace is found before the program begins.
TEST_F(Directory, AStateFileThatCannotBeReplacedIsFoundAtTheStart)
{
    namespace fs = std::filesystem;
    pc.Write("lowdemo.log", "old");
    fs::create_hard_link(pc.Path() / "ixora-pc/board0.ram", pc.Path() / "ram.link");
    const std::string flash = pc.Read("ixora-pc/board0.nv");
    const std::string ram = pc.Read("ixora-pc/board0.ram");
    Refuse(pc, EPERM, "ixora-pc/board0.nv");
    const Outcome outcome = pc.Run("lowdemo", "t", RefusedChanges(pc));
    EXPECT_EQ(outcome.status, 125);
    EXPECT_THAT(Matches(outcome.err, "(.*)\n"),
                ElementsAre("ixora-pc: cannot write ixora-pc/board0.nv (Operation not permitted)"));
    EXPECT_EQ(pc.Read("lowdemo.log"), "old");
    EXPECT_TRUE(pc.Read("ixora-pc/board0.nv") == flash);
    EXPECT_TRUE(pc.Read("ixora-pc/board0.ram") == ram);
    EXPECT_TRUE(fs::equivalent(pc.Path() / "ixora-pc/board0.ram", pc.Path() / "ram.link"));
    EXPECT_THAT(Names(pc.Path() / "ixora-pc"), ElementsAre("board0.nv", "board0.ram"));
}

// What makes a save fail after the start, while the program runs, replaces no file and leaves no draft: not
// even board0.nv, whose draft would fit where board0.ram's does not.
TEST_F(Directory, ASaveThatFailsAtTheEndLeavesTheOldStateWhole)
{
    struct Case {
        std::function<void(pid_t)> spoil;
        const char* line;
    };
    const auto fill = [](pid_t program) {
        const rlimit limit{kRoomOnDisk, kRoomOnDisk};
        ASSERT_EQ(prlimit(program, RLIMIT_FSIZE, &limit, nullptr), 0);
    };
    const auto refuse = [this](pid_t) { Refuse(pc, EPERM, "ixora-pc/board0.nv"); };
    pc.Write("moved.cfg", Replaced(DefaultCommandFile(), "= 0x80000", "= 0xC0000"));
    for (const auto& [spoil, line] :
         {Case{fill, "ixora-pc: cannot write ixora-pc/board0.ram (File too large)"},
          {refuse, "ixora-pc: cannot write ixora-pc/board0.nv (Operation not permitted)"}}) {
        const std::string flash = pc.Read("ixora-pc/board0.nv");
        const std::string ram = pc.Read("ixora-pc/board0.ram");
        // Stopped as it rewrites the flash, once the PC has been found savable.
        Terminal terminal(pc, "klconfig moved.cfg",
                          [interfere = RefusedChanges(pc, {{"STOP_ONCE_SHOWN", "0xC0000 ... "}})] {
                              std::signal(SIGXFSZ, SIG_IGN);
                              interfere();
                          });
        ASSERT_TRUE(terminal.AwaitStop()) << line;
        spoil(terminal.Process());
        terminal.Continue();
        EXPECT_THAT(terminal.ReadUntil(line), HasSubstr(line));
        EXPECT_EQ(terminal.AwaitExit(), 125) << line;
        EXPECT_TRUE(pc.Read("ixora-pc/board0.nv") == flash) << line;
        EXPECT_TRUE(pc.Read("ixora-pc/board0.ram") == ram) << line;
        EXPECT_THAT(Names(pc.Path() / "ixora-pc"), ElementsAre("board0.nv", "board0.ram"));
        std::filesystem::remove(pc.Path() / "refused");
    }
}

// The recording takes the place of its file only at the end, so a file that could not be written is found at
// the start, without changing it: after the whole run, and the work reported done, would be too late.
TEST_F(Directory, ARecordingThatCouldNotBeWrittenIsRefusedAtTheStart)
{
    namespace fs = std::filesystem;
    pc.Write("lowdemo.log", "old");
    pc.Write("line.raw", "old");
    constexpr fs::perms kWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(pc.Path() / "line.raw", kWrite, fs::perm_options::remove);
    fs::create_directory(pc.Path() / "shut");
    fs::permissions(pc.Path() / "shut", kWrite, fs::perm_options::remove);
    for (const char* record : {"line.raw", "shut/line.raw"}) {
        pc.Set("record = " + std::string(record));
        const Outcome outcome = pc.Run("lowdemo", "t", WithoutOverridingPermissions);
        EXPECT_EQ(outcome.status, 125) << record;
        EXPECT_THAT(Matches(outcome.err, "(.*)\n"),
                    ElementsAre("ixora-pc: record: cannot write " + std::string(record)));
        EXPECT_THAT(outcome.out, Not(HasSubstr("Normal program termination"))) << record;
        EXPECT_EQ(pc.Read("lowdemo.log"), "old") << record;
    }
    fs::permissions(pc.Path() / "shut", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(pc.Read("line.raw"), "old");
    EXPECT_FALSE(fs::exists(pc.Path() / "shut/line.raw"));
}

// Unbounded, a program left running would fill the disk.
TEST_F(Directory, ARecordingStopsAtItsBoundAndTheProgramRunsOn)
{
    pc.Set("record = line.raw");
    EXPECT_THAT(pc.Run("lowdemo", Pause(140'000) + "t"), Ends(0, "HDLC 00 01 02"));
    EXPECT_EQ(std::filesystem::file_size(pc.Path() / "line.raw"), 32U << 20);
}

TEST_F(Directory, TheSameInputGivesTheSameOutput)
{
    pc.Set("bit_error_every = 2000");
    const std::string first = pc.Run("sigdemo", "fmlm1fms").out;
    EXPECT_THAT(first, HasSubstr("Protocol error"));
    EXPECT_EQ(pc.Run("sigdemo", "fmlm1fms").out, first);
}

TEST_F(Directory, TheSameRunGivesTheSameStateFiles)
{
    const PcDirectory first;
    const PcDirectory second;
    for (const auto& [where, inChild] :
         {std::pair{&first, &WithMemoryFilled<0x11>}, {&second, &WithMemoryFilled<0xEE>}}) {
        where->Write("board.cfg", DefaultCommandFile());
        ASSERT_EQ(where->Run("klboot", "", inChild).status, 0);
        ASSERT_EQ(where->Run("klconfig board.cfg", "", inChild).status, 0);
        ASSERT_THAT(Arrivals(where->Run("lowdemo", "t", inChild)), ElementsAre("001"));
    }
    for (const char* name : {"ixora-pc/board0.nv", "ixora-pc/board0.ram"}) {
        EXPECT_TRUE(first.Read(name) == second.Read(name)) << name;
    }
}

TEST_F(Directory, AtATerminalKeysActAtOnceAndEveryExitRestoresIt)
{
    for (const auto& [key, status] : {std::pair{"q", 0}, {"\x03", 130}}) {
        Terminal terminal(pc, "ceptdemo");
        terminal.ReadUntil("Li:1 Layer 1");
        terminal.Type("t");
        EXPECT_THAT(terminal.ReadUntil("HDLC 00 01 02"), HasSubstr("Send a message on pipe 0"));
        EXPECT_FALSE(terminal.Echoes());

        terminal.Type("5");
        EXPECT_THAT(terminal.ReadUntil("Value? "), Not(HasSubstr("5Set")));
        terminal.Type("wrong\x15"
                      "0x4\x04x\x7F"
                      "2\nes");
        EXPECT_THAT(terminal.ReadUntil("\n"), HasSubstr("0x4"));
        terminal.ReadUntil("Si2");
        terminal.ReadUntil("Si2");
        terminal.Type("s");
        EXPECT_THAT(terminal.ReadUntil("Si1"), HasSubstr("SA5: 42"));

        const Outcome second = pc.Run("klexist");
        EXPECT_EQ(second.status, 125);
        EXPECT_THAT(second.err, HasSubstr("another program"));

        terminal.Type(key);
        EXPECT_EQ(terminal.AwaitExit(), status);
        EXPECT_TRUE(terminal.Echoes());
        EXPECT_THAT(pc.Read("ceptdemo.log"), HasSubstr("HDLC 00 01 02"));
        EXPECT_THAT(Arrivals(pc.Run("lowdemo", "t")), ElementsAre("001"));
    }
}

// Two directories whose ixora-pc/ is one directory are one PC, whichever of them a program runs in, and
// whether or not that PC has been saved yet: otherwise a program beside the first would save a state that
// the first then replaced with its own.
TEST_F(Directory, APcReachedThroughALinkIsStillOnePc)
{
    PcDirectory fresh;
    for (const PcDirectory* reached : {&pc, &fresh}) {
        const PcDirectory linked;
        std::filesystem::create_symlink(reached->Path() / "ixora-pc", linked.Path() / "ixora-pc");
        for (const auto& [first, second] : {std::pair{reached, &linked}, {&linked, reached}}) {
            // Stopped while it loads the FPGAs, which are loaded again once the power has been cycled.
            first->Set("clock = free");
            reached->CyclePower();
            Terminal terminal(*first, "klboot", Interfered({{"STOP_ONCE_SHOWN", "(10 seconds)"}}));
            ASSERT_TRUE(terminal.AwaitStop());
            const Outcome refused = second->Run("klexist");
            EXPECT_EQ(refused.status, 125) << (reached == &pc ? "in service" : "fresh");
            EXPECT_THAT(Matches(refused.err, "(.*)\n"), ElementsAre(HasSubstr("another program is running")));
            terminal.Continue();
            EXPECT_EQ(terminal.AwaitExit(), 0);
            EXPECT_EQ(second->Run("klexist").status, 0);
        }
    }
}

// A directory that its user may write and enter but not read cannot be opened to be locked. Unlocked, a
// second program could run beside the first, and whichever ended last would put back the boards as it found
// them.
TEST_F(Directory, APcThatCannotBeLockedIsRefusedAsIfItWereInUse)
{
    pc.Write("lowdemo.log", "old");
    const std::string flash = pc.Read("ixora-pc/board0.nv");
    const std::string ram = pc.Read("ixora-pc/board0.ram");
    for (const auto& [directory, line] :
         {std::pair{".", "ixora-pc: cannot lock the PC in this directory (Permission denied)"},
          {"ixora-pc", "ixora-pc: cannot lock the PC's state in ixora-pc (Permission denied)"}}) {
        ASSERT_EQ(chmod((pc.Path() / directory).c_str(), 0311), 0);
        const Outcome outcome = pc.Run("lowdemo", "t", WithoutOverridingPermissions);
        ASSERT_EQ(chmod((pc.Path() / directory).c_str(), 0755), 0);
        EXPECT_EQ(outcome.status, 125) << directory;
        EXPECT_THAT(Matches(outcome.err, "(.*)\n"), ElementsAre(line));
        EXPECT_EQ(pc.Read("lowdemo.log"), "old") << directory;
        EXPECT_TRUE(pc.Read("ixora-pc/board0.nv") == flash && pc.Read("ixora-pc/board0.ram") == ram)
            << directory;
        EXPECT_THAT(Names(pc.Path() / "ixora-pc"), ElementsAre("board0.nv", "board0.ram"));
    }
}

// The recording too takes the place of its file only at the end, so the file at its name is left as it was.
TEST_F(Directory, AProgramKilledWhileItRewritesFlashLosesNothing)
{
    pc.Write("moved.cfg", Replaced(DefaultCommandFile(), "= 0x80000", "= 0xC0000"));
    pc.Write("line.raw", "old");
    pc.Set("record = line.raw");
    Terminal terminal(pc, "klconfig moved.cfg", Interfered({{"STOP_ONCE_SHOWN", "0xC0000 ... "}}));
    EXPECT_THAT(terminal.ReadUntil("0xC0000 ... "), HasSubstr("Updating HDLC Start Address"));
    ASSERT_TRUE(terminal.AwaitStop());
    terminal.Kill();
    terminal.AwaitExit();
    EXPECT_EQ(pc.Read("line.raw"), "old");
    EXPECT_THAT(Arrivals(pc.Run("lowdemo", "t")), ElementsAre("001"));
}

namespace {

void Copy(const PcDirectory& from, const PcDirectory& to)
{
    namespace fs = std::filesystem;
    fs::copy(from.Path(), to.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

const std::vector<std::string> kTwoBoards = {"board0.nv", "board0.ram", "board1.nv", "board1.ram"};

std::vector<std::string> StateOf(const PcDirectory& pc)
{
    std::vector<std::string> state;
    state.reserve(kTwoBoards.size());
    for (const std::string& name : kTwoBoards) {
        state.push_back(pc.Read("ixora-pc/" + name));
    }
    return state;
}

// What a program leaves in the state files of a copy of the PC.
std::vector<std::string> StateAfter(const std::string& command, const PcDirectory& pc)
{
    const PcDirectory copy;
    Copy(pc, copy);
    EXPECT_EQ(copy.Run(command).status, 0) << command;
    return StateOf(copy);
}

// For each state file, which of the two states it belongs to.
std::string Whose(const std::vector<std::string>& state, const std::vector<std::string>& old,
                  const std::vector<std::string>& made)
{
    std::string whose;
    for (size_t i = 0; i < state.size(); ++i) {
        whose += kTwoBoards[i] + (state[i] == old[i] ? " old " : state[i] == made[i] ? " new " : " neither ");
    }
    return whose;
}

} // namespace

// Every file of every board changes in this save. Whatever step of it a kill comes after, or of the checks at
// the start, the next program finds the state from before it or the state that it made, whole, and leaves no
// draft. So does a program that is itself killed while it tidies up after the first.
TEST_F(Directory, AProgramKilledAtAnyStepOfASaveLeavesTheOldStateOrTheNew)
{
    pc.Set("boards = 2");
    std::string second = DefaultCommandFile();
    second = Replaced(second.substr(second.find("Board 0")), "Board 0", "Board 1");
    second = Replaced(Replaced(second, "= 0xD0000", "= 0xD8000"), "= 0x290", "= 0x2A0");
    pc.Write("both.cfg", DefaultCommandFile() + second);
    ASSERT_EQ(pc.Run("klboot BN=1 MO=0xD8000").status, 0);
    ASSERT_EQ(pc.Run("klconfig both.cfg").status, 0);
    pc.Write("moved.cfg",
             Replaced(Replaced(pc.Read("both.cfg"), "= 0x80000", "= 0xC0000"), "= 0x80000", "= 0xC0000"));
    const std::string save = "klconfig moved.cfg";
    const std::string next = "klexist";
    const PcDirectory saved;
    Copy(pc, saved);
    ASSERT_EQ(saved.Run(save).status, 0);
    const std::vector<std::string> old = StateAfter(next, pc);
    const std::vector<std::string> made = StateAfter(next, saved);
    const std::string allOld = Whose(old, old, made);
    const std::string allNew = Whose(made, old, made);
    ASSERT_THAT(allNew, Not(HasSubstr("old")));
    int leftUnfinished = 0;
    for (int step = 1;; ++step) {
        const PcDirectory killed;
        Copy(pc, killed);
        const int status = killed.Run(save, "", KilledAfter(step)).status;
        if (status != 128 + SIGKILL) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(Whose(StateAfter(next, killed), old, made), allNew);
            break;
        }
        leftUnfinished += Names(killed.Path() / "ixora-pc") != kTwoBoards;
        EXPECT_EQ(killed.Run(next, "", KilledAfter(1)).status, 128 + SIGKILL) << "killed after " << step;
        EXPECT_EQ(killed.Run(next).status, 0) << "killed after " << step;
        EXPECT_EQ(Names(killed.Path() / "ixora-pc"), kTwoBoards) << "killed after " << step;
        EXPECT_THAT(Whose(StateOf(killed), old, made), AnyOf(allOld, allNew)) << "killed after " << step;
    }
    EXPECT_GT(leftUnfinished, 0);
}

// What a killed save left, and cannot be finished or taken away, stops the next program before it loads the
// old state in its place.
TEST_F(Directory, ASaveLeftUnfinishedThatCannotBeTidiedIsNamed)
{
    namespace fs = std::filesystem;
    for (const auto& [committed, line] :
         {std::pair{false, "ixora-pc: cannot remove ixora-pc/board0.ram.new (Permission denied)"},
          {true, "ixora-pc: cannot write ixora-pc/board0.ram (Permission denied)"}}) {
        const std::string flash = pc.Read("ixora-pc/board0.nv");
        const std::string ram = pc.Read("ixora-pc/board0.ram");
        pc.Write("ixora-pc/board0.ram.new", ram);
        if (committed) {
            fs::create_directory(pc.Path() / "ixora-pc/committed");
        }
        fs::permissions(pc.Path() / "ixora-pc", fs::perms::owner_write, fs::perm_options::remove);
        const Outcome outcome = pc.Run("klexist", "", WithoutOverridingPermissions);
        fs::permissions(pc.Path() / "ixora-pc", fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(outcome.status, 125) << line;
        EXPECT_THAT(Matches(outcome.err, "(.*)\n"), ElementsAre(line));
        EXPECT_THAT(outcome.out, Not(HasSubstr("board found"))) << line;
        EXPECT_TRUE(pc.Read("ixora-pc/board0.nv") == flash && pc.Read("ixora-pc/board0.ram") == ram) << line;
        EXPECT_EQ(Names(pc.Path() / "ixora-pc").size(), committed ? 4U : 3U) << line;
        EXPECT_EQ(pc.Run("klexist").status, 0) << line;
        EXPECT_THAT(Names(pc.Path() / "ixora-pc"), ElementsAre("board0.nv", "board0.ram")) << line;
    }
}

// A save replaces a file's name, never what a link leads to, which may be another PC's state.
TEST_F(Directory, AStateFileThatIsALinkBecomesAPlainFileAtTheFirstSave)
{
    namespace fs = std::filesystem;
    fs::rename(pc.Path() / "ixora-pc/board0.nv", pc.Path() / "flash");
    fs::create_symlink("../flash", pc.Path() / "ixora-pc/board0.nv");
    fs::create_hard_link(pc.Path() / "ixora-pc/board0.ram", pc.Path() / "ram");
    const std::string flash = pc.Read("flash");
    const std::string ram = pc.Read("ram");
    pc.Write("moved.cfg", Replaced(DefaultCommandFile(), "= 0x80000", "= 0xC0000"));
    ASSERT_EQ(pc.Run("klconfig moved.cfg").status, 0);
    EXPECT_FALSE(fs::is_symlink(pc.Path() / "ixora-pc/board0.nv"));
    EXPECT_FALSE(fs::equivalent(pc.Path() / "ixora-pc/board0.ram", pc.Path() / "ram"));
    EXPECT_TRUE(pc.Read("flash") == flash && pc.Read("ram") == ram);
    EXPECT_FALSE(pc.Read("ixora-pc/board0.nv") == flash || pc.Read("ixora-pc/board0.ram") == ram);
}

// Once a save has begun to replace files, the old state is gone: a file that cannot be replaced after that
// leaves the save for the next program to finish, which it does once it can.
TEST_F(Directory, ASaveThatFailsOnceItHasReplacedAFileIsFinishedByTheNextProgram)
{
    namespace fs = std::filesystem;
    const std::string line = "ixora-pc: cannot write ixora-pc/board0.ram (Operation not permitted)";
    const std::vector<std::string> unfinished = {"board0.nv", "board0.ram", "board0.ram.new", "committed"};
    const std::string flash = pc.Read("ixora-pc/board0.nv");
    pc.Write("moved.cfg", Replaced(DefaultCommandFile(), "= 0x80000", "= 0xC0000"));
    // Stopped as it rewrites the flash, once the PC has been found savable.
    Terminal terminal(pc, "klconfig moved.cfg", RefusedChanges(pc, {{"STOP_ONCE_SHOWN", "0xC0000 ... "}}));
    ASSERT_TRUE(terminal.AwaitStop());
    Refuse(pc, EPERM, "ixora-pc/board0.ram");
    terminal.Continue();
    EXPECT_THAT(terminal.ReadUntil(line), HasSubstr(line));
    EXPECT_EQ(terminal.AwaitExit(), 125);
    EXPECT_FALSE(pc.Read("ixora-pc/board0.nv") == flash);
    EXPECT_EQ(Names(pc.Path() / "ixora-pc"), unfinished);

    // Until the file can be replaced, every program says so and changes nothing.
    const Outcome refused = pc.Run("klexist", "", RefusedChanges(pc));
    EXPECT_EQ(refused.status, 125);
    EXPECT_THAT(Matches(refused.err, "(.*)\n"), ElementsAre(line));
    EXPECT_EQ(Names(pc.Path() / "ixora-pc"), unfinished);

    // Then the next program finds the state that the save made.
    const PcDirectory finished;
    Copy(pc, finished);
    fs::rename(finished.Path() / "ixora-pc/board0.ram.new", finished.Path() / "ixora-pc/board0.ram");
    fs::remove(finished.Path() / "ixora-pc/committed");
    fs::remove(pc.Path() / "refused");
    EXPECT_EQ(pc.Run("klexist").status, 0);
    EXPECT_THAT(Names(pc.Path() / "ixora-pc"), ElementsAre("board0.nv", "board0.ram"));
    EXPECT_EQ(finished.Run("klexist").status, 0);
    EXPECT_TRUE(pc.Read("ixora-pc/board0.nv") == finished.Read("ixora-pc/board0.nv") &&
                pc.Read("ixora-pc/board0.ram") == finished.Read("ixora-pc/board0.ram"));
}
