// The recording: made on disk as the line runs, and put in place only where it destroys nothing.
#include "program_test.h"

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Recording = PcInService;

// The frames in a recording that bring LOWDEMO's test message whole: 33 bytes that count 0 to 9 over and
// over, in slot 16.
long TestMessagesIn(const std::string& recording)
{
    std::string message;
    for (int i = 0; i < 33; ++i) {
        message += static_cast<char>(i % 10);
    }
    return std::ranges::count(DecodeHdlc(SlotOf(recording, 16)), message);
}

std::vector<std::string> StateOf(const PcDirectory& pc)
{
    return {pc.Read("ixora-pc/board0.nv"), pc.Read("ixora-pc/board0.ram")};
}

// A program whose keys come from the test while it runs, through a pipe that stays open. Once it has used
// what was typed, a free-running PC waits for more with its clock stopped, having written out its screen.
class Typist {
public:
    Typist(const PcDirectory& pc, const std::string& command)
    {
        if (pipe2(keyboard_.data(), O_CLOEXEC) != 0 || pipe2(screen_.data(), O_CLOEXEC) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
        child_ = fork();
        if (child_ == 0) {
            dup2(keyboard_[0], STDIN_FILENO);
            dup2(screen_[1], STDOUT_FILENO);
            pc.Execute(command + " 2>.err");
        }
        close(std::exchange(keyboard_[0], -1));
        close(std::exchange(screen_[1], -1));
    }

    ~Typist()
    {
        if (child_ > 0) {
            Kill();
        }
        for (const int end : {keyboard_[1], screen_[0]}) {
            if (end >= 0) {
                close(end);
            }
        }
    }

    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;

    // What the screen shows up to and with `text`, once the keys are typed; or all of it, if the program ends
    // first.
    std::string Type(const std::string& keys, const std::string& text) const
    {
        if (write(keyboard_[1], keys.data(), keys.size()) != std::ssize(keys)) {
            throw std::runtime_error("cannot type");
        }
        std::string seen;
        for (char character = 0; !seen.ends_with(text) && read(screen_[0], &character, 1) == 1;) {
            seen += character;
        }
        return seen;
    }

    // The end of input, after which the program quits; its exit status.
    int EndInput()
    {
        close(std::exchange(keyboard_[1], -1));
        return AwaitExit(std::exchange(child_, -1), nullptr);
    }

    int Kill()
    {
        kill(child_, SIGKILL);
        return AwaitExit(std::exchange(child_, -1), nullptr);
    }

private:
    std::array<int, 2> keyboard_{-1, -1};
    std::array<int, 2> screen_{-1, -1};
    pid_t child_ = -1;
};

// Past a file-size limit, writes fail as they do on a full disk, once the signal that would end the program
// is ignored. The limit leaves room for a board's state, and not for half a minute of the line; nor does it
// leave room for a whole number of frames, so that a frame cut short shows.
constexpr rlim_t kRoomForTheState = (4 << 20) + 20;
constexpr rlim_t kFrameBytes = 32;

void OnADiskWithRoomForTheState()
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kRoomForTheState, kRoomForTheState};
    setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace

// The recording would replace the file that the program's output or errors go to, and so take them away, by
// whatever name the setting reaches it; and its draft would be made in their place. The program is refused at
// the start, and the PC is left as it was.
TEST_F(Recording, NeverTakesThePlaceOfTheProgramsOutput)
{
    const std::vector<std::string> state = StateOf(pc);
    pc.Write(".keys", "t");
    struct Case {
        std::string record;
        std::string output; // where standard output and standard error go
        std::string errors;
        std::string refused; // the file and the cause, as the refusal names them
    };
    for (const auto& [record, output, errors, refused] : {
             Case{"rec.bin", "rec.bin", ".err", "rec.bin is the program's standard output"},
             {"/dev/stdout", "rec.bin", ".err", "/dev/stdout is the program's standard output"},
             {"/proc/self/fd/1", "rec.bin", ".err", "/proc/self/fd/1 is the program's standard output"},
             {"rec.bin", ".out", "rec.bin", "rec.bin is the program's standard error"},
             {"rec.bin", "rec.bin.new", ".err", "rec.bin.new is the program's standard output"},
         }) {
        pc.Set("record = " + record);
        const pid_t child = fork();
        if (child == 0) {
            pc.Execute("lowdemo <.keys >" + output + " 2>" + errors);
        }
        EXPECT_EQ(AwaitExit(child, nullptr), 125) << record;
        EXPECT_EQ(pc.Read(errors), "ixora-pc: record: " + refused + "\n") << record;
        EXPECT_THAT(pc.Read(output), Not(HasSubstr("Normal program termination"))) << record;
        EXPECT_TRUE(StateOf(pc) == state) << record;
        fs::remove(pc.Path() / output);
    }
}

