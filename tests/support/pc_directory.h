// A temporary directory, and so a new PC, in which the real programs can be run.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include <sys/resource.h>

struct Outcome {
    int status = 0; // as a shell gives it
    std::string out;
    std::string err;
    rusage usage{};
};

std::string ReadFile(const std::filesystem::path& path);

// The shipped command file.
std::string DefaultCommandFile();

// Piped input that lets that much PC time pass, at the default pace.
inline std::string Pause(int milliseconds) { return std::string(milliseconds / 250, '\n'); }

class PcDirectory {
public:
    PcDirectory();
    ~PcDirectory();
    PcDirectory(const PcDirectory&) = delete;
    PcDirectory& operator=(const PcDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const { return ReadFile(path_ / name); }
    void Set(const std::string& settings) const { Write("ixora-pc.cfg", settings + "\n"); }
    void CyclePower() const;

    // A program's name and arguments, as a shell would split them. `inChild` prepares the child process.
    Outcome Run(const std::string& command, const std::string& keys = "",
                const std::function<void()>& inChild = {}) const;

    // KLBOOT, then KLCONFIG with the shipped command file. False if either fails.
    bool BringIntoService() const;

    // For a child process: becomes the program.
    [[noreturn]] void Execute(const std::string& command) const;

private:
    std::filesystem::path path_;
    int guard_ = -1; // while it is open, the directory stays
};

// Waits for a child, and gives its status as a shell would.
int AwaitExit(pid_t child, rusage* usage);
