// The keyboard. At a terminal a key acts at once; from a pipe or a file, input is typed at a steady pace of
// PC time, so that the same input always meets the same board.
#include "machine.h"

#include <csignal>
#include <cstdlib>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

constexpr sim::Duration kEmptyTestTime = 125us;
constexpr sim::Duration kKeyTime = 10us;
constexpr sim::Duration kLookInterval = 10ms;

constexpr char kKeyAtEndOfInput = 'q';
constexpr int kEndOfInput = -1;
constexpr int kDelete = 0x7F;
constexpr int kEraseLine = 0x15; // Ctrl-U

termios cookedTerminal;
termios rawTerminal;

std::optional<sim::Duration> nextArrival;
std::optional<char> waitingKey;

void MakeTerminalRaw() { tcsetattr(STDIN_FILENO, TCSANOW, &rawTerminal); }
void RestoreTerminal() { tcsetattr(STDIN_FILENO, TCSANOW, &cookedTerminal); }

// The handler is reset on entry, so the signal then does what it would have done.
void RestoreTerminalAndDie(int signal)
{
    RestoreTerminal();
    std::raise(signal);
}

void OnSignal(int signal, void (*handler)(int), int flags)
{
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    if (action.sa_handler != SIG_IGN) {
        action.sa_handler = handler;
        action.sa_flags = flags;
        sigaction(signal, &action, nullptr);
    }
}

// Ctrl-Z. The program stops inside raise(), and carries on from there.
void RestoreTerminalWhileStopped(int signal)
{
    RestoreTerminal();
    std::raise(signal);
    OnSignal(signal, RestoreTerminalWhileStopped, SA_RESETHAND | SA_NODEFER);
    MakeTerminalRaw();
}

void TakeTerminal()
{
    tcgetattr(STDIN_FILENO, &cookedTerminal);
    rawTerminal = cookedTerminal;
    rawTerminal.c_lflag &= ~(ICANON | ECHO);
    rawTerminal.c_cc[VMIN] = 1;
    rawTerminal.c_cc[VTIME] = 0;

    std::atexit(RestoreTerminal);
    std::at_quick_exit(RestoreTerminal);
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGABRT, SIGSEGV}) {
        OnSignal(signal, RestoreTerminalAndDie, SA_RESETHAND);
    }
    OnSignal(SIGTSTP, RestoreTerminalWhileStopped, SA_RESETHAND | SA_NODEFER);
    MakeTerminalRaw();
}

sim::Duration KeyGap(const Machine& machine)
{
    return machine.atTerminal ? sim::Duration{} : machine.settings.keyGap;
}

// The time before which nothing more is typed. The typing begins when the program first asks.
sim::Duration& NextArrival(const Machine& machine)
{
    if (!nextArrival) {
        if (machine.atTerminal) {
            TakeTerminal();
        }
        nextArrival = machine.pc.Now() + KeyGap(machine);
    }
    return *nextArrival;
}

// The next character or kEndOfInput; nothing if the typist has not got that far. A free-running PC waits for
// a pipe with its clock stopped, because how fast the pipe fills must not show.
std::optional<int> ReadCharacter(const Machine& machine)
{
    pollfd input{STDIN_FILENO, POLLIN, 0};
    while (poll(&input, 1, 0) <= 0) {
        machine.Flush();
        if (machine.atTerminal || machine.realTime) {
            NextArrival(machine) = machine.pc.Now() + kLookInterval;
            return std::nullopt;
        }
        poll(&input, 1, -1);
    }
    unsigned char character = 0;
    return read(STDIN_FILENO, &character, 1) == 1 ? character : kEndOfInput;
}

std::optional<char> NextKey(const Machine& machine)
{
    if (machine.pc.Now() < NextArrival(machine)) {
        return std::nullopt;
    }
    const std::optional<int> character = ReadCharacter(machine);
    if (!character || *character == '\r') {
        return std::nullopt;
    }
    NextArrival(machine) += KeyGap(machine);
    if (*character == '\n' && !machine.atTerminal) {
        return std::nullopt;
    }
    return *character == kEndOfInput ? kKeyAtEndOfInput : static_cast<char>(*character);
}

void Erase(std::string& line, size_t count)
{
    for (; count > 0 && !line.empty(); --count) {
        line.pop_back();
        std::fputs("\b \b", stdout);
    }
}

// The line holds only what can be seen of it.
void Edit(std::string& line, int character)
{
    if (character == '\b' || character == kDelete) {
        Erase(line, 1);
    } else if (character == kEraseLine) {
        Erase(line, line.size());
    } else if ((character >= ' ' || character == '\t') && line.size() < kLongestLine) {
        line.push_back(static_cast<char>(character));
        std::putchar(character);
    }
}

} // namespace

bool KeyWaiting()
{
    Machine& machine = TheMachine();
    if (!waitingKey) {
        waitingKey = NextKey(machine);
    }
    machine.WaitUntil(machine.pc.Now() + (waitingKey ? kKeyTime : kEmptyTestTime));
    return waitingKey.has_value();
}

char ReadKey()
{
    while (!KeyWaiting()) {
    }
    return *std::exchange(waitingKey, std::nullopt);
}

std::string ReadLine()
{
    Machine& machine = TheMachine();
    std::string line;
    while (true) {
        machine.WaitUntil(NextArrival(machine));
        const std::optional<int> character = ReadCharacter(machine);
        if (character == '\n' || character == kEndOfInput) {
            break;
        }
        if (character) {
            Edit(line, *character);
        }
    }
    std::putchar('\n');
    NextArrival(machine) += KeyGap(machine);
    machine.WaitUntil(machine.pc.Now() + kKeyTime);
    return line;
}

} // namespace platform
