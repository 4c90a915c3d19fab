/*
 * Simulates one board as the host drives it through ports and a memory window, and as it runs by
 * itself frame by frame. A port access goes to the host registers at the board's I/O base or, once
 * the FPGAs are loaded, through the port mapping in those registers to the devices. Memory
 * accesses are cut to the window and reach RAM or flash. RunFrame passes one frame of slots
 * between the devices through the switch, then runs the processor. Answered port accesses and
 * frames both end by working out the interrupt line anew.
 */
#include "board.h"

namespace sim {
namespace {

using Host = HostRegisters;

constexpr uint32_t kFlashBase = 0x3F80000;

// The board's I/O space.
constexpr uint16_t kFramers[] = {0x100, 0x180};
constexpr uint16_t kSwitch = 0x200;
constexpr uint16_t kDtmfTransceivers[] = {0x204, 0x208};
constexpr uint16_t kCodecPorts[] = {0x20D, 0x210};
constexpr uint16_t kClockSwitchPort = 0x214;

constexpr int kCodecSlots[] = {2, 3};

// Bit masks for loading one FPGA: prepare is in the kFpgaPrepare register and acts when low, clock
// and data are in kFpgaLines.
struct FpgaWiring {
    uint8_t prepare;
    uint8_t clock;
    uint8_t data;
};
constexpr FpgaWiring kFpgaWiring[] = {{0x10, 0x10, 0x04}, {0x40, 0x20, 0x08}};

constexpr Duration kWatchdogTime = 8ms;

// Far longer than a board runs, and far from where its clock would overflow.
constexpr Duration kLongestUptime = std::chrono::years(100);

constexpr uint32_t kDefectiveCell = 0x123456;

// A mask to OR into what is read, so that bit 0 of the one register reads as 1 whatever was
// written there.
uint8_t StuckBit(Defect defect, uint16_t reg)
{
    constexpr uint16_t kFramerScratch = kFramers[0] + 0x0B;
    constexpr uint16_t kSwitchData = kSwitch + 3;
    return (defect == Defect::FramerBit && reg == kFramerScratch) ||
                   (defect == Defect::SwitchBit && reg == kSwitchData)
               ? 1
               : 0;
}

// One comparison does for both ends, since the unsigned difference wraps: for first 0x200, address
// 0x1FF gives 0xFFFFFFFF, which is not below count.
bool Within(uint32_t address, uint32_t first, size_t count) { return address - first < count; }

} // namespace

bool Devices::Intact() const
{
    return std::ranges::all_of(framers, &Framer::Intact) && timeSpaceSwitch.Intact() &&
           codecs[0].Intact(kCodecDataLines[0]) && codecs[1].Intact(kCodecDataLines[1]) &&
           std::ranges::all_of(dtmf, &DtmfTransceiver::Intact);
}

bool VolatileState::Intact() const
{
    // Only these two sources are latched. InterruptStatus asks the framers and DTMF transceivers
    // for theirs, so a bit of theirs here is refused.
    constexpr uint8_t kLatched = Host::kHdlcSource | Host::kWatchdogSource;
    return InRange(uptime, Duration{}, kLongestUptime) && uptime % kFrameTime == 0s && IsBool(presence) &&
           (latchedSources & ~kLatched) == 0 && std::ranges::all_of(fpgas, &Fpga::Intact) &&
           flash.Intact(uptime) && clockSwitch.Intact(uptime) && devices.Intact() && hdlc.Intact() &&
           processor.Intact() && IsBool(processorHalted) && InRange(unfedFor, Duration{}, kWatchdogTime);
}

Board::Board(uint16_t ioBase, const Duration& sinceFrame) : ioBase_(ioBase), sinceFrame_(sinceFrame)
{
    kept.flash.LeaveFactory();
    kept.clockSwitch.LeaveFactory();
    state.ram.PowerUp();
}

uint8_t Board::ReadPort(uint16_t port)
{
    uint8_t value = kAllOnes;
    if (Within(port, ioBase_, Host::kCount)) {
        value = ReadHostRegister(port - ioBase_);
        DriveIrqLines();
    } else if (const std::optional<uint16_t> reg = state.host.RegisterAt(port); reg && FpgasLoaded()) {
        value = ReadRegister(*reg);
        DriveIrqLines();
    }
    return value;
}

void Board::WritePort(uint16_t port, uint8_t value)
{
    if (Within(port, ioBase_, Host::kCount)) {
        WriteHostRegister(port - ioBase_, value);
        DriveIrqLines();
    } else if (const std::optional<uint16_t> reg = state.host.RegisterAt(port); reg && FpgasLoaded()) {
        WriteRegister(*reg, value);
        DriveIrqLines();
    }
}

// What is pending and also enabled in the kInterrupts register. A latched source that is not
// enabled stays latched, and shows as soon as the host enables it.
uint8_t Board::InterruptStatus() const
{
    const Devices& devices = state.devices;
    const uint8_t sources = state.latchedSources |
                            (devices.framers[0].Interrupting() ? Host::kLi0Source : 0) |
                            (devices.framers[1].Interrupting() ? Host::kLi1Source : 0) |
                            (devices.dtmf[0].Interrupting() ? Host::kDtmf0Source : 0) |
                            (devices.dtmf[1].Interrupting() ? Host::kDtmf1Source : 0);
    return sources & state.host.bytes[Host::kInterrupts];
}

void Board::DriveIrqLines()
{
    const bool asserted = InterruptStatus() != 0 && !state.host.Has(Host::kControl, Host::kInterruptOff);
    irqLines_ = asserted ? 1 << state.host.Irq() : 0;
}

// They all run out together, unless the defect says that something feeds one of them.
uint8_t Board::ExpiredWatchdogs() const
{
    constexpr uint8_t kSoftware = Host::kOsWatchdog | Host::kApplicationWatchdog;
    if (state.unfedFor < kWatchdogTime) {
        return 0;
    }
    switch (defect) {
    case Defect::Watchdog:
        return Host::kApplicationWatchdog;
    case Defect::AppWatchdog:
        return Host::kOsWatchdog;
    case Defect::HardwareWatchdog:
        return Host::kHardwareWatchdog | kSoftware;
    default:
        return kSoftware;
    }
}

uint8_t Board::ReadHostRegister(int offset)
{
    switch (offset) {
    case Host::kInterrupts: {
        const uint8_t status = InterruptStatus();
        // Reading acknowledges, but only the latched sources just reported. A framer or DTMF
        // source stays until its device stops interrupting.
        state.latchedSources &= ~status;
        return status;
    }
    case Host::kFpgaLines:
        // The bit flips at each read, so two reads in a row differ, which a port that nothing
        // drives would not show.
        state.presence = !state.presence;
        return (state.presence ? Host::kPresence : 0) | (FpgasLoaded() ? Host::kFpgasLoaded : 0);
    case Host::kProcessor:
        return ExpiredWatchdogs() | (state.processorHalted ? Host::kHalt : 0);
    default:
        return kAllOnes;
    }
}

void Board::WriteHostRegister(int offset, uint8_t value)
{
    // Stored before the switch, because the cases below look at the new registers through
    // state.host; the old value serves to find edges.
    const uint8_t before = std::exchange(state.host.bytes[offset], value);
    switch (offset) {
    case Host::kControl:
        WriteControl(before, value);
        // The run bit is in this register, so the halt state is worked out here too. Clearing
        // kHalt alone leaves the processor halted; it starts when kProcessorRun is set as well,
        // and goes on if that bit is cleared later.
        [[fallthrough]];
    case Host::kProcessor:
        // Once running, the processor needs the run bit no longer.
        state.processorHalted =
            state.host.Has(Host::kProcessor, Host::kHalt) ||
            (state.processorHalted && !state.host.Has(Host::kControl, Host::kProcessorRun));
        break;
    case Host::kResets:
        ApplyResets();
        break;
    case Host::kFpgaPrepare:
        for (size_t i = 0; i < state.fpgas.size(); ++i) {
            if ((value & kFpgaWiring[i].prepare) == 0) {
                state.fpgas[i].Prepare();
            }
        }
        break;
    case Host::kFpgaLines:
        for (size_t i = 0; i < state.fpgas.size(); ++i) {
            if (RisingEdge(before, value, kFpgaWiring[i].clock)) {
                // The data bit comes from the same write that raises the clock: for the first
                // FPGA, 0x00 and then 0x14 shifts in a 1, 0x00 and then 0x10 a 0.
                state.fpgas[i].Clock((value & kFpgaWiring[i].data) != 0);
            }
        }
        break;
    default:
        break;
    }
}

void Board::WriteControl(uint8_t before, uint8_t value)
{
    if (RisingEdge(before, value, Host::kInterruptProcessor)) {
        state.processor.Interrupt();
    }
    // Only the edge counts, so writing the register again with the bit still set makes no second
    // request. One made while the HDLC part is held in reset is not kept for later.
    if (RisingEdge(before, value, Host::kActionRequest) && !state.host.Has(Host::kResets, Host::kResetHdlc) &&
        defect != Defect::HdlcSilent) {
        state.hdlc.Request(kept.flash.Read32(FlashCells::kHdlcStartAddress), defect == Defect::HdlcRefuses);
    }
}

void Board::ApplyResets()
{
    // Each part starts afresh at a write that has its bit set. The watchdog count goes with the
    // processor, so a reset gives it the full kWatchdogTime again.
    if (state.host.Has(Host::kResets, Host::kResetProcessor)) {
        state.processor = {};
        state.unfedFor = {};
    }
    if (state.host.Has(Host::kResets, Host::kResetHdlc)) {
        state.hdlc = {};
    }
    if (state.host.Has(Host::kResets, Host::kResetDevices)) {
        state.devices = {};
    }
}

uint8_t Board::ReadRegister(uint16_t reg)
{
    Devices& devices = state.devices;
    for (int unit = 0; unit < 2; ++unit) {
        if (Within(reg, kFramers[unit], Framer::kRegisters)) {
            return devices.framers[unit].Read(reg - kFramers[unit]) | StuckBit(defect, reg);
        }
        if (Within(reg, kDtmfTransceivers[unit], DtmfTransceiver::kRegisters)) {
            return devices.dtmf[unit].Read(reg - kDtmfTransceivers[unit]);
        }
        if (reg == kCodecPorts[unit]) {
            return devices.codecs[unit].ReadPort();
        }
    }
    if (Within(reg, kSwitch, TimeSpaceSwitch::kRegisters)) {
        return devices.timeSpaceSwitch.Read(reg - kSwitch) | StuckBit(defect, reg);
    }
    return reg == kClockSwitchPort ? state.clockSwitch.Read() : kAllOnes;
}

void Board::WriteRegister(uint16_t reg, uint8_t value)
{
    Devices& devices = state.devices;
    for (int unit = 0; unit < 2; ++unit) {
        if (Within(reg, kFramers[unit], Framer::kRegisters)) {
            devices.framers[unit].Write(reg - kFramers[unit], value);
        } else if (Within(reg, kDtmfTransceivers[unit], DtmfTransceiver::kRegisters)) {
            devices.dtmf[unit].Write(reg - kDtmfTransceivers[unit], value);
        } else if (reg == kCodecPorts[unit]) {
            devices.codecs[unit].WritePort(value);
        }
    }
    if (Within(reg, kSwitch, TimeSpaceSwitch::kRegisters)) {
        devices.timeSpaceSwitch.Write(reg - kSwitch, value);
    } else if (reg == kClockSwitchPort) {
        const uint8_t identity = ClockSwitch::kIdentity + (defect == Defect::ClockSwitchId ? 1 : 0);
        state.clockSwitch.Write(kept.clockSwitch, value, identity, Now());
    }
}

Board::WindowAccess Board::ThroughWindow(uint32_t hostAddress, size_t length) const
{
    // The range must reach the window, as the unsigned length would wrap otherwise. With the
    // window at 0xD0000 showing board address 0x8000, four bytes from 0xCFFFE give skipped 2,
    // length 2 and address 0x8000.
    const uint64_t window = state.host.MemoryWindowAddress();
    const uint64_t first = std::max<uint64_t>(hostAddress, window);
    const uint64_t end = std::min<uint64_t>(hostAddress + length, window + state.host.MemoryWindowSize());
    return {first - hostAddress, end - first,
            static_cast<uint32_t>(state.host.MemoryWindowStart() + first - window)};
}

// Only clears bits in the caller's buffer, so bytes that the board does not answer keep what they
// held.
void Board::AndMemoryInto(uint32_t hostAddress, std::span<uint8_t> bytes)
{
    const WindowAccess access = ThroughWindow(hostAddress, bytes.size());
    bytes = bytes.subspan(access.skipped, access.length);

    if (access.address < Ram::kSize) {
        if (defect == Defect::RamCell) {
            state.ram.bytes[kDefectiveCell] |= 1;
        }
        const uint8_t* ram = &state.ram.bytes[access.address];
        const size_t length = std::min<size_t>(bytes.size(), Ram::kSize - access.address);
        for (size_t i = 0; i < length; ++i) {
            bytes[i] &= ram[i];
        }
        return;
    }
    uint16_t word = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint32_t offset = access.address + i - kFlashBase;
        if (offset < FlashCells::kSize) {
            // Each word is read from the flash once and then split, low byte first. A read of
            // offsets 5 to 7 fetches at 5 for the high half, then at 6, and takes byte 7 from that
            // same word.
            word = i == 0 || offset % 2 == 0 ? state.flash.Read(kept.flash, offset, Now()) : word;
            bytes[i] &= offset % 2 == 0 ? word : word >> 8;
        }
    }
}

