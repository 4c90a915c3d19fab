#include "board/time_space_switch.h"

#include "core/windows.h"

namespace ixora {
namespace {

enum SwitchPort : uint16_t {
    kControlPort = 0x200,
    kAddressLow = 0x201,
    kAddressHigh = 0x202,
    kDataPort = 0x203
};

// kControlPort
constexpr uint8_t kInitPulse = 0x01;
constexpr uint8_t kAuxiliaryOn = 0x02;
constexpr uint8_t kOwnTiming = 0x08;
constexpr uint8_t kTimingOverride = 0x80;

// kAddressHigh. With kPairedWrites, the data port takes low and high bytes of entry after entry.
enum Space : uint8_t {
    kControlRegisters = 0x00,
    kDataMemory = 0x10,
    kConnectionLow = 0x20,
    kConnectionHigh = 0x30
};
constexpr uint8_t kPairedWrites = 0x80;

// The high byte of a connection entry. Its bit 0 is bit 8 of the source.
constexpr uint8_t kSendConstant = 0x04;
constexpr uint8_t kOuterHighway = 0x0A;

constexpr uint8_t kIdleByte = 0xFF;
constexpr uint16_t kChannels = IXORA_HIGHWAYS * IXORA_TIME_SLOTS;

constexpr uint8_t kTimingRegister = 0;
constexpr uint8_t kRegistersZeroedAtInit[] = {1, 2, 5, 4, 7, 6, 11};

struct ControlValue {
    uint8_t reg;
    uint8_t value;
};
constexpr ControlValue kAuxiliaryValues[] = {{5, 0x80}, {4, 0x00}, {7, 0x87}, {6, 0xF8}};

struct TimingMode {
    int16_t mode;
    uint8_t value;
    bool followsBus;
};
constexpr TimingMode kTimingModes[] = {
    {0, 0x20, false}, {1, 0x04, false}, {2, 0x28, false}, {4, 0x12, true}, {6, 0x38, false}};
constexpr int16_t kInitialTimingMode = 6;
constexpr uint32_t kTimingSettleMs = 5;

struct Channel {
    int16_t highway;
    int16_t slot;

