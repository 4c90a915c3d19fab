// The simulated PC in the current directory, and the processor's side of it: the interrupt flag and vectors,
// and the tie between PC time and wall time.
#pragma once

#include "pc.h"
#include "platform.h"

namespace platform {

class Machine {
public:
    Machine();

    // Every platform call ends here: the moment at which an interrupt can be taken.
    void EndCall()
    {
        if (pc.Now() >= nextPause_) {
            KeepToWallClock();
        }
        while (interruptsEnabled) {
            const std::optional<uint8_t> vector = pc.AcknowledgeInterrupt();
            if (!vector) {
                break;
            }
            interruptsEnabled = false;
            ++handlersRunning;
            vectors[*vector]();
            --handlersRunning;
            interruptsEnabled = true;
        }
    }

    // Waits, taking interrupts as they come.
    void WaitUntil(sim::Duration end);

    // The recording first, so that nothing on the screen or in a log is ahead of it.
    void Flush() const
    {
        pc.FlushRecording();
        std::fflush(nullptr);
    }

    const sim::Settings settings;
    const bool atTerminal;
    const bool realTime;
    sim::Pc pc;
    bool interruptsEnabled = true;
    int handlersRunning = 0;
    std::array<InterruptHandler, 256> vectors;

private:
    void KeepToWallClock();

    std::chrono::steady_clock::time_point wallStart_ = std::chrono::steady_clock::now();
    sim::Duration nextPause_;
};

// What the program has as its own from its start, which the recording must never become: its standard output
// and error, and the files that its command line names.
std::vector<sim::ProgramFile> FilesOfTheProgram();

// The first call starts the machine. If it cannot be started, the program ends with one line on standard
// error and status 125.
Machine& TheMachine();

// Ends the program, because the PC cannot serve it, with one line on standard error and status 125. Nothing
// is saved, and the recording's draft is taken away.
[[noreturn]] void GiveUp(const std::string& cause);

// Saves the boards and lets go of the directory. It happens by itself when the program exits.
void StopMachine();

} // namespace platform
