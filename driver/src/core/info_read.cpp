// Turns entries of the info queue into records for the program.
#include "core/info_codes.h"
#include "core/info_queue.h"
#include "core/interrupt_service.h"
#include "hdlc/interrupt_queue.h"
#include "hdlc/receive.h"

#include <algorithm>

namespace ixora {
namespace {

constexpr InfoQueueEntry kOverflowEntry{.board = 255,
                                        .status = IXORA_STATUS_OVERFLOW,
                                        .source = IXORA_SRC_DRV,
                                        .type = IXORA_FM_STATUS,
                                        .data = kInfoQueueOverflow,
                                        .time = 0};

uint8_t sequenceCounter = 0;
bool overflowJustReported = false;

// For a slow reader the queue overflows between any two reads. If the report always came first, nothing else
// would ever be read.
std::optional<InfoQueueEntry> NextEntry()
{
    const bool mayReport = !overflowJustReported || InfoQueueCount() == 0;
    overflowJustReported = mayReport && InfoQueueTakeOverflows() != 0;
    return overflowJustReported ? kOverflowEntry : InfoQueueGet();
}

void CopyDataWord(const InfoQueueEntry& entry, std::span<uint8_t> buffer, InfoHeader& header)
{
    header.length = entry.type == IXORA_FM_STATUS || entry.type == IXORA_FM_DTMF ? 1 : sizeof entry.data;
    if (header.length > buffer.size()) {
        header.fmStatus |= IXORA_STATUS_CUT;
    }
    std::ranges::copy(Bytes(&entry.data, std::min<size_t>(header.length, buffer.size())), buffer.begin());
}

void FillRecord(const InfoQueueEntry& entry, std::span<uint8_t> buffer, InfoHeader& header)
{
    header.board = entry.board;
    header.fmSrc = entry.source;
    header.fmType = entry.type;
    header.fmStatus = entry.status;
    header.sequence = sequenceCounter++;

    const uint32_t seconds = entry.time / 1000;
    header.hours = seconds / 3600;
    header.minutes = seconds / 60 % 60;
    header.seconds = seconds % 60;
    header.hundredths = entry.time % 1000 / 10;

    if (entry.type == IXORA_FM_FRAME) {
        TakeFrame(entry, buffer, header);
    } else {
        CopyDataWord(entry, buffer, header);
    }
}

IxoraRc ReadInfoRecord(std::span<uint8_t> buffer, InfoHeader& header)
{
    ServiceIfPolled();
    const std::optional<InfoQueueEntry> entry = NextEntry();
    if (entry) {
        FillRecord(*entry, buffer, header);
    }
    // Reading is what frees descriptors and pool buffers, and no interrupt will say that it has.
    RearmHeldReceiveRings(entry.has_value() && overflowJustReported);
    ResumeWaitingQueues();
    return Check(entry.has_value(), IXORA_NO_DATA);
}

} // namespace
} // namespace ixora

using namespace ixora;

IxoraRc IxoraInfoRead(void* buffer, uint16_t size, InfoHeader* header)
{
    return ReadInfoRecord(Bytes(buffer, size), *header);
}
