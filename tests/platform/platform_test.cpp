/*
 * Checks the layer that stands in for DOS and the PC's hardware: reading numbers, opening and
 * comparing files, reaching board memory through ports and host addresses, and guarding shared
 * data. The platform functions are called in the test's own process, on files that pc.Write and
 * std::filesystem lay down under relative names, so both must see the same current directory.
 * Tests that need a configured machine first run a utility with pc.Run and then look at what it
 * left behind. Refusals are checked twice: the call fails, and the files concerned keep their
 * contents.
 */
#include "on_new_pc.h"

#include <sys/stat.h>

using Platform = OnNewPc;

// As the DOS run-time's strtol and strtoul read them, on a long of 32 bits.
TEST_F(Platform, NumbersAreReadUpToTheirFirstStrayCharacter)
{
    const std::string forty(40, '9');
    // Each text has two readings, because the signed and unsigned limits differ. "-2147483649" is
    // below INT32_MIN and stops there when signed, but unsigned it is negated modulo 2^32:
    // 0x100000000 - 0x80000001 = 0x7FFFFFFF. A magnitude beyond 32 bits is not negated and gives
    // UINT32_MAX even after a minus sign.
    const struct {
        std::string text;
        int32_t asSigned;
        uint32_t asUnsigned;
        // Tells a zero that was read from no number at all. "0x" and "08" keep the default, since
        // their leading 0 counts as a digit.
        bool digits = true;
    } cases[] = {
        {"0x1F", 31, 31},
        {"0X1f", 31, 31},
        {"010", 8, 8},
        {"08", 0, 0},
        {"0128", 10, 10},
        {"1x5", 1, 1},
        {"5.5", 5, 5},
        {"0xD0000junk", 0xD0000, 0xD0000},
        {" \t-12abc", -12, 0xFFFFFFF4},
        {"+7", 7, 7},
        {"0x", 0, 0},
        {"0xg", 0, 0},
        {"abc", 0, 0, false},
        {"", 0, 0, false},
        {"--5", 0, 0, false},
        {"- 5", 0, 0, false},
        {"-1", -1, UINT32_MAX},
        {"2147483648", INT32_MAX, 0x80000000},
        {"-2147483649", INT32_MIN, 0x7FFFFFFF},
        {"4294967295", INT32_MAX, UINT32_MAX},
        {"-4294967295", INT32_MIN, 1},
        {"0x100000000", INT32_MAX, UINT32_MAX},
        {"-" + forty, INT32_MIN, UINT32_MAX},
    };
    for (const auto& c : cases) {
        const platform::Long number = platform::ParseLong(c.text);
        EXPECT_EQ(number.Signed(), c.asSigned) << c.text;
        EXPECT_EQ(number.Unsigned(), c.asUnsigned) << c.text;
        EXPECT_EQ(number.digits, c.digits) << c.text;
    }
    // An explicit base replaces the prefix rules: base 2 stops at the '2' and reads 101, and base
    // 10 takes "010" as ten and stops at the 'x' of "0x10".
    EXPECT_EQ(platform::ParseLong("1012", 2).Signed(), 5);
    EXPECT_EQ(platform::ParseLong("010", 10).Signed(), 10);
    EXPECT_EQ(platform::ParseLong("0x10", 10).Signed(), 0);

    // A field narrower than 32 bits keeps the low bits of the reading that its sign calls for.
    int16_t signed16 = 0;
    uint16_t unsigned16 = 0;
    uint8_t unsigned8 = 0;
    platform::ParseLong("65537").Into(signed16);
    platform::ParseLong("0x10280").Into(unsigned16);
    // 300 is 256 + 44, so 44 remains in 8 bits.
    platform::ParseLong("300").Into(unsigned8);
    EXPECT_EQ(std::tuple(signed16, unsigned16, unsigned8), std::tuple(1, 0x280, 44));
    platform::ParseLong(forty).Into(signed16);
    // This shows which reading a field takes: the low half of UINT32_MAX is 0xFFFF, while that of
    // INT32_MIN would be 0.
    platform::ParseLong("-" + forty).Into(unsigned16);
    EXPECT_EQ(std::tuple(signed16, unsigned16), std::tuple(-1, 0xFFFF));
}

