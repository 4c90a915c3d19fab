// Bringing a line interface into E1 or T1 operation.
#include "core/host_registers.h"
#include "line/framer.h"
#include "line/robbed_bits.h"

#include <algorithm>

namespace ixora {
namespace {

// ---- The fixed set-up. The values are the framer's own.

struct RegisterValue {
    FramerRegister reg;
    uint8_t value;
};

// clang-format off
constexpr RegisterValue kE1Mode[] = {
    {kFramerMode, 0x00}, {kPortConfig, 0x03}, {kCommonConfig, 0x08},
    {kFraming0, 0xF0}, {kFraming1, 0x4A}, {kFraming2, 0x83}};
constexpr RegisterValue kE1ServiceBits[] = {{kServiceWord, 0x9F}, {kSpareBits, 0x07}};
constexpr RegisterValue kE1EventMasks[] = {
    {kEventMask0, 0x18}, {kEventMask1, 0x0A}, {kEventMask2, 0x00}, {kEventMask3, 0x78}, {kEventMask4, 0x00}};

constexpr RegisterValue kT1Selection[] = {{kFraming1, 0x9A}};
constexpr RegisterValue kT1Mode[] = {
    {kFramerMode, 0x00}, {kPortConfig, 0x03}, {kCommonConfig, 0x18},
    {kFraming0, 0xF0}, {kFraming2, 0x02}, {kServiceWord, 0x06}};
constexpr RegisterValue kT1EventMasks[] = {
    {kEventMask0, 0x18}, {kEventMask1, 0x8A}, {kEventMask2, 0x00}, {kEventMask3, 0x60}, {kEventMask4, 0x00}};

// Framers after the first version sit one clock later on the highway.
constexpr RegisterValue kFirstVersionOffsets[] = {
    {kTransmitOffset0, 0x00}, {kTransmitOffset1, 0x3E}, {kReceiveOffset0, 0x04}, {kReceiveOffset1, 0x00}};
constexpr RegisterValue kLaterVersionOffsets[] = {
    {kTransmitOffset0, 0x01}, {kTransmitOffset1, 0x3E}, {kReceiveOffset0, 0x05}, {kReceiveOffset1, 0x00}};
// clang-format on

constexpr FramerBits kLineInterfaceOn{kLineMode0, 0x04};
constexpr uint8_t kLoopsOff = 0xB0;
constexpr FramerBits kT1ForeignClock{kLineMode1, 0x08};
constexpr uint8_t kRestartCommand = 0x51;
constexpr uint32_t kT1SelectionMs = 1;

struct BuildOut {
    uint16_t upToLength;
    uint8_t pulseShape0;
    uint8_t pulseShape1;
    uint8_t pulseShape2;
};
constexpr FramerBits kPulseShape2{kLineDriver, 0x0F};

constexpr BuildOut kE1BuildOut{0xFFFF, 0xBD, 0x03, 0};
constexpr BuildOut kLineLengthTable[] = {
    {25, 0x7D, 0x2B, 1},  {65, 0x9D, 0x2B, 1},  {100, 0x9F, 0xAB, 0},    {135, 0x7F, 0x37, 1},
    {165, 0x3F, 0x3F, 1}, {185, 0x1F, 0x3F, 1}, {0xFFFF, 0xFF, 0x3E, 1},
};

// ---- The options, in the order in which they are checked and applied.

// What each value of an option puts into its bits. Without choices, the value goes in as it is.
using Choices = std::span<const uint8_t>;

struct Option {
    uint16_t (*value)(const LiConfig&);
    FramerBits bits;
    Choices choices = {};
    IxoraRc badValue = IXORA_OK;
};

template <auto Member, uint16_t Mask = 0xFFFF>
uint16_t Field(const LiConfig& config)
{
    return config.*Member & Mask;
}

// A choice is cut to the option's own bits, so these serve wherever the bits lie.
constexpr uint8_t kNoYes[] = {0x00, 0xFF};
constexpr uint8_t kNoYesYes[] = {0x00, 0xFF, 0xFF};
constexpr uint8_t kNoNoYes[] = {0x00, 0x00, 0xFF};
constexpr uint8_t kAmiOrSubstituted[] = {0b10101010, 0b11111111};
constexpr uint8_t kE1ReceiveFormats[] = {0x00, 0x80, 0xC0};
constexpr uint8_t kT1FrameFormats[] = {0, 1, 2, 3};

constexpr FramerBits kTransmitLineCode{kFraming0, 0xC0};
constexpr FramerBits kReceiveLineCode{kFraming0, 0x30};
constexpr FramerBits kAutomaticRemoteAlarm{kFraming2, 0x02};
constexpr FramerBits kHighPower{kLineDriver, 0x80};
constexpr FramerBits kEqualizer{kLineMode0, 0x08};

using C = LiConfig;

constexpr Option kE1Options[] = {
    {Field<&C::e1AutoResynchronization>, {kFraming1, 0x40}, kNoYes, IXORA_BAD_AUTO_RESYNC},
    {Field<&C::e1TransmitLineCode>, kTransmitLineCode, kAmiOrSubstituted, IXORA_BAD_TX_LINE_CODE},
    {Field<&C::e1ReceiveLineCode>, kReceiveLineCode, kAmiOrSubstituted, IXORA_BAD_RX_LINE_CODE},
    {Field<&C::e1AisDetection>, {kFraming0, 0x04}, kNoYes, IXORA_BAD_AIS_DETECTION},
    {Field<&C::e1TransmitFrameFormat>, kTransmitCrc, kNoYesYes, IXORA_BAD_TX_FRAME_FORMAT},
    {Field<&C::e1ReceiveFrameFormat>, {kFraming2, 0xC0}, kE1ReceiveFormats, IXORA_BAD_RX_FRAME_FORMAT},
    {Field<&C::e1SaBits, 0x1F>, {kServiceWord, 0x1F}},
    {Field<&C::e1SiBits, 0x03>, {kSpareBits, 0x03}},
    {Field<&C::e1ExtendedHdb3ErrorDetection>, {kFraming0, 0x08}, kNoYes, IXORA_BAD_HDB3_DETECTION},
    {Field<&C::e1AutomaticRegainMultiframe>, {kFraming2, 0x01}, kNoYes, IXORA_BAD_REGAIN_MULTIFRAME},
    {Field<&C::e1AutomaticRemoteAlarm>, kAutomaticRemoteAlarm, kNoYes, IXORA_BAD_REMOTE_ALARM},
    {Field<&C::e1LosSensitivity>, {kLosSensitivity, 0xFF}},
    {Field<&C::e1LosRecovery>, {kLosRecovery, 0xFF}},
    {Field<&C::e1TransmitPower>, kHighPower, kNoYes, IXORA_BAD_TX_POWER},
    {Field<&C::e1ReceiveEqualizer>, kEqualizer, kNoYes, IXORA_BAD_RX_EQUALIZER},
};

uint16_t Crc6Enabled(const LiConfig& config) { return config.t1EnableCrc6 != 0 ? 1 : 0; }

constexpr Option kT1Options[] = {
    {Field<&C::t1SignalingMode>, {kFraming1, 0x40}, kNoNoYes, IXORA_BAD_SIGNALING_MODE},
    {Field<&C::t1AutoResynchronization>, {kServiceWord, 0x04}, kNoYes, IXORA_BAD_AUTO_RESYNC},
    {Field<&C::t1TransmitLineCode>, kTransmitLineCode, kAmiOrSubstituted, IXORA_BAD_TX_LINE_CODE},
    {Field<&C::t1ReceiveLineCode>, kReceiveLineCode, kAmiOrSubstituted, IXORA_BAD_RX_LINE_CODE},
    {Field<&C::t1FrameFormat>, {kServiceWord, 0x03}, kT1FrameFormats, IXORA_BAD_FRAME_FORMAT},
    {Crc6Enabled, kTransmitCrc, kNoYes},
    {Field<&C::t1TransmitRemoteAlarmFormat>, {kFraming0, 0x04}, kNoYes, IXORA_BAD_TX_ALARM_FORMAT},
    {Field<&C::t1ReceiveRemoteAlarmFormat>, {kReceiveOffset1, 0x40}, kNoYes, IXORA_BAD_RX_ALARM_FORMAT},
    {Field<&C::t1LfaSensitivity>, {kServiceWord, 0x18}},
    {Field<&C::t1AutomaticRemoteAlarm>, kAutomaticRemoteAlarm, kNoYes, IXORA_BAD_REMOTE_ALARM},
    {Field<&C::t1LosSensitivity>, {kLosSensitivity, 0xFF}},
    {Field<&C::t1LosRecovery>, {kLosRecovery, 0xFF}},
    {Field<&C::t1TransmitPower>, kHighPower, kNoYes, IXORA_BAD_TX_POWER},
    {Field<&C::t1ReceiveEqualizer>, kEqualizer, kNoYes, IXORA_BAD_RX_EQUALIZER},
};

void WriteAll(const Framer& framer, std::span<const RegisterValue> values)
{
    for (const RegisterValue& entry : values) {
        framer.Write(entry.reg, entry.value);
    }
}

// Returns the highway offsets that this framer needs.
std::span<const RegisterValue> BeginSetUp(const Framer& framer)
{
    const bool firstVersion = framer.Read(kFramerVersion) == 0;
    framer.Write(kTransmitterOff.reg, kTransmitterOff.mask);
    return firstVersion ? kFirstVersionOffsets : kLaterVersionOffsets;
}

void SetUpClocking(const Framer& framer)
{
    if (framer.state.clockMaster) {
        framer.Clear(kNotClockReference);
    } else {
        framer.Write(kNotClockReference.reg, kNotClockReference.mask);
    }
    framer.Set(kLineInterfaceOn);
    framer.Write(kLineMode1, kLoopsOff);
}

void SetBuildOut(const Framer& framer, const BuildOut& buildOut)
{
    framer.Write(kPulseShape0, buildOut.pulseShape0);
    framer.Write(kPulseShape1, buildOut.pulseShape1);
    framer.Change(kPulseShape2, buildOut.pulseShape2);
}

void FinishSetUp(const Framer& framer, int16_t mode)
{
    framer.Write(kFramerCommand, kRestartCommand);
    framer.state.mode = mode;
    framer.state.configured = true;
}

IxoraRc ApplyOptions(const Framer& framer, const LiConfig& config, std::span<const Option> options)
{
    framer.Config() = config;
    for (const Option& option : options) {
        uint16_t value = option.value(config);
        if (!option.choices.empty()) {
            IXORA_TRY(Check(value < option.choices.size(), option.badValue));
            value = option.choices[value] & option.bits.mask;
        }
        framer.Change(option.bits, value);
    }
    return IXORA_OK;
}

constexpr uint8_t ReverseBits8(uint8_t byte)
{
    uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
        reversed = reversed << 1 | (byte >> bit & 1);
    }
    return reversed;
}

IxoraRc ApplyE1Options(const Framer& framer, const LiConfig& config)
{
    return ApplyOptions(framer, config, kE1Options);
}

IxoraRc ApplyT1Options(const Framer& framer, const LiConfig& config)
{
    IXORA_TRY(ApplyOptions(framer, config, kT1Options));
    SetBuildOut(framer,
                *std::ranges::lower_bound(kLineLengthTable, config.t1LineLength, {}, &BuildOut::upToLength));
    for (int byte = 0; byte < kT1ChannelBytes; ++byte) {
        framer.Write(kClearChannels + byte, ReverseBits8(config.t1ClearChannels >> 8 * byte));
    }
    return IXORA_OK;
}

IxoraRc SetupE1Framer(const Framer& framer, const LiConfig& config)
{
    const std::span offsets = BeginSetUp(framer);
    WriteAll(framer, kE1Mode);
    SetUpClocking(framer);
    WriteAll(framer, kE1ServiceBits);
    // An E1 line has no robbed bits: signalling ends here, and bits left for the T1 line are dropped, so that
    // no call reports robbed bits taken or read, which E1 cannot carry, and the interrupt service leaves
    // their registers alone until T1 turns signalling on again.
    framer.state.bitRobbing = false;
    framer.state.txCasPending = false;
    WriteAll(framer, offsets);
    SetBuildOut(framer, kE1BuildOut);
    WriteAll(framer, kE1EventMasks);
    IXORA_TRY(ApplyE1Options(framer, config));
    FinishSetUp(framer, IXORA_E1);
    return IXORA_OK;
}

bool ClockIsForeign(int16_t board)
{
    const uint16_t source = ConfigCopy(board).clockSource;
    return source <= IXORA_CLOCK_EXTERNAL_2M && source != IXORA_CLOCK_LI0 && source != IXORA_CLOCK_LI1;
}

IxoraRc SetupT1Framer(const Framer& framer, const LiConfig& config)
{
    const std::span offsets = BeginSetUp(framer);
    WriteAll(framer, kT1Selection);
    platform::Delay(kT1SelectionMs);
    WriteAll(framer, kT1Mode);
    SetUpClocking(framer);
    if (ClockIsForeign(framer.board)) {
        framer.Set(kT1ForeignClock);
    }
    WriteAll(framer, offsets);
    WriteAll(framer, kT1EventMasks);
    IXORA_TRY(ApplyT1Options(framer, config));
    FinishSetUp(framer, IXORA_T1);
    return config.t1SignalingMode == IXORA_T1_CAS_BR ? EnableBitRobbing(framer.board, framer.state.liNumber)
                                                     : IXORA_OK;
}

// The interrupt service is kept away from the framer during the set-up, and after one that fails.
IxoraRc ConfigureLi(int16_t board, int16_t li, int16_t liMode, const LiConfig* config)
{
    IXORA_TRY(CheckLi(board, li));
    IXORA_TRY(CheckHostSetsUp(board));
    const Framer framer = FramerOf(board, li);
    const uint8_t source = IXORA_INT_LI0 << li;
    DisableBoardInterrupts(board, source);

    IXORA_TRY(Check(liMode == IXORA_E1 || liMode == IXORA_T1, IXORA_BAD_LI_MODE));
    IXORA_TRY(liMode == IXORA_E1 ? SetupE1Framer(framer, *config) : SetupT1Framer(framer, *config));
    framer.Clear(kTransmitterOff);

    for (const FramerRegister stale : {kEventSummary, kEvents0, kEvents1, kEvents2, kEvents3}) {
        framer.Read(stale);
    }
    EnableBoardInterrupts(board, source);
    return IXORA_OK;
}

} // namespace
} // namespace ixora

using namespace ixora;

IxoraRc IxoraLiConfigure(int16_t board, int16_t li, int16_t liMode, const LiConfig* liConfig)
{
    return ConfigureLi(board, li, liMode, liConfig);
}
