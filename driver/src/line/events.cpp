#include "line/events.h"

#include "core/info_codes.h"
#include "core/info_queue.h"
#include "line/robbed_bits.h"

namespace ixora {
namespace {

constexpr int kEventRegisters = 4;
constexpr uint8_t kLineShort = 0x02;
constexpr uint8_t kLineOpen = 0x01;

template <InfoCode Code>
void Queue(const Framer& framer)
{
    QueueStatus(framer.board, framer.state.source, Code);
}

void QueueLinkUp(const Framer& framer)
{
    Queue<kInfoLinkUp>(framer);
    framer.state.linkUp = true;
}

void QueueLinkDown(const Framer& framer)
{
    Queue<kInfoLinkDown>(framer);
    framer.state.linkUp = false;
}

void CheckLinkState(const Framer& framer)
{
    const bool up = !framer.Any(kLayer1Down);
    if (up != framer.state.linkUp) {
        (up ? QueueLinkUp : QueueLinkDown)(framer);
    }
}

void ReportLineStatus(const Framer& framer)
{
    Queue<kInfoLineStatusChange>(framer);
    const uint8_t status = framer.Read(kTransmitLineStatus);
    if ((status & kLineShort) != 0) {
        Queue<kInfoLineShort>(framer);
    }
    if ((status & kLineOpen) != 0) {
        Queue<kInfoLineOpen>(framer);
    }
}

struct Event {
    FramerBits bit;
    void (*handle)(const Framer&);
};

constexpr FramerBits kLossOfSignal{kEvents2, 0x04};

// In the order in which they are handled.
constexpr Event kEvents[] = {
    {{kEvents0, 0x20}, Queue<kInfoTimeout8Ms>},
    {{kEvents0, 0x04}, Queue<kInfoCrcError>},
    {kSignallingChanged, ReadCasGroups},

    {{kEvents1, 0x01}, Queue<kInfoTransmitPoolReady>},
    {{kEvents1, 0x40}, Queue<kInfoReceiveOverflow>},
    {{kEvents1, 0x10}, Queue<kInfoTransmitUnderrun>},
    {{kEvents1, 0x02}, ReportLineStatus},
    {kSignallingEmpty, WriteTransmitCas},

    {{kEvents2, 0x80}, Queue<kInfoAlignmentRecovery>},
    {{kEvents2, 0x40}, Queue<kInfoLossOfAlignment>},
    {{kEvents2, 0x20}, Queue<kInfoMultiframeRecovery>},
    {{kEvents2, 0x10}, Queue<kInfoTimeout400Ms>},
    {{kEvents2, 0x08}, Queue<kInfoAis>},
    {kLossOfSignal, Queue<kInfoLossOfSignal>},
    {{kEvents2, 0x02}, Queue<kInfoRemoteAlarmRecovery>},
    {{kEvents2, 0x01}, Queue<kInfoRemoteAlarm>},
    {kLossOfSignal, QueueLinkDown},

    {{kEvents3, 0x20}, Queue<kInfoTs16LossOfAlignment>},
    {{kEvents3, 0x10}, Queue<kInfoTs16Ais>},
    {{kEvents3, 0x08}, Queue<kInfoTs16RemoteAlarm>},
    {{kEvents3, 0x04}, Queue<kInfoAuxiliaryPattern>},
    {{kEvents3, 0x02}, Queue<kInfoSlipNegative>},
    {{kEvents3, 0x01}, Queue<kInfoSlipPositive>},
    {{kEvents3, 0x80}, CheckLinkState},
};

} // namespace

void ServiceLineInterface(int16_t board, int16_t li)
{
    const Framer framer = FramerOf(board, li);
    const uint8_t summary = framer.Read(kEventSummary);
    for (int i = 0; i < kEventRegisters; ++i) {
        if ((summary & 1 << i) == 0) {
            continue;
        }
        const uint8_t events = framer.Read(kEvents0 + i);
        for (const Event& event : kEvents) {
            if (event.bit.reg == kEvents0 + i && (events & event.bit.mask) != 0) {
                event.handle(framer);
            }
        }
    }
}

} // namespace ixora
