#include "line/robbed_bits.h"

#include "core/info_queue.h"

namespace ixora {
namespace {

constexpr FramerBits kRobBits{kSpareBits, 0x40};
constexpr FramerBits kChangeMasked{kEventMask0, kSignallingChanged.mask};
constexpr FramerBits kEmptyMasked{kEventMask1, kSignallingEmpty.mask};
constexpr int kGroupShift = 24;

// How many of the bits A to D the frame format carries.
int GroupCount(const Framer& framer)
{
    const uint16_t format = framer.Config().t1FrameFormat;
    return format == IXORA_T1_ESF ? 4 : format == IXORA_T1_F12 || format == IXORA_T1_F72 ? 2 : 0;
}

uint32_t ReadGroup(const Framer& framer, int group)
{
    uint32_t bits = 0;
    for (int byte = 0; byte < kT1ChannelBytes; ++byte) {
        bits |= framer.Read(kRobbedBits + kT1ChannelBytes * group + byte) << 8 * byte;
    }
    return bits;
}

IxoraRc CheckRobbing(int16_t board, int16_t li)
{
    IXORA_TRY(CheckLi(board, li));
    return Check(FramerOf(board, li).state.bitRobbing, IXORA_NOT_CONFIGURED);
}

void SwitchBitRobbing(const Framer& framer, bool on)
{
    framer.Set(kChangeMasked, !on);
    framer.Set(kEmptyMasked, !on);
    framer.state.bitRobbing = on;
    framer.Set(kRobBits, on);
}

IxoraRc DisableBitRobbing(int16_t board, int16_t li)
{
    IXORA_TRY(CheckLiMode(board, li, IXORA_T1));
    SwitchBitRobbing(FramerOf(board, li), false);
    return IXORA_OK;
}

// The framer takes new bits only between multiframes, so they are left for the interrupt service.
IxoraRc WriteBitRobbingData(int16_t board, int16_t li, const RobbedBitData& bits)
{
    IXORA_TRY(CheckRobbing(board, li));
    LiState& state = FramerOf(board, li).state;
    const InterruptsOff guard;
    platform::AssertInterruptsOff("the robbed bits to send");
    state.txCasData = bits;
    state.txCasPending = true;
    return IXORA_OK;
}

IxoraRc ReadBitRobbingData(int16_t board, int16_t li, RobbedBitData& bits)
{
    IXORA_TRY(CheckRobbing(board, li));
    const Framer framer = FramerOf(board, li);
    IXORA_TRY(Check(framer.Config().t1FrameFormat != IXORA_T1_F4, IXORA_BAD_CONTEXT));
    for (int group = GroupCount(framer) - 1; group >= 0; --group) {
        bits.group[group] = ReadGroup(framer, group);
    }
    return IXORA_OK;
}

} // namespace

IxoraRc EnableBitRobbing(int16_t board, int16_t li)
{
    IXORA_TRY(CheckLiMode(board, li, IXORA_T1));
    const Framer framer = FramerOf(board, li);
    IXORA_TRY(Check(GroupCount(framer) > 0, IXORA_NOT_CONFIGURED));
    SwitchBitRobbing(framer, true);
    return IXORA_OK;
}

void ReadCasGroups(const Framer& framer)
{
    for (int group = GroupCount(framer) - 1; group >= 0; --group) {
        const uint32_t tagged = ReadGroup(framer, group) | group << kGroupShift;
        framer.state.rxCasGroups.group[group] = tagged;
        InfoQueuePut(framer.board, framer.state.source, IXORA_FM_BRS, tagged);
    }
}

void WriteTransmitCas(const Framer& framer)
{
    LiState& state = framer.state;
    if (!state.txCasPending || !state.bitRobbing) {
        return;
    }
    const int groups = framer.Config().t1FrameFormat == IXORA_T1_ESF ? 4 : 2;
    for (int i = 0; i < groups * kT1ChannelBytes; ++i) {
        framer.Write(kRobbedBits + i,
                     state.txCasData.group[i / kT1ChannelBytes] >> 8 * (i % kT1ChannelBytes));
    }
    state.txCasPending = false;
}

} // namespace ixora

using namespace ixora;

IxoraRc IxoraLiBitRobOn(int16_t board, int16_t li) { return EnableBitRobbing(board, li); }
IxoraRc IxoraLiBitRobOff(int16_t board, int16_t li) { return DisableBitRobbing(board, li); }
IxoraRc IxoraLiBitRobSet(int16_t board, int16_t li, const RobbedBitData* bits)
{
    return WriteBitRobbingData(board, li, *bits);
}
IxoraRc IxoraLiBitRobGet(int16_t board, int16_t li, RobbedBitData* bits)
{
    return ReadBitRobbingData(board, li, *bits);
}
