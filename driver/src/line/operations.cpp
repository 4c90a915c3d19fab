// Working a configured line interface: status, clocking, alarms, loops and the E1 service word.
#include "line/framer.h"

namespace ixora {
namespace {

constexpr FramerBits kForceResync{kFraming0, 0x02};
constexpr FramerBits kSaAccess{kFraming1, 0x20};
constexpr int16_t kSaBitCount = 5;

struct Alarm {
    FramerBits bit;
    bool e1Only;
};
constexpr Alarm kAlarms[] = {
    {{kSpareBits, 0x80}, false},
    {{kFraming1, 0x01}, false},
    {{kServiceWord, 0x20}, true},
    {{kFraming0, 0x01}, false},
};

struct Loop {
    FramerBits bits;
    uint8_t value;
};
constexpr Loop kLoops[] = {{{kFraming2, 0x04}, 0x04}, {{kLineMode1, 0x06}, 0x06}, {{kLineMode1, 0x06}, 0x02}};

// Where the two Si bits lie depends on the frame format.
struct SiBits {
    FramerBits si1;
    FramerBits si2;
};
constexpr SiBits kSentInMultiframe{{kSpareBits, 0x02}, {kSpareBits, 0x01}};
constexpr SiBits kSentInDoubleFrame{{kSpareBits, 0x04}, {kServiceWord, 0x80}};
constexpr SiBits kReceivedInMultiframe{{kReceivedSpareBits, 0x02}, {kReceivedSpareBits, 0x01}};
constexpr SiBits kReceivedInDoubleFrame{{kReceivedSpareBits, 0x04}, {kReceivedServiceWord, 0x80}};

IxoraRc GetLayer1Status(int16_t board, int16_t li)
{
    IXORA_TRY(CheckLi(board, li));
    const Framer framer = FramerOf(board, li);
    const bool up = !framer.Any(kLayer1Down);
    framer.state.linkUp = up;
    return up ? IXORA_L1_UP : IXORA_L1_DOWN;
}

IxoraRc SetLiTransmit(int16_t board, int16_t li, int16_t flag)
{
    IXORA_TRY(CheckLi(board, li));
    FramerOf(board, li).Set(kTransmitterOff, flag == 0);
    return IXORA_OK;
}

IxoraRc SetLiClockMode(int16_t board, int16_t li, int16_t clockMode)
{
    IXORA_TRY(CheckLi(board, li));
    IXORA_TRY(Check(clockMode == 0 || clockMode == 1, IXORA_BAD_CLOCK_MODE));
    FramerOf(board, li).Set(kNotClockReference, clockMode == 0);
    return IXORA_OK;
}

IxoraRc ForceResync(int16_t board, int16_t li)
{
    IXORA_TRY(CheckLi(board, li));
    const Framer framer = FramerOf(board, li);
    framer.Set(kForceResync);
    framer.Clear(kForceResync);
    return IXORA_OK;
}

IxoraRc SetLoop(int16_t board, int16_t li, int16_t loopType)
{
    IXORA_TRY(CheckLi(board, li));
    IXORA_TRY(Check(InRange(loopType, std::size(kLoops)), IXORA_BAD_LOOP_TYPE));
    FramerOf(board, li).Change(kLoops[loopType].bits, kLoops[loopType].value);
    return IXORA_OK;
}

IxoraRc SwitchAlarm(int16_t board, int16_t li, int16_t alarmType, bool on)
{
    IXORA_TRY(CheckLi(board, li));
    IXORA_TRY(Check(InRange(alarmType, std::size(kAlarms)), IXORA_BAD_ALARM_TYPE));
    if (kAlarms[alarmType].e1Only) {
        IXORA_TRY(CheckLiMode(board, li, IXORA_E1));
    }
    FramerOf(board, li).Set(kAlarms[alarmType].bit, on);
    return IXORA_OK;
}

IxoraRc SwitchSaAccess(int16_t board, int16_t li, bool on)
{
    IXORA_TRY(CheckLiMode(board, li, IXORA_E1));
    FramerOf(board, li).Set(kSaAccess, on);
    return IXORA_OK;
}

IxoraRc SetAlarm(int16_t board, int16_t li, int16_t alarmType)
{
    return SwitchAlarm(board, li, alarmType, true);
}
IxoraRc ClearAlarm(int16_t board, int16_t li, int16_t alarmType)
{
    return SwitchAlarm(board, li, alarmType, false);
}
IxoraRc EnableSaAccess(int16_t board, int16_t li) { return SwitchSaAccess(board, li, true); }
IxoraRc DisableSaAccess(int16_t board, int16_t li) { return SwitchSaAccess(board, li, false); }
IxoraRc StartLi(int16_t, int16_t) { return IXORA_OK; }

IxoraRc CheckSaBit(int16_t board, int16_t li, int16_t saIndex)
{
    IXORA_TRY(CheckLiMode(board, li, IXORA_E1));
    return Check(InRange(saIndex, kSaBitCount), IXORA_BAD_CONTEXT);
}

IxoraRc WriteSaBits(int16_t board, int16_t li, int16_t saIndex, uint8_t value)
{
    IXORA_TRY(CheckSaBit(board, li, saIndex));
    FramerOf(board, li).Write(kTransmitSa + saIndex, value);
    return IXORA_OK;
}

IxoraRc ReadSaBits(int16_t board, int16_t li, int16_t saIndex, uint8_t& value)
{
    IXORA_TRY(CheckSaBit(board, li, saIndex));
    value = FramerOf(board, li).Read(kReceivedSa + saIndex);
    return IXORA_OK;
}

IxoraRc WriteSiBits(int16_t board, int16_t li, uint8_t si1, uint8_t si2)
{
    IXORA_TRY(CheckLiMode(board, li, IXORA_E1));
    const Framer framer = FramerOf(board, li);
    const SiBits& bits = framer.Any(kTransmitCrc) ? kSentInMultiframe : kSentInDoubleFrame;
    framer.Set(bits.si1, si1 != 0);
    framer.Set(bits.si2, si2 != 0);
    return IXORA_OK;
}

IxoraRc ReadSiBits(int16_t board, int16_t li, uint8_t& si1, uint8_t& si2)
{
    IXORA_TRY(CheckLiMode(board, li, IXORA_E1));
    const Framer framer = FramerOf(board, li);
    const SiBits& bits = framer.Any(kReceiveCrc4) ? kReceivedInMultiframe : kReceivedInDoubleFrame;
    si1 = framer.Any(bits.si1) ? 1 : 0;
    si2 = framer.Any(bits.si2) ? 1 : 0;
    return IXORA_OK;
}

} // namespace
} // namespace ixora

