/*
 * Runs a program on a pseudo-terminal, with the test holding the keyboard and screen end. The
 * child's number is the shared state: AwaitExit collects the child and sets it to -1, so the
 * destructor kills only one still uncollected. Signals must be sent before that, since kill()
 * takes -1 as every process it may reach.
 */
#include "terminal.h"

#include <csignal>
#include <stdexcept>
#include <utility>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

Terminal::Terminal(const PcDirectory& pc, const std::string& command, const std::function<void()>& inChild)
{
    if (openpty(&keyboard_, &tty_, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    child_ = fork();
    if (child_ == 0) {
        // A test runner may have been started in the background, where Ctrl-C is ignored.
        std::signal(SIGINT, SIG_DFL);
        close(keyboard_);
        // Makes the terminal the controlling one, so that a typed Ctrl-C becomes a signal.
        login_tty(tty_);
        if (inChild) {
            inChild();
        }
        pc.Execute(command);
    }
}

Terminal::~Terminal()
{
    if (child_ > 0) {
        Kill();
        AwaitExit();
    }
    close(keyboard_);
    close(tty_);
}

void Terminal::Type(const std::string& keys) const
{
    if (write(keyboard_, keys.data(), keys.size()) != std::ssize(keys)) {
        throw std::runtime_error("cannot type");
    }
}

// Returns what was seen even if the text never came. The patience starts afresh with each
// character.
std::string Terminal::ReadUntil(const std::string& text)
{
    constexpr int kPatienceMs = 60000;
    std::string seen;
    pollfd screen{keyboard_, POLLIN, 0};
    for (char character = 0;
         !seen.ends_with(text) && poll(&screen, 1, kPatienceMs) > 0 && read(keyboard_, &character, 1) == 1;) {
        seen += character;
    }
    return seen;
}

bool Terminal::Echoes() const
{
    termios modes{};
    return tcgetattr(keyboard_, &modes) == 0 && (modes.c_lflag & (ECHO | ICANON)) == (ECHO | ICANON);
}

void Terminal::Kill() const { kill(child_, SIGKILL); }

bool Terminal::AwaitStop() const
{
    siginfo_t info{};
    // WEXITED ends the wait if the child exits instead of stopping, and WNOWAIT leaves its status
    // for AwaitExit.
    return waitid(P_PID, child_, &info, WSTOPPED | WEXITED | WNOWAIT) == 0 && info.si_code == CLD_STOPPED;
}

void Terminal::Continue() const { kill(child_, SIGCONT); }

int Terminal::AwaitExit(rusage* usage) { return ::AwaitExit(std::exchange(child_, -1), usage); }