// A recording whose name is a link takes the place of the file that the link leads to, as if it were written
// through the link, and the link stays. It takes the place of that file in one step, so another name of the
// file keeps what stood there.
TEST_F(Recording, TakesThePlaceOfTheFileThatItsNameLeadsTo)
{
    fs::create_directory(pc.Path() / "sub");
    pc.Write("sub/line.raw", "old");
    fs::create_symlink("sub/line.raw", pc.Path() / "soft");
    fs::create_hard_link(pc.Path() / "sub/line.raw", pc.Path() / "hard");
    pc.Set("record = soft");
    ASSERT_EQ(pc.Run("lowdemo", "t").status, 0);
    EXPECT_TRUE(fs::is_symlink(pc.Path() / "soft"));
    EXPECT_EQ(TestMessagesIn(pc.Read("soft")), 1);
    EXPECT_EQ(pc.Read("hard"), "old");
    EXPECT_FALSE(fs::exists(pc.Path() / "sub/line.raw.new") || fs::exists(pc.Path() / "soft.new"));
}

// Where the recording's name leads is judged once more when it is put in place, as at the start, and now also
// against every file that the program opened: a link made there while the program ran would have the
// recording land on a board's state, or on a log. The recording stays in its draft, the link and what it
// leads to are left alone, and the program is told; its boards are saved all the same, whole.
TEST_F(Recording, IsPutInPlaceOnlyWhereTheStartWouldHaveLetIt)
{
    const std::vector<std::string> state = StateOf(pc);
    struct Case {
        const char* command;
        const char* target; // of the link that is made at the recording's name
        bool hard;
        std::string cause;
    };
    for (const auto& [command, target, hard, cause] : {
             Case{"lowdemo", "ixora-pc/board0.nv", false, "is one of the PC's own files"},
             {"lowdemo", "ixora-pc/board0.ram", true, "is one of the PC's own files"},
             {"lowdemo", "lowdemo.log", false, "is a file that the program opened"},
             {"lowdemo", "lowdemo.log", true, "is a file that the program opened"},
             {"lowdemo /Lmy.log", "MY.LOG", false, "is named on the program's command line"},
         }) {
        pc.Set("record = rec.bin");
        Typist typist(pc, command);
        EXPECT_THAT(typist.Type("t", "HDLC 00 01 02"), HasSubstr("HDLC 00 01 02")) << target;
        if (hard) {
            fs::create_hard_link(pc.Path() / target, pc.Path() / "rec.bin");
        } else {
            fs::create_symlink(target, pc.Path() / "rec.bin");
        }
        EXPECT_EQ(typist.EndInput(), 0) << target;
        EXPECT_THAT(
            Matches(pc.Read(".err"), "(.*)\n"),
            ElementsAre("ixora-pc: record: rec.bin " + cause + ", so the recording is left in rec.bin.new"));
        EXPECT_EQ(TestMessagesIn(pc.Read(target)), 0) << target;
        EXPECT_EQ(TestMessagesIn(pc.Read("rec.bin.new")), 1) << target;
        EXPECT_EQ(fs::is_symlink(pc.Path() / "rec.bin"), !hard) << target;
        fs::remove(pc.Path() / "rec.bin");
        fs::remove(pc.Path() / "rec.bin.new");
        pc.Set("");
        EXPECT_EQ(pc.Run("klexist").status, 0) << target;
    }
}

// A program may stop before it opens a file that its command line names, as KLBOOT does without a
// configuration, and that file would then become the recording. It is refused at the start, however the
// name is written, and the file is left as it was.
TEST_F(Recording, NeverTakesThePlaceOfAFileThatTheCommandLineNames)
{
    fs::create_directory(pc.Path() / "sub");
    struct Case {
        const char* record;
        const char* command;
    };
    for (const auto& [record, command] : {
             Case{"romdisk.img", "klboot DI=romdisk.img"},
             {"romdisk.img", "klboot DI=ROMDISK.IMG"},
             {"mine.cfg", "klconfig BN=0 'CFG=sub\\..\\MINE.CFG'"},
             {"voice.ul", "voxplay /LVOICE.UL"},
         }) {
        pc.Write(record, "hello\n");
        pc.Set("record = " + std::string(record));
        const Outcome outcome = pc.Run(command);
        EXPECT_EQ(outcome.status, 125) << command;
        EXPECT_THAT(Matches(outcome.err, "(.*)\n"), ElementsAre("ixora-pc: record: " + std::string(record) +
                                                                " is named on the program's command line"));
        EXPECT_EQ(pc.Read(record), "hello\n") << command;
    }
}

