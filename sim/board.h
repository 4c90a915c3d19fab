// An Ixora-2 board: its chips, and how they are wired to each other and to the ISA bus.
#pragma once

#include "cable.h"
#include "clock_switch.h"
#include "codec.h"
#include "dtmf_transceiver.h"
#include "flash.h"
#include "fpga.h"
#include "framer.h"
#include "hdlc_controller.h"
#include "host_registers.h"
#include "processor.h"
#include "ram.h"
#include "settings.h"
#include "time_space_switch.h"

#include <span>

namespace sim {

constexpr std::array<uint8_t, 2> kCodecDataLines = {0x04, 0x08};

// What survives power-off.
struct NonVolatileState {
    FlashCells flash;
    ClockSwitchCells clockSwitch;

    // Whether every field holds a value that the chips can come to: a saved state may have been changed.
    bool Intact() const { return clockSwitch.Intact(); }
};

// The chips that share the device reset.
struct Devices {
    std::array<Framer, 2> framers;
    TimeSpaceSwitch timeSpaceSwitch;
    std::array<uint8_t, 2> unused{};
    std::array<Codec, 2> codecs{Codec(kCodecDataLines[0]), Codec(kCodecDataLines[1])};
    std::array<DtmfTransceiver, 2> dtmf;

    bool Intact() const;
};

// Everything else.
struct VolatileState {
    Duration uptime{}; // at the start of the current frame
    HostRegisters host;
    bool presence = false;
    uint8_t latchedSources = 0;
    std::array<uint8_t, 2> unused1{};
    std::array<Fpga, 2> fpgas;
    std::array<uint8_t, 4> unused2{};
    Flash flash;
    ClockSwitch clockSwitch;
    Devices devices;
    hdlc::Controller hdlc;
    Processor processor;
    bool processorHalted = true;
    std::array<uint8_t, 7> unused3{};
    Duration unfedFor{}; // since the processor's reset: nothing on this board feeds its watchdogs
    Ram ram;

    bool Intact() const;
};

class Board {
public:
    // Fresh from the factory, and just powered. `sinceFrame` is how far the PC's clock is into the frame.
    Board(uint16_t ioBase, const Duration& sinceFrame);

    // The ISA bus. A board that is not addressed reads as all ones, and boards that collide are ANDed.
    // Memory accesses are for a board whose window they reach.
    uint8_t ReadPort(uint16_t port);
    void WritePort(uint16_t port, uint8_t value);
    void AndMemoryInto(uint32_t hostAddress, std::span<uint8_t> bytes);
    void WriteMemory(uint32_t hostAddress, std::span<const uint8_t> bytes);
    bool WindowReaches(uint32_t hostAddress, size_t length) const
    {
        const uint32_t window = state.host.MemoryWindowAddress();
        return hostAddress + length > window && hostAddress < window + state.host.MemoryWindowSize() &&
               FpgasLoaded();
    }
    uint16_t IrqLines() const { return irqLines_; }

    // The board's own I/O space.
    uint8_t ReadRegister(uint16_t reg);
    void WriteRegister(uint16_t reg, uint8_t value);

    void RunFrame();

    Defect defect = Defect::None;
    Cable cable;
    NonVolatileState kept;
    VolatileState state;

private:
    // The part of a host access that falls into the memory window.
    struct WindowAccess {
        size_t skipped = 0;
        size_t length = 0;
        uint32_t address = 0;
    };

    Duration Now() const { return state.uptime + sinceFrame_; }
    bool FpgasLoaded() const { return state.fpgas[0].Loaded() && state.fpgas[1].Loaded(); }
    uint8_t ExpiredWatchdogs() const;
    uint8_t InterruptStatus() const;
    void DriveIrqLines();
    uint8_t ReadHostRegister(int offset);
    void WriteHostRegister(int offset, uint8_t value);
    void WriteControl(uint8_t before, uint8_t value);
    void ApplyResets();
    WindowAccess ThroughWindow(uint32_t hostAddress, size_t length) const;
    void RunProcessor();
    Slots RunVoice(const Slots& received);

    uint16_t ioBase_;
    uint16_t irqLines_ = 0; // they change only with a frame, or a port access that this board answers
    const Duration& sinceFrame_;
};

} // namespace sim
