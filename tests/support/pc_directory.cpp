#include "pc_directory.h"

#include <fstream>
#include <sstream>

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
}

std::string DefaultCommandFile() { return ReadFile(IXORA_SOURCE_DIR "/utilities/klconfig/board.cfg"); }

namespace {

// A test that is killed at its time-out cannot tidy up, and the children that it leaves are killed with it.
// So a process that is nobody's child waits until every copy of the pipe's other end is closed, as it is when
// the test ends in any way, and then takes the directory away.
int Guard(const fs::path& path)
{
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    const pid_t middle = fork();
    if (middle == 0) {
        if (fork() == 0) {
            close_range(0, ends[0] - 1, 0);
            close_range(ends[0] + 1, ~0U, 0);
            char ignored = 0;
            while (read(ends[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            std::error_code unused;
            fs::remove_all(path, unused);
        }
        _exit(0);
    }
    waitpid(middle, nullptr, 0);
    close(ends[0]);
    return ends[1];
}

} // namespace

PcDirectory::PcDirectory()
{
    std::string name = fs::temp_directory_path() / "ixora-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("cannot make " + name);
    }
    path_ = name;
    guard_ = Guard(path_);
}

PcDirectory::~PcDirectory()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    close(guard_);
}

void PcDirectory::Write(const std::string& name, const std::string& bytes) const
{
    std::ofstream(path_ / name, std::ios::binary) << bytes;
}

void PcDirectory::CyclePower() const
{
    for (const char board : {'0', '1', '2', '3'}) {
        fs::remove(path_ / "ixora-pc" / (std::string("board") + board + ".ram"));
    }
}

void PcDirectory::Execute(const std::string& command) const
{
    fs::current_path(path_);
    execl("/bin/sh", "sh", "-c", ("exec '" IXORA_BUILD_DIR "/bin/'" + command).c_str(), nullptr);
    _exit(127);
}

Outcome PcDirectory::Run(const std::string& command, const std::string& keys,
                         const std::function<void()>& inChild) const
{
    Write(".keys", keys);
    const pid_t child = fork();
    if (child == 0) {
        if (inChild) {
            inChild();
        }
        Execute(command + " <.keys >.out 2>.err");
    }
    Outcome outcome;
    outcome.status = AwaitExit(child, &outcome.usage);
    outcome.out = Read(".out");
    outcome.err = Read(".err");
    return outcome;
}

bool PcDirectory::BringIntoService() const
{
    Write("board.cfg", DefaultCommandFile());
    return Run("klboot").status == 0 && Run("klconfig board.cfg").status == 0;
}

int AwaitExit(pid_t child, rusage* usage)
{
    int status = 0;
    wait4(child, &status, 0, usage);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
