// The directory as a PC, and the terminal.
#include "program_test.h"
#include "terminal.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>

using Directory = PcInService;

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
                                          {"play = missing\nrecord = lowdemo.log", "missing"},
                                          {"play = lowdemo.log\nrecord = lowdemo.log", "same file"},
                                          {"record = ixora-pc.cfg", "PC's own"},
                                          {"play = IXORA-PC/board0.ram", "PC's own"},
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

// A draft is the PC's own, left behind by a program that was killed while it saved. It is made afresh, not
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

namespace {

// Root writes where permissions forbid it, so the child gives up that power first. Anyone else has none.
void WithoutOverridingPermissions()
{
    prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE);
    prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH);
}

} // namespace

TEST_F(Directory, APcThatCannotBeWrittenIsRefusedAtTheStart)
{
    namespace fs = std::filesystem;
    PcDirectory fresh;
    for (const PcDirectory* where : {&pc, &fresh}) {
        for (const char* output : {".out", ".err"}) {
            where->Write(output, "");
        }
    }
    pc.Write("lowdemo.log", "old");
    const std::string flash = pc.Read("ixora-pc/board0.nv");
    fs::permissions(pc.Path() / "ixora-pc", fs::perms::owner_write, fs::perm_options::remove);
    fs::permissions(fresh.Path(), fs::perms::owner_write, fs::perm_options::remove);
    for (const auto& [where, command] :
         {std::pair{&pc, "klconfig board.cfg"}, {&pc, "lowdemo"}, {&fresh, "klexist"}}) {
        const Outcome outcome = where->Run(command, "t", WithoutOverridingPermissions);
        EXPECT_EQ(outcome.status, 125) << command;
        EXPECT_THAT(Matches(outcome.err, "(.*)\n"),
                    ElementsAre("ixora-pc: cannot write ixora-pc (Permission denied)"));
        EXPECT_THAT(outcome.out, Not(HasSubstr("Storing")));
    }
    // A state that cannot even be looked at is not damaged, and deleting it would be the wrong advice.
    fs::permissions(pc.Path() / "ixora-pc", fs::perms::owner_all, fs::perm_options::remove);
    const Outcome unreadable = pc.Run("lowdemo", "t", WithoutOverridingPermissions);
    EXPECT_EQ(unreadable.status, 125);
    EXPECT_THAT(Matches(unreadable.err, "(.*)\n"),
                ElementsAre("ixora-pc: cannot read ixora-pc/board0.nv (Permission denied)"));
    fs::permissions(pc.Path() / "ixora-pc", fs::perms::owner_all, fs::perm_options::add);
    fs::permissions(fresh.Path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(pc.Read("lowdemo.log"), "old");
    EXPECT_TRUE(pc.Read("ixora-pc/board0.nv") == flash);
    EXPECT_FALSE(fs::exists(fresh.Path() / "ixora-pc"));
}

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

TEST_F(Directory, AProgramKilledWhileItRewritesFlashLosesNothing)
{
    pc.Write("moved.cfg", Replaced(DefaultCommandFile(), "= 0x80000", "= 0xC0000"));
    Terminal terminal(pc, "klconfig moved.cfg");
    EXPECT_THAT(terminal.ReadUntil("0xC0000 ... "), HasSubstr("Updating HDLC Start Address"));
    terminal.Kill();
    terminal.AwaitExit();
    EXPECT_THAT(Arrivals(pc.Run("lowdemo", "t")), ElementsAre("001"));
}
