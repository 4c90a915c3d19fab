// What the documents show, run again, so that no command or excerpt in them can drift from the programs.
//
// A session is a fenced block, in README.md or in docs/*.md, whose first line begins with "$ ". Each line
// that begins so is a command, which goes on in the lines that begin with "> " under it. The lines after it
// are an excerpt of what the command prints, standard output and standard error together:
//
//   ...          stands for any number of lines, none included;
//   text ...     stands for a line that begins with "text ";
//
// and every other line has to come as it is, in its place. Blanks at the ends of lines are not compared.
//
// A session runs in one shell, on a PC of its own: a new directory that holds copies of board.cfg and
// voicemsg.ul, as a newcomer's would. Its board has been through `klboot` and `klconfig board.cfg`, unless
// the line before the block is "<!-- a new PC -->", when it is fresh from the factory. The programs are on
// the path, and standard input is empty, so a command that wants keys pipes them itself. Blocks that do not
// begin with "$ " (`make demo`, a grammar, a file's contents) are not run.
#include "pc_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <span>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* kNewPcMarker = "<!-- a new PC -->";
constexpr const char* kPrompt = "$ ";
constexpr const char* kMorePrompt = "> ";
constexpr const char* kAnyLines = "...";
constexpr const char* kAnyRest = " ...";

// What the shell prints before each command, so that the output can be cut into the commands' shares.
constexpr const char* kSeparator = "\036";

struct Command {
    std::string line;
    std::vector<std::string> excerpt;
};

struct Session {
    std::string name; // for the test's name: the document and the line where the block begins
    std::string place;
    bool onNewPc = false;
    std::vector<Command> commands;
};

std::string WithoutTrailingBlanks(std::string line)
{
    line.erase(line.find_last_not_of(" \t\r") + 1);
    return line;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(WithoutTrailingBlanks(line));
    }
    return lines;
}

bool IsFence(const std::string& line) { return line.starts_with("```"); }

std::optional<Session> SessionOf(const std::vector<std::string>& block)
{
    if (block.empty() || !block.front().starts_with(kPrompt)) {
        return std::nullopt;
    }
    Session session;
    for (const std::string& line : block) {
        if (line.starts_with(kPrompt)) {
            session.commands.push_back({line.substr(std::string_view(kPrompt).size()), {}});
        } else if (line.starts_with(kMorePrompt) && session.commands.back().excerpt.empty()) {
            session.commands.back().line += "\n" + line.substr(std::string_view(kMorePrompt).size());
        } else {
            session.commands.back().excerpt.push_back(line);
        }
    }
    return session;
}

std::vector<Session> SessionsIn(const fs::path& document)
{
    std::ifstream stream(document);
    const std::vector<std::string> lines = Lines(std::string(std::istreambuf_iterator<char>(stream), {}));
    std::vector<Session> sessions;
    for (size_t at = 0; at < lines.size(); ++at) {
        if (!IsFence(lines[at])) {
            continue;
        }
        const size_t opening = at;
        std::vector<std::string> block;
        while (++at < lines.size() && !IsFence(lines[at])) {
            block.push_back(lines[at]);
        }
        if (std::optional<Session> session = SessionOf(block)) {
            const std::string line = std::to_string(opening + 1);
            session->name = document.stem().string() + "_line_" + line;
            std::ranges::replace_if(
                session->name, [](char c) { return std::isalnum(c) == 0; }, '_');
            session->place = fs::relative(document, IXORA_SOURCE_DIR).string() + ":" + line;
            session->onNewPc = opening > 0 && lines[opening - 1] == kNewPcMarker;
            sessions.push_back(std::move(*session));
        }
    }
    return sessions;
}

std::vector<Session> AllSessions()
{
    std::vector<fs::path> documents = {fs::path(IXORA_SOURCE_DIR) / "README.md"};
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(IXORA_SOURCE_DIR) / "docs")) {
        if (entry.path().extension() == ".md") {
            documents.push_back(entry.path());
        }
    }
    std::sort(documents.begin() + 1, documents.end());
    std::vector<Session> sessions;
    for (const fs::path& document : documents) {
        for (Session& session : SessionsIn(document)) {
            sessions.push_back(std::move(session));
        }
    }
    return sessions;
}

