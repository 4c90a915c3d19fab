// The simulated PC: one clock, an ISA bus with up to four boards, the interrupt controllers and the timer.
// Its processor is the program that calls it, and time passes only in those calls.
#pragma once

#include "board.h"
#include "interrupt_controllers.h"
#include "timer.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace sim {

// A file as the system knows it, whatever names lead to it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileIdentity&) const = default;

    static std::optional<FileIdentity> Of(int descriptor);
    static std::optional<FileIdentity> Of(const std::filesystem::path& file); // where its links lead
};

// A file of the program's own, on which the recording must never land: where its output goes, one that its
// command line names, one that it opened. Known by its name, by the file itself, or by both.
struct ProgramFile {
    std::filesystem::path name;
    std::optional<FileIdentity> identity;
    std::string what; // as in "record: x is the program's standard output"
};

class Pc {
public:
    // The PC that a directory holds, with its boards as the last program left them. The program's files are
    // those that it has from its start. Throws SetUpError.
    Pc(std::filesystem::path directory, const Settings& settings, Duration timeOfDay,
       std::vector<ProgramFile> programFiles = {});
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    // Lets the boards run on for a moment, puts the recording in place and writes the boards back. Gives what
    // the program is to be told of its recording: that it stopped early, or stayed in its draft. Throws
    // SetUpError where the boards cannot be saved, with the recording back in its draft for AbandonRecording.
    std::optional<std::string> EndProgram();

    // For a program that ends without EndProgram and changes nothing: takes the draft of the recording away,
    // and what held the room for the save.
    void AbandonRecording();
    void AbandonSave();

    // Writes out what the recording holds so far, so that a program killed from now on leaves it.
    void FlushRecording() const;

    // Whether a file is the PC's own: its settings, or anything in its state directory. That is the hardware,
    // which no program can open. The file need not exist yet.
    bool Holds(const std::filesystem::path& file) const;

    // Throws SetUpError if a file that the program is about to open, in any way, is the recording, its draft
    // or the file played: the recording would be put in its place at the end, and a file played is the
    // line's, not the program's. Compared as Holds compares, and the file need not exist yet.
    void ProveNotATap(const std::filesystem::path& file) const;

    // A file that the program has opened, by the name that led to it, is the program's from now on.
    void Opened(const std::filesystem::path& name, int descriptor);

    uint8_t ReadPort(uint16_t port);
    void WritePort(uint16_t port, std::span<const uint8_t> bytes);
    void ReadMemory(uint32_t address, std::span<uint8_t> bytes);
    void WriteMemory(uint32_t address, std::span<const uint8_t> bytes);

    std::optional<uint8_t> AcknowledgeInterrupt() { return interrupts_.Acknowledge(); }

    // Time that the processor spends working, and time that it spends waiting.
    void Work(Duration time)
    {
        workingTime_ += time;
        Wait(time);
    }

    void Wait(Duration time)
    {
        sinceFrame_ += time;
        while (sinceFrame_ >= kFrameTime) {
            RunFrame();
        }
    }

    Duration Now() const { return frameStart_ + sinceFrame_; } // since the program began
    Duration UntilNextFrame() const { return kFrameTime - sinceFrame_; }
    Duration WorkingTime() const { return workingTime_; }

    Board& BoardInSlot(int number) { return *boards_.at(number); }

private:
    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    // How the recording was put in place, so that it can be taken back.
    enum class Placed { kAtAFreeName, kInExchange, kOverTheFile };

    std::vector<const Board*> Fitted() const;
    void OpenTaps(const Settings& settings);
    void ProveRecordingMayLand(const std::filesystem::path& name, const std::string& shown) const;
    void BeginRecording();
    Placed PutRecordingInPlace(const std::filesystem::path& place);
    void TakeBackRecording(const std::filesystem::path& place, Placed placed);
    std::optional<std::string> FinishRecording();
    std::filesystem::path Recording() const;
    const std::filesystem::path& Draft() const { return draftPath_; } // beside where the recording goes
    std::string Shown(const std::filesystem::path& file) const;       // as a message names it
    void RunFrame();
    void SampleIrqLines();

    std::filesystem::path directory_;
    Duration startOfProgram_; // after midnight
    Duration frameStart_{};
    Duration sinceFrame_{};
    Duration workingTime_{};
    InterruptControllers interrupts_;
    Timer timer_;
    std::vector<std::unique_ptr<Board>> boards_;
    std::filesystem::path record_; // as the settings name them; empty if there is none
    std::filesystem::path play_;
    std::vector<ProgramFile> programFiles_;
    std::filesystem::path draftPath_;
    std::vector<char> draftBuffer_;               // outlives the file that it serves
    std::unique_ptr<std::FILE, CloseFile> draft_; // while the recording is being made
    FileIdentity draftIdentity_;
    bool draftIsTheRecording_ = false; // and so is to be taken away with it
    bool roomHeld_ = false;            // by drafts that the save will write over
};

} // namespace sim
