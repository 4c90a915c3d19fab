// The E1/T1 framer behind each line interface: its registers, and the bits of them that the driver knows.
#pragma once

#include "board/config_record.h"
#include "core/windows.h"

namespace ixora {

enum FramerRegister : uint8_t {
    kFramerCommand = 0x02,
    kFramerMode = 0x03,
    kPortConfig = 0x08,
    kCommonConfig = 0x09,
    kEventMask0 = 0x14, // a set bit masks the same bit of kEvents0, and so on
    kEventMask1 = 0x15,
    kEventMask2 = 0x16,
    kEventMask3 = 0x17,
    kEventMask4 = 0x18,
    kFraming0 = 0x1A,
    kFraming1 = 0x1B,
    kFraming2 = 0x1C,
    kServiceWord = 0x1E, // in T1, more framing options
    kSpareBits = 0x1F,
    kTransmitOffset0 = 0x20,
    kTransmitOffset1 = 0x21,
    kReceiveOffset0 = 0x22,
    kReceiveOffset1 = 0x23,
    kPulseShape0 = 0x24,
    kPulseShape1 = 0x25,
    kLineDriver = 0x26,
    kTransmitSa = 0x2A,    // five registers
    kClearChannels = 0x2D, // three registers, in T1
    kLineMode0 = 0x34,
    kLineMode1 = 0x35,
    kLosSensitivity = 0x36,
    kLosRecovery = 0x37,
    kReceiveStatus = 0x4C,
    kTransmitLineStatus = 0x4D,
    kReceivedServiceWord = 0x4E,
    kReceivedSpareBits = 0x4F,
    kReceivedSa = 0x5C, // five registers
    kEvents0 = 0x68,    // four registers, each cleared by its read
    kEvents1 = 0x69,
    kEvents2 = 0x6A,
    kEvents3 = 0x6B,
    kEventSummary = 0x6E,
    kFramerVersion = 0x6F,
    kRobbedBits = 0x70, // three registers for each of A to D: written to send, read to receive
};

// One bit, or a few, of a register.
struct FramerBits {
    FramerRegister reg;
    uint8_t mask;
};

constexpr FramerBits kTransmitterOff{kLineDriver, 0x40};
constexpr FramerBits kNotClockReference{kLineMode0, 0x01};
constexpr FramerBits kTransmitCrc{kFraming1, 0x08};
constexpr FramerBits kReceiveCrc4{kFraming2, 0x80};
constexpr FramerBits kLayer1Down{kReceiveStatus, 0xA0}; // no signal, or no frame alignment
constexpr FramerBits kSignallingChanged{kEvents0, 0x08};
constexpr FramerBits kSignallingEmpty{kEvents1, 0x80};

struct Framer {
    int16_t board;
    LiState& state;

    uint8_t Read(uint8_t reg) const { return ReadRegister8(board, state.framerBase + reg); }
    void Write(uint8_t reg, uint8_t value) const { WriteRegister8(board, state.framerBase + reg, value); }
    void Change(FramerBits bits, uint8_t value) const
    {
        ChangeRegisterBits(board, state.framerBase + bits.reg, bits.mask, value);
    }

    bool Any(FramerBits bits) const { return (Read(bits.reg) & bits.mask) != 0; }
    void Set(FramerBits bits, bool on = true) const { Change(bits, on ? bits.mask : 0); }
    void Clear(FramerBits bits) const { Set(bits, false); }

    LiConfig& Config() const { return ConfigCopy(board).li[state.liNumber]; }
};

inline Framer FramerOf(int16_t board, int16_t li) { return {board, driver.boards[board].li[li]}; }

// A board and a line interface, which must be in the given mode.
inline IxoraRc CheckLiMode(int16_t board, int16_t li, int16_t mode)
{
    IXORA_TRY(CheckLi(board, li));
    return Check(FramerOf(board, li).state.mode == mode, IXORA_BAD_CONTEXT);
}

} // namespace ixora