// Each command's $? is still the one before it when the next command runs.
std::string ScriptOf(const Session& session)
{
    std::string script;
    for (const Command& command : session.commands) {
        script += std::string("status=$?; printf '\\n") + kSeparator + "\\n'; (exit $status)\n" +
                  command.line + "\n";
    }
    return script;
}

// Standard output and error together, as a terminal would show them.
std::string RunScript(const PcDirectory& pc, const std::string& script)
{
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    const pid_t child = fork();
    if (child == 0) {
        fs::current_path(pc.Path());
        const std::string path = std::string(IXORA_BUILD_DIR "/bin:") + std::getenv("PATH");
        setenv("PATH", path.c_str(), 1);
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        execl("/bin/sh", "sh", "-c", script.c_str(), nullptr);
        _exit(127);
    }
    close(ends[1]);
    std::string output;
    std::array<char, 4096> chunk;
    for (ssize_t got; (got = read(ends[0], chunk.data(), chunk.size())) != 0;) {
        if (got > 0) {
            output.append(chunk.data(), got);
        } else if (errno != EINTR) {
            break;
        }
    }
    close(ends[0]);
    AwaitExit(child, nullptr);
    return output;
}

// What each command printed: the text between two separators, less the line end that comes before the second.
std::vector<std::vector<std::string>> Shares(const std::string& output)
{
    const std::string separator = std::string("\n") + kSeparator + "\n";
    std::vector<std::vector<std::string>> shares;
    size_t at = output.find(separator);
    while (at != std::string::npos) {
        const size_t begin = at + separator.size();
        at = output.find(separator, begin);
        shares.push_back(
            Lines(output.substr(begin, at == std::string::npos ? std::string::npos : at - begin)));
    }
    return shares;
}

bool LineMatches(const std::string& shown, const std::string& printed)
{
    if (shown.ends_with(kAnyRest)) {
        return printed.starts_with(shown.substr(0, shown.size() - std::string_view(kAnyRest).size() + 1));
    }
    return shown == printed;
}

bool ExcerptMatches(std::span<const std::string> shown, std::span<const std::string> printed)
{
    if (shown.empty()) {
        return printed.empty();
    }
    if (shown.front() == kAnyLines) {
        for (size_t skipped = 0; skipped <= printed.size(); ++skipped) {
            if (ExcerptMatches(shown.subspan(1), printed.subspan(skipped))) {
                return true;
            }
        }
        return false;
    }
    return !printed.empty() && LineMatches(shown.front(), printed.front()) &&
           ExcerptMatches(shown.subspan(1), printed.subspan(1));
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += "    " + line + "\n";
    }
    return text;
}

class Documents : public testing::TestWithParam<Session> {};

TEST_P(Documents, ShowWhatTheProgramsPrint)
{
    const Session& session = GetParam();
    PcDirectory pc;
    if (!session.onNewPc) {
        ASSERT_TRUE(pc.BringIntoService());
        for (const char* scratch : {".keys", ".out", ".err"}) {
            fs::remove(pc.Path() / scratch);
        }
    }
    pc.Write("board.cfg", DefaultCommandFile());
    fs::copy_file(IXORA_BUILD_DIR "/voicemsg.ul", pc.Path() / "voicemsg.ul");

    const std::vector<std::vector<std::string>> shares = Shares(RunScript(pc, ScriptOf(session)));
    ASSERT_EQ(shares.size(), session.commands.size()) << session.place;
    for (size_t i = 0; i < shares.size(); ++i) {
        const Command& command = session.commands[i];
        EXPECT_TRUE(ExcerptMatches(command.excerpt, shares[i]))
            << session.place << ": $ " << command.line << "\nshows\n"
            << Joined(command.excerpt) << "but prints\n"
            << Joined(shares[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, Documents, testing::ValuesIn(AllSessions()),
                         [](const testing::TestParamInfo<Session>& test) { return test.param.name; });

} // namespace
