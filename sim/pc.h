// The simulated PC: one clock, an ISA bus with up to four boards, the interrupt controllers and the timer.
// Its processor is the program that calls it, and time passes only in those calls.
#pragma once

#include "board.h"
#include "interrupt_controllers.h"
#include "timer.h"

#include <memory>
#include <vector>

namespace sim {

class Pc {
public:
    // The PC that a directory holds, with its boards as the last program left them. Throws SetUpError.
    Pc(std::filesystem::path directory, const Settings& settings, Duration timeOfDay);
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    // Lets the boards run on for a moment and writes them back, then the recording. Throws SetUpError.
    void EndProgram();

    // Whether a file is the PC's own: its settings, or anything in its state directory. That is the hardware,
    // which no program can open. The file need not exist yet.
    bool Holds(const std::filesystem::path& file) const;

    // Throws SetUpError if a file that the program is about to open, in any way, is the recording or the file
    // played: the recording would be written over it at the end, and a file played is the line's, not the
    // program's. Compared as Holds compares, and the file need not exist yet.
    void ProveNotATap(const std::filesystem::path& file) const;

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
    std::vector<const Board*> Fitted() const;
    void OpenTaps(const Settings& settings);
    void WriteRecording() const;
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
};

} // namespace sim
