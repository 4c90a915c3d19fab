// A program running at a (pseudo-)terminal.
#pragma once

#include "pc_directory.h"

class Terminal {
public:
    // `inChild` prepares the child process.
    Terminal(const PcDirectory& pc, const std::string& command, const std::function<void()>& inChild = {});
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void Type(const std::string& keys) const;

    // What has appeared since the last call, up to and with `text`; or all of it, if the text never comes.
    std::string ReadUntil(const std::string& text);

    // Whether the terminal is as a shell expects it.
    bool Echoes() const;

    pid_t Process() const { return child_; }
    void Kill() const;
    // True once the program has stopped, and false if it ended instead. Either stays to be awaited.
    bool AwaitStop() const;
    void Continue() const;
    int AwaitExit(rusage* usage = nullptr);

private:
    int keyboard_ = -1;
    int tty_ = -1;
    pid_t child_ = -1;
};