TEST_F(Platform, FilesBehaveAsUnderDos)
{
    // Returns the first 100 bytes at most, or "missing" if the file does not open, so an empty
    // file and a refused one stay distinct.
    const auto read = [](const char* name, const char* mode) {
        std::string text = "missing";
        if (std::FILE* file = platform::OpenFile(name, mode)) {
            text.resize(100);
            text.resize(std::fread(text.data(), 1, text.size(), file));
            std::fclose(file);
        }
        return text;
    };
    std::filesystem::create_directory("Sub");
    pc.Write("Sub/both", "lower");
    // Two names that differ in case alone need a case-sensitive file system. The exact spelling
    // then decides between them, although the directory is found under either case.
    pc.Write("Sub/BOTH", "upper");
    // In text mode CR LF becomes LF, a lone CR or LF stays, and 0x1A ends the file. The escape
    // ends before the 'h', which is no hex digit.
    pc.Write("Sub/text.txt", "a\r\nb\nc\r\x1Ahidden");
    EXPECT_EQ(read("SUB/both", "rb"), "lower");
    EXPECT_EQ(read("sub\\BOTH", "rb"), "upper");
    EXPECT_EQ(read("SUB/TEXT.TXT", "rt"), "a\nb\nc\r");
    EXPECT_EQ(read("SUB", "rb"), "missing");

    // The order matters: "wt" empties the file and "at" adds to it, which leaves two lines, each
    // LF stored as CR LF.
    for (const char* mode : {"wt", "at"}) {
        std::FILE* file = platform::OpenFile("SUB/TEXT.TXT", mode);
        std::fputs("line\n", file);
        std::fclose(file);
    }
    EXPECT_EQ(pc.Read("Sub/text.txt"), "line\r\nline\r\n");
}