// The name gets the whole recording in one step, before the boards are saved, so that a program killed at
// any step of the end leaves the file from before it or the whole recording, never an empty or a part of one;
// and once the boards hold the run's state, the recording is in place. So does a kill at any step of the
// start, which leaves the file from before it.
TEST_F(Recording, AProgramKilledAsItEndsLeavesTheOldFileOrTheWholeRecording)
{
    pc.Write("line.raw", "old");
    pc.Set("record = line.raw");
    const std::vector<std::string> old = StateOf(pc);
    const PcDirectory whole;
    fs::copy(pc.Path(), whole.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ASSERT_EQ(whole.Run("lowdemo", "t").status, 0);
    const std::string recording = whole.Read("line.raw");
    const std::vector<std::string> made = StateOf(whole);
    ASSERT_EQ(TestMessagesIn(recording), 1);
    ASSERT_NE(made, old);
    for (int step = 1;; ++step) {
        const PcDirectory killed;
        fs::copy(pc.Path(), killed.Path(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const int status = killed.Run("lowdemo", "t", KilledAfter(step)).status;
        const std::string left = killed.Read("line.raw");
        EXPECT_TRUE(left == "old" || left == recording) << "killed after " << step << ": " << left.size();
        if (StateOf(killed) == made) {
            EXPECT_TRUE(left == recording) << "killed after " << step << ": " << left.size();
        }
        if (status == 0) {
            EXPECT_TRUE(left == recording);
            break;
        }
        ASSERT_EQ(status, 128 + SIGKILL) << "killed after " << step;
    }
}

// A program that hangs is killed, and that is what the recording's bound is for: what the line carried up to
// then is in the draft, beside the file at the recording's name, which is left as it was. Whenever a program
// waits, the recording is written out, and before the screen, so what the screen shows is in the draft.
TEST_F(Recording, AProgramKilledWhileItRunsLeavesWhatWasRecordedInTheDraft)
{
    pc.Write("line.raw", "old");
    pc.Set("record = line.raw");
    Typist typist(pc, "lowdemo");
    EXPECT_THAT(typist.Type("t", "HDLC 00 01 02"), HasSubstr("HDLC 00 01 02"));
    EXPECT_EQ(typist.Kill(), 128 + SIGKILL);
    EXPECT_EQ(pc.Read("line.raw"), "old");
    const std::string draft = pc.Read("line.raw.new");
    EXPECT_EQ(TestMessagesIn(draft), 1);
    // The same run let to end records the same, and more only after the moment when the first waited for
    // keys: what it took to quit, and the board's 10 ms after that.
    constexpr size_t kLastMoments = 40 * 8 * 32; // 40 ms of frames
    ASSERT_EQ(pc.Run("lowdemo", "t").status, 0);
    const std::string whole = pc.Read("line.raw");
    EXPECT_TRUE(whole.starts_with(draft));
    EXPECT_LT(whole.size() - draft.size(), kLastMoments);
    EXPECT_FALSE(fs::exists(pc.Path() / "line.raw.new"));
}

// A recording that the disk has no room for stops there, as at its bound, and holds what fitted, in whole
// frames. The program runs on and its boards are saved: the recording never costs a run its work.
TEST_F(Recording, ARecordingThatTheDiskCannotHoldStopsWhereItIsFull)
{
    pc.Write("line.raw", "old");
    pc.Set("record = line.raw");
    const std::vector<std::string> state = StateOf(pc);
    const Outcome outcome = pc.Run("lowdemo", Pause(30'000) + "t", OnADiskWithRoomForTheState);
    EXPECT_THAT(outcome, Ends(0, "HDLC 00 01 02"));
    EXPECT_THAT(Matches(outcome.err, "(.*)\n"),
                ElementsAre("ixora-pc: record: the recording stops after " +
                            std::to_string(kRoomForTheState / kFrameBytes) + " frames (File too large)"));
    EXPECT_EQ(fs::file_size(pc.Path() / "line.raw"), kRoomForTheState / kFrameBytes * kFrameBytes);
    EXPECT_FALSE(fs::exists(pc.Path() / "line.raw.new"));
    EXPECT_FALSE(StateOf(pc) == state);
}

// A recording goes to disk as it is made, so a program that records the whole of its bound takes no more
// memory than one that records nothing, where it once took 32 MiB more.
TEST_F(Recording, TakesNoMoreMemoryThanNone)
{
    constexpr long kSlackInKilobytes = 4 << 10;
    const std::string keys = Pause(140'000) + "t";
    pc.Set("record = line.raw");
    const Outcome recorded = pc.Run("lowdemo", keys);
    ASSERT_EQ(fs::file_size(pc.Path() / "line.raw"), 32U << 20);
    pc.Set("");
    const Outcome unrecorded = pc.Run("lowdemo", keys);
    EXPECT_THAT(recorded, Ends(0, "HDLC 00 01 02"));
    EXPECT_THAT(unrecorded, Ends(0, "HDLC 00 01 02"));
    EXPECT_LT(recorded.usage.ru_maxrss, unrecorded.usage.ru_maxrss + kSlackInKilobytes);
}