using namespace ixora;

IxoraRc IxoraLiStart(int16_t board, int16_t li) { return StartLi(board, li); }
IxoraRc IxoraLiL1Status(int16_t board, int16_t li) { return GetLayer1Status(board, li); }
IxoraRc IxoraLiTxEnable(int16_t board, int16_t li, int16_t flag) { return SetLiTransmit(board, li, flag); }
IxoraRc IxoraLiClockModeSet(int16_t board, int16_t li, int16_t clockMode)
{
    return SetLiClockMode(board, li, clockMode);
}
IxoraRc IxoraLiResync(int16_t board, int16_t li) { return ForceResync(board, li); }
IxoraRc IxoraLiLoopSet(int16_t board, int16_t li, int16_t loopType) { return SetLoop(board, li, loopType); }
IxoraRc IxoraLiAlarmOn(int16_t board, int16_t li, int16_t alarmType)
{
    return SetAlarm(board, li, alarmType);
}
IxoraRc IxoraLiAlarmOff(int16_t board, int16_t li, int16_t alarmType)
{
    return ClearAlarm(board, li, alarmType);
}
IxoraRc IxoraLiSaAccessOn(int16_t board, int16_t li) { return EnableSaAccess(board, li); }
IxoraRc IxoraLiSaAccessOff(int16_t board, int16_t li) { return DisableSaAccess(board, li); }
IxoraRc IxoraLiSaSet(int16_t board, int16_t li, int16_t saIndex, uint8_t value)
{
    return WriteSaBits(board, li, saIndex, value);
}
IxoraRc IxoraLiSaGet(int16_t board, int16_t li, int16_t saIndex, uint8_t* value)
{
    return ReadSaBits(board, li, saIndex, *value);
}
IxoraRc IxoraLiSiSet(int16_t board, int16_t li, uint8_t si1, uint8_t si2)
{
    return WriteSiBits(board, li, si1, si2);
}
IxoraRc IxoraLiSiGet(int16_t board, int16_t li, uint8_t* si1, uint8_t* si2)
{
    return ReadSiBits(board, li, *si1, *si2);
}