TEST_F(Platform, OnlyOrdinaryFilesOpenAndNoneOfThePcsOwn)
{
    namespace fs = std::filesystem;
    ASSERT_EQ(pc.Run("klexist").status, 0);
    // Kept for comparison, since an open with "wt" or "wb" that got through would empty the file
    // before returning.
    const std::string settings = pc.Read("ixora-pc.cfg");
    const std::string flash = pc.Read("ixora-pc/board0.nv");
    fs::create_directory("sub");
    pc.Write("sub/file", "text");
    fs::create_hard_link("ixora-pc/board0.nv", "hard");
    fs::create_hard_link("ixora-pc.cfg", "settings");
    fs::create_symlink("ixora-pc.cfg", "soft");
    fs::create_directory_symlink("ixora-pc", "state");
    // A dangling link: opening it for writing would create "made", which must still be absent at
    // the end.
    fs::create_symlink("made", "nowhere");
    fs::create_symlink("file", "sub/link");
    // An ordinary fopen of a FIFO waits for the other end, so a missing refusal may show as a
    // hang.
    ASSERT_EQ(mkfifo("fifo", 0666), 0);
    for (const auto& [name, mode] : {std::pair{"IXORA-PC.CFG", "wt"},
                                     {"./sub/../ixora-pc.cfg", "rt"},
                                     {"ixora-pc/board0.nv", "rb"},
                                     {"Ixora-PC/new", "wb"},
                                     {"hard", "wb"},
                                     {"settings", "at"},
                                     {"soft", "at"},
                                     {"state/board0.ram", "rb"},
                                     {"state/new", "wb"},
                                     {"nowhere", "wb"},
                                     {"fifo", "rb"},
                                     {"fifo", "wb"},
                                     {"/dev/zero", "rb"},
                                     {"/dev/null", "wb"},
                                     {"sub", "rb"}}) {
        std::FILE* file = platform::OpenFile(name, mode);
        EXPECT_EQ(file, nullptr) << name << " " << mode;
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    EXPECT_EQ(pc.Read("ixora-pc.cfg"), settings);
    // Compared inside EXPECT_TRUE, so a failure does not print the whole contents.
    EXPECT_TRUE(pc.Read("ixora-pc/board0.nv") == flash);
    // Beside the board's two files, only the drafts that hold the room for its save.
    EXPECT_EQ(std::ranges::count_if(fs::directory_iterator("ixora-pc"), fs::directory_iterator(),
                                    [](const fs::directory_entry& entry) {
                                        return !entry.path().filename().string().ends_with(".new");
                                    }),
              2);
    EXPECT_FALSE(fs::exists("made"));

    // Links are not refused as such: this one leads to sub/file, an ordinary file, and is found in
    // another case.
    std::FILE* linked = platform::OpenFile("SUB/LINK", "rt");
    ASSERT_NE(linked, nullptr);
    std::fclose(linked);
}

TEST_F(Platform, SameFileComparesFilesNotNames)
{
    namespace fs = std::filesystem;
    fs::create_directory("sub");
    pc.Write("file", "");
    pc.Write("other", "");
    fs::create_hard_link("file", "sub/hard");
    fs::create_symlink("../file", "sub/soft");
    // Names that exist are compared by the file they lead to. For a name with no file yet, the
    // directory and the name without its case decide, so "new" equals "NEW" but not "sub/new".
    for (const auto& [first, second, same] : {std::tuple{"file", "FILE", true},
                                              {"file", "sub/hard", true},
                                              {"sub/soft", "./file", true},
                                              {"sub/../file", "sub\\soft", true},
                                              {"file", "other", false},
                                              {"new", "NEW", true},
                                              {"new", "sub/new", false},
                                              {"new", "file", false},
                                              {"file", "sub/file", false}}) {
        EXPECT_EQ(platform::SameFile(first, second), same) << first << " " << second;
    }
}

TEST_F(Platform, AFileThatIsOpenAlreadyAsAnotherIsLeftAsItWas)
{
    namespace fs = std::filesystem;
    fs::create_directory("sub");
    pc.Write("log", "kept");
    fs::create_hard_link("log", "sub/hard");
    fs::create_symlink("../log", "sub/soft");
    std::FILE* const log = platform::OpenFile("log", "at");
    ASSERT_NE(log, nullptr);
    // The list may hold null entries, which match nothing.
    std::FILE* const others[] = {nullptr, log};
    for (const auto& [name, mode] :
         {std::pair{"LOG", "wb"}, {"sub/hard", "wt"}, {"sub/soft", "at"}, {"sub/../log", "rb"}}) {
        std::FILE* file = platform::OpenFile(name, mode, others);
        EXPECT_EQ(file, nullptr) << name << " " << mode;
        if (file != nullptr) {
            std::fclose(file);
        }
    }
    // Read while the log is still open; a "wb" that got through would have left it empty.
    EXPECT_EQ(pc.Read("log"), "kept");
    std::FILE* other = platform::OpenFile("sub/other", "wt", others);
    ASSERT_NE(other, nullptr);
    std::fclose(other);
    std::fclose(log);
}

TEST_F(Platform, WindowsAnswerOnlyWhenOpenAndCollideAsOnABus)
{
    Fit("boards = 2");
    for (const char* command : {"klboot", "klboot BN=1"}) {
        ASSERT_EQ(pc.Run(command).status, 0);
    }
    const auto peek = [](platform::HostAddress address) {
        uint8_t byte = 0;
        platform::ReadHostMemory(address, {&byte, 1});
        return byte;
    };
    // The values choose what each board shows at 0xD0000: 1 puts offset 0x400 of board 0 there,
    // and 2 puts offset 0x800 of board 1.
    platform::PortOut16(0x284, 1);
    platform::PortOut16(0x684, 2);
    const uint8_t written = 0x3C;
    platform::WriteHostMemory(0xD0000, {&written, 1});
    EXPECT_EQ(Hardware(0).state.ram.bytes[0x400], 0x3C);
    // One write reached both boards. The exchange checks that and leaves a different byte here, so
    // that the two now disagree.
    EXPECT_EQ(std::exchange(Hardware(1).state.ram.bytes[0x800], 0x0F), 0x3C);
    // Both boards answer and their bytes are ANDed: 0x3C & 0x0F = 0x0C.
    EXPECT_EQ(peek(0xD0000), 0x0C);
    EXPECT_EQ(peek(0xD2000), 0xFF);
    // Takes board 1 off the address, so board 0's byte reads back unmixed.
    platform::PortOut16(0x680, 0);
    EXPECT_EQ(peek(0xD0000), 0x3C);
    EXPECT_EQ(peek(0), 0xFF);
}

TEST_F(Platform, SharedDataChangedWithInterruptsOnEndsTheProgram)
{
    {
        // Interrupts are off until the closing brace, so the same call passes here and ends the
        // program below.
        const platform::InterruptsOff guard;
        platform::AssertInterruptsOff("the queue");
    }
    // The call dies in a child process, and the pattern is matched against that child's standard
    // error.
    EXPECT_DEATH(platform::AssertInterruptsOff("the queue"),
                 "interrupts are on where the program changes the queue");
}
