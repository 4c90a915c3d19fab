#include "machine.h"

#include "state_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Pic = sim::InterruptControllers;

constexpr int kUnusablePcStatus = 125;

// How far PC time may run ahead of the wall before the program sleeps.
constexpr sim::Duration kPauseInterval = 10ms;

Machine* machine = nullptr;
std::array<int, 2> directoryLocks = {-1, -1};

} // namespace

void GiveUp(const std::string& cause)
{
    if (machine != nullptr) {
        machine->pc.AbandonRecording();
        machine->pc.AbandonSave();
    }
    std::fflush(nullptr);
    std::fprintf(stderr, "ixora-pc: %s\n", cause.c_str());
    std::quick_exit(kUnusablePcStatus);
}

namespace {

// A lock is on a directory itself, so taking it creates nothing, and it ends with the process. A directory
// that cannot be locked is refused as one that another program holds: unlocked, two programs could share the
// PC, and the one that ended last would put the boards back as it had found them.
int Lock(const char* directory, const char* what, const char* taken)
{
    const int lock = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const int cause = errno;
        GiveUp(cause == EWOULDBLOCK ? taken
                                    : "cannot lock " + std::string(what) + " (" + std::strerror(cause) + ")");
    }
    return lock;
}

// The state is locked as well as the directory, whatever path leads to it: another directory's ixora-pc/ may
// be a link to this one's. So a fresh PC's state directory is made, empty, under the directory's lock: made
// only by the first save, it would have been locked by nobody until then. Where it cannot be made, the check
// at the start finds that the PC cannot be saved; where something else stands in its place, the PC is its
// directory's alone.
void LockDirectory()
{
    directoryLocks[0] =
        Lock(".", "the PC in this directory", "another program is running on the PC in this directory");
    mkdir(sim::kStateDirectory, 0777);
    std::error_code unknown;
    const std::filesystem::file_type state = std::filesystem::status(sim::kStateDirectory, unknown).type();
    if (state == std::filesystem::file_type::directory || state == std::filesystem::file_type::none) {
        directoryLocks[1] =
            Lock(sim::kStateDirectory, "the PC's state in ixora-pc",
                 "another program is running on the PC whose state is in ixora-pc, reached from "
                 "another directory");
    }
}

sim::Duration WallTimeOfDay()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 1h + local.tm_min * 1min + local.tm_sec * 1s;
}

// What the BIOS leaves on a vector that nobody has claimed.
void DismissInterrupt()
{
    constexpr uint8_t kEndOfInterrupt = 0x20;
    PortOut(Pic::kSlaveCommand, kEndOfInterrupt);
    PortOut(Pic::kMasterCommand, kEndOfInterrupt);
}

void StartMachine()
{
    LockDirectory();
    try {
        machine = new Machine;
    } catch (const std::exception& error) {
        GiveUp(error.what());
    }
    std::atexit(StopMachine);
}

} // namespace

Machine::Machine()
    : settings(sim::ReadSettings(".")), atTerminal(isatty(STDIN_FILENO) == 1),
      realTime(settings.clock == sim::ClockMode::Auto ? atTerminal : settings.clock == sim::ClockMode::Real),
      pc(std::filesystem::current_path(), settings, realTime ? WallTimeOfDay() : settings.startTime,
         FilesOfTheProgram()),
      nextPause_(realTime || atTerminal ? kPauseInterval : sim::Duration::max())
{
    vectors.fill(DismissInterrupt);
}

void Machine::WaitUntil(sim::Duration end)
{
    do {
        pc.Wait(std::clamp(end - pc.Now(), sim::Duration{}, pc.UntilNextFrame()));
        EndCall();
    } while (pc.Now() < end);
}

// Logs and the recording are flushed with the screen, so that Ctrl-C finds them up to date.
void Machine::KeepToWallClock()
{
    nextPause_ = pc.Now() + kPauseInterval;
    Flush();
    if (realTime) {
        std::this_thread::sleep_until(wallStart_ + pc.Now());
    }
}

Machine& TheMachine()
{
    if (machine == nullptr) [[unlikely]] {
        StartMachine();
    }
    return *machine;
}

void StopMachine()
{
    if (machine == nullptr) {
        return;
    }
    try {
        if (const std::optional<std::string> notice = machine->pc.EndProgram()) {
            std::fflush(nullptr);
            std::fprintf(stderr, "ixora-pc: %s\n", notice->c_str());
        }
    } catch (const std::exception& error) {
        GiveUp(error.what());
    }
    delete std::exchange(machine, nullptr);
    for (const int lock : directoryLocks) {
        close(lock);
    }
}

} // namespace platform