    uint16_t Address() const { return highway * IXORA_TIME_SLOTS + slot; }
};

// Every highway is checked before any time-slot.
IxoraRc CheckChannels(int16_t board, std::initializer_list<Channel> channels)
{
    for (const Channel& channel : channels) {
        IXORA_TRY(CheckUnit(board, channel.highway, IXORA_HIGHWAYS, IXORA_BAD_HIGHWAY));
    }
    for (const Channel& channel : channels) {
        IXORA_TRY(Check(InRange(channel.slot, IXORA_TIME_SLOTS), IXORA_BAD_TIME_SLOT));
    }
    return IXORA_OK;
}

void Select(int16_t board, uint8_t space, uint16_t address)
{
    WriteRegister8(board, kAddressLow, address & 0xFF);
    WriteRegister8(board, kAddressHigh, address >> 8 | space);
}

void WriteSwitchRegister(int16_t board, Space space, uint16_t address, uint8_t value)
{
    Select(board, space, address);
    WriteRegister8(board, kDataPort, value);
}

uint8_t ReadSwitchRegister(int16_t board, Space space, uint16_t address)
{
    Select(board, space, address);
    return ReadRegister8(board, kDataPort);
}

uint8_t HighByte(uint16_t output, uint8_t bits)
{
    return bits | (output < IXORA_HIGHWAY_LI0 * IXORA_TIME_SLOTS ? kOuterHighway : 0);
}

IxoraRc ClearConnections(int16_t board)
{
    IXORA_TRY(CheckBoard(board));
    Select(board, kConnectionLow | kPairedWrites, 0);
    for (uint16_t output = 0; output < kChannels; ++output) {
        WriteRegister8(board, kDataPort, kIdleByte);
        WriteRegister8(board, kDataPort, HighByte(output, kSendConstant));
    }
    return IXORA_OK;
}

IxoraRc InitSwitch(int16_t board)
{
    IXORA_TRY(CheckHostSetsUp(board));
    WriteRegister8(board, kControlPort, kInitPulse);
    WriteRegister8(board, kControlPort, 0);
    SetTimingMode(board, kInitialTimingMode);
    for (const uint8_t reg : kRegistersZeroedAtInit) {
        WriteSwitchRegister(board, kControlRegisters, reg, 0);
    }
    WriteRegister8(board, kControlPort, kOwnTiming);
    return ClearConnections(board);
}

IxoraRc ConnectChannel(int16_t board, Channel source, Channel destination)
{
    IXORA_TRY(CheckChannels(board, {source, destination}));
    const uint16_t output = destination.Address();
    const uint8_t low = source.Address() & 0xFF;
    const uint8_t high = HighByte(output, source.Address() >> 8);
    WriteSwitchRegister(board, kConnectionLow, output, low);
    WriteSwitchRegister(board, kConnectionHigh, output, high);
    return Check(ReadSwitchRegister(board, kConnectionLow, output) == low &&
                     ReadSwitchRegister(board, kConnectionHigh, output) == high,
                 IXORA_UNDEFINED);
}

IxoraRc SendConstant(int16_t board, Channel channel, uint8_t value)
{
    IXORA_TRY(CheckChannels(board, {channel}));
    WriteSwitchRegister(board, kConnectionLow, channel.Address(), value);
    WriteSwitchRegister(board, kConnectionHigh, channel.Address(),
                        HighByte(channel.Address(), kSendConstant));
    return IXORA_OK;
}

// A T1 line's first channel lies in time-slot 1. The result has to be checked again: slot 31 would become
// slot 0 of the next highway, and a connection made there would be reported as made.
Channel ShiftedForT1(int16_t board, Channel channel)
{
    const int li = channel.highway - IXORA_HIGHWAY_LI0;
    if (InRange(li, IXORA_LIS) && driver.boards[board].li[li].mode == IXORA_T1) {
        ++channel.slot;
    }
    return channel;
}

IxoraRc ConnectLineChannel(int16_t board, Channel source, Channel destination)
{
    IXORA_TRY(CheckChannels(board, {source, destination}));
    return ConnectChannel(board, ShiftedForT1(board, source), ShiftedForT1(board, destination));
}

IxoraRc SendConstantLine(int16_t board, Channel channel, uint8_t value)
{
    IXORA_TRY(CheckChannels(board, {channel}));
    return SendConstant(board, ShiftedForT1(board, channel), value);
}

IxoraRc ReadChannelSample(int16_t board, Channel channel, uint8_t& value)
{
    IXORA_TRY(CheckChannels(board, {channel}));
    value = ReadSwitchRegister(board, kDataMemory, channel.Address());
    return IXORA_OK;
}

} // namespace

IxoraRc SetTimingMode(int16_t board, int16_t timingMode)
{
    IXORA_TRY(CheckBoard(board));
    for (const TimingMode& entry : kTimingModes) {
        if (entry.mode != timingMode) {
            continue;
        }
        WriteSwitchRegister(board, kControlRegisters, kTimingRegister, entry.value);
        platform::Delay(kTimingSettleMs);
        if (entry.followsBus) {
            ClearRegisterBits(board, kControlPort, kOwnTiming | kTimingOverride);
        } else {
            SetRegisterBits(board, kControlPort, kOwnTiming);
            ClearRegisterBits(board, kControlPort, kTimingOverride);
        }
        return IXORA_OK;
    }
    return IXORA_BAD_TIMING_MODE;
}

IxoraRc SetSwitchAuxRegisters(int16_t board)
{
    IXORA_TRY(CheckHostSetsUp(board));
    for (const ControlValue& entry : kAuxiliaryValues) {
        WriteSwitchRegister(board, kControlRegisters, entry.reg, entry.value);
    }
    WriteRegister8(board, kControlPort, kOwnTiming | kAuxiliaryOn);
    return IXORA_OK;
}

IxoraRc ClearSwitchAuxRegisters(int16_t board)
{
    IXORA_TRY(CheckHostSetsUp(board));
    for (const ControlValue& entry : kAuxiliaryValues) {
        WriteSwitchRegister(board, kControlRegisters, entry.reg, 0);
    }
    return IXORA_OK;
}

} // namespace ixora

using namespace ixora;

IxoraRc IxoraSwitchInit(int16_t board) { return InitSwitch(board); }
IxoraRc IxoraSwitchClear(int16_t board) { return ClearConnections(board); }
IxoraRc IxoraSwitchAuxSet(int16_t board) { return SetSwitchAuxRegisters(board); }
IxoraRc IxoraSwitchAuxClear(int16_t board) { return ClearSwitchAuxRegisters(board); }
IxoraRc IxoraTimingModeSet(int16_t board, int16_t timingMode) { return SetTimingMode(board, timingMode); }
IxoraRc IxoraSwitchConnect(int16_t board, int16_t srcHighway, int16_t srcSlot, int16_t dstHighway,
                           int16_t dstSlot)
{
    return ConnectChannel(board, {srcHighway, srcSlot}, {dstHighway, dstSlot});
}
IxoraRc IxoraSwitchConnectLi(int16_t board, int16_t srcHighway, int16_t srcSlot, int16_t dstHighway,
                             int16_t dstSlot)
{
    return ConnectLineChannel(board, {srcHighway, srcSlot}, {dstHighway, dstSlot});
}
IxoraRc IxoraSwitchSendConstant(int16_t board, int16_t highway, int16_t slot, int16_t value)
{
    return SendConstant(board, {highway, slot}, value);
}
IxoraRc IxoraSwitchSendConstantLi(int16_t board, int16_t highway, int16_t slot, int16_t value)
{
    return SendConstantLine(board, {highway, slot}, value);
}
IxoraRc IxoraSwitchReadSample(int16_t board, int16_t highway, int16_t slot, uint8_t* value)
{
    return ReadChannelSample(board, {highway, slot}, *value);
}
