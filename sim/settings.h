// ixora-pc.cfg: what the simulated PC is fitted with.
#pragma once

#include "bus.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace sim {

constexpr const char* kSettingsFile = "ixora-pc.cfg";

// Why a PC cannot be used, in one line.
struct SetUpError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whether a file that the PC reads or writes is an ordinary one, or not there at all. A device would never
// end and a FIFO would never open, and a link that leads nowhere would make its target somewhere else.
enum class FileKind { kAbsent, kOrdinary, kOther };
FileKind KindOf(const std::filesystem::path& file);

enum class ClockMode { Auto, Real, Free };

// Something broken on every board, for diagnostics and error paths to find.
enum class Defect {
    None,
    FramerBit,        // bit 0 of Li0's register 0x0B is stuck at 1
    SwitchBit,        // bit 0 of the switch's data register is stuck at 1
    RamCell,          // bit 0 of one byte of RAM is stuck at 1
    ClockSwitchId,    // the clock switch gives another identity
    DeafDtmf,         // DT0 hears nothing
    Processor,        // the processor executes nothing
    Watchdog,         // an operating system runs on the processor and feeds its watchdog; no application does
    AppWatchdog,      // an application runs on the processor and feeds its watchdog; no operating system does
    HardwareWatchdog, // the processor's hardware watchdog runs out, beside the software ones
    HdlcRefuses,      // every Action Request is refused
    HdlcSilent,       // no Action Request is answered
};

struct Settings {
    int boards = 1;
    std::vector<uint16_t> ioBases{0x280}; // one for each board, or that of board 0, the others 0x400 apart
    bool cable = true;
    ClockMode clock = ClockMode::Auto;
    Duration keyGap = 250ms;
    uint32_t bitErrorEvery = 0;
    std::filesystem::path record;
    std::filesystem::path play;
    Defect broken = Defect::None;
    Duration startTime{}; // of a free-running clock, after midnight
};

// The defaults where the directory has no settings file. Throws SetUpError.
Settings ReadSettings(const std::filesystem::path& directory);

} // namespace sim