void Board::WriteMemory(uint32_t hostAddress, std::span<const uint8_t> bytes)
{
    const WindowAccess access = ThroughWindow(hostAddress, bytes.size());
    bytes = bytes.subspan(access.skipped, access.length);

    if (access.address < Ram::kSize) {
        std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), Ram::kSize - access.address),
                    &state.ram.bytes[access.address]);
        return;
    }
    // The flash takes whole words only.
    for (size_t i = access.address % 2; i + 1 < bytes.size(); i += 2) {
        // The loop starts at an even address, so an odd first byte and a last byte without a
        // partner are dropped: five bytes from an odd address write bytes 1-2 and 3-4.
        const uint32_t offset = access.address + i - kFlashBase;
        if (offset < FlashCells::kSize) {
            state.flash.Write(kept.flash, offset, bytes[i] | bytes[i + 1] << 8, Now());
        }
    }
}

void Board::RunFrame()
{
    state.uptime += kFrameTime;
    Devices& devices = state.devices;
    TimeSpaceSwitch& matrix = devices.timeSpaceSwitch;

    // Every output is taken before any input is given, so that all connections have the same delay.
    LineFrame fromLi0 = devices.framers[0].Transmit(matrix.Output(TimeSpaceSwitch::kLi0));
    LineFrame fromLi1 = devices.framers[1].Transmit(matrix.Output(TimeSpaceSwitch::kLi1));
    const Slots fromHdlc = state.hdlc.RunFrame(state.ram, matrix.Output(TimeSpaceSwitch::kHdlc));
    const Slots fromVoice = RunVoice(matrix.Output(TimeSpaceSwitch::kVoice));

    cable.Carry(fromLi0, fromLi1);
    for (Framer& framer : devices.framers) {
        framer.SenseTransmitLine(cable.fitted);
    }
    matrix.Input(TimeSpaceSwitch::kLi0, devices.framers[0].Receive(fromLi1));
    matrix.Input(TimeSpaceSwitch::kLi1, devices.framers[1].Receive(fromLi0));
    matrix.Input(TimeSpaceSwitch::kHdlc, fromHdlc);
    matrix.Input(TimeSpaceSwitch::kVoice, fromVoice);

    // Kept in the latch until the host reads the interrupt register with this source enabled.
    if (state.hdlc.TakeInterrupt()) {
        state.latchedSources |= Host::kHdlcSource;
    }
    RunProcessor();
    DriveIrqLines();
}

Slots Board::RunVoice(const Slots& received)
{
    Slots sent = kIdleSlots;
    for (int unit = 0; unit < 2; ++unit) {
        Codec& codec = state.devices.codecs[unit];
        DtmfTransceiver& dtmf = state.devices.dtmf[unit];
        const bool deaf = defect == Defect::DeafDtmf && unit == 0;
        dtmf.Hear(deaf ? 0 : codec.Decode(received[kCodecSlots[unit]]));
        sent[kCodecSlots[unit]] = codec.Encode(dtmf.NextSample());
    }
    return sent;
}

void Board::RunProcessor()
{
    if (state.processorHalted || state.host.Has(Host::kResets, Host::kResetProcessor) || !FpgasLoaded()) {
        return;
    }
    if (state.unfedFor < kWatchdogTime) {
        state.unfedFor += kFrameTime;
        // The limit is reached in one frame only, after which this block is skipped. So the
        // watchdog source is latched once, and after the host has read it, it comes back only when
        // a processor reset has cleared the count.
        state.latchedSources |= ExpiredWatchdogs() != 0 ? Host::kWatchdogSource : 0;
    }
    if (defect != Defect::Processor) {
        state.processor.RunFrame(state.ram, *this);
    }
}

} // namespace sim
