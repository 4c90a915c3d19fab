#include "core/info_queue.h"

#include "core/time_base.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace ixora {
namespace {

struct InfoQueue {
    std::unique_ptr<InfoQueueEntry[]> ring;
    uint16_t capacity = 0;
    uint16_t readIndex = 0;
    uint16_t count = 0;
    uint16_t overflows = 0;
    uint16_t highWater = 0;

    // Counted from the oldest.
    InfoQueueEntry& operator[](int position) const { return ring[(readIndex + position) % capacity]; }
};

InfoQueue queue;

bool IsFrameOf(const InfoQueueEntry& entry, int16_t board, int16_t pipe)
{
    return entry.type == IXORA_FM_FRAME && entry.board == board && entry.source == pipe;
}

void InfoQueueFree() { queue = {}; }

uint16_t InfoQueueTakeHighWater()
{
    const InterruptsOff guard;
    platform::AssertInterruptsOff("the info queue");
    return std::exchange(queue.highWater, queue.count);
}

uint16_t InfoQueueCapacity() { return queue.capacity; }

IxoraRc Report(uint16_t* result, uint16_t value)
{
    *result = value;
    return IXORA_OK;
}

} // namespace

bool InfoQueueInit(uint16_t sizeInBytes)
{
    const InterruptsOff guard;
    platform::AssertInterruptsOff("the info queue");
    InfoQueueFree();
    const uint16_t capacity = sizeInBytes / sizeof(InfoQueueEntry);
    queue.ring.reset(new (std::nothrow) InfoQueueEntry[capacity]);
    queue.capacity = queue.ring ? capacity : 0;
    return queue.ring != nullptr;
}

bool InfoQueuePut(int16_t board, int16_t source, int16_t type, uint32_t data)
{
    if (queue.count >= queue.capacity) {
        queue.overflows += queue.overflows < UINT16_MAX ? 1 : 0;
        return false;
    }
    const uint32_t time = MillisecondClock();
    queue[queue.count++] = {static_cast<uint8_t>(board), 0, source, type, data, time};
    queue.highWater = std::max(queue.highWater, queue.count);
    return true;
}

std::optional<InfoQueueEntry> InfoQueueGet()
{
    const InterruptsOff guard;
    if (queue.count == 0) {
        return std::nullopt;
    }
    const InfoQueueEntry entry = queue[0];
    platform::AssertInterruptsOff("the info queue");
    queue.readIndex = (queue.readIndex + 1) % queue.capacity;
    --queue.count;
    return entry;
}

uint16_t InfoQueueCount()
{
    const InterruptsOff guard;
    return queue.count;
}

uint16_t InfoQueueTakeOverflows()
{
    const InterruptsOff guard;
    platform::AssertInterruptsOff("the info queue");
    return std::exchange(queue.overflows, 0);
}

bool InfoQueueHoldsFrame(int16_t board, int16_t pipe)
{
    const InterruptsOff guard;
    for (int position = 0; position < queue.count; ++position) {
        if (IsFrameOf(queue[position], board, pipe)) {
            return true;
        }
    }
    return false;
}

void InfoQueueDiscardFrames(int16_t board, int16_t pipe, void (*discarded)(const InfoQueueEntry&))
{
    const InterruptsOff guard;
    uint16_t kept = 0;
    for (int position = 0; position < queue.count; ++position) {
        if (IsFrameOf(queue[position], board, pipe)) {
            discarded(queue[position]);
        } else {
            queue[kept++] = queue[position];
        }
    }
    platform::AssertInterruptsOff("the info queue");
    queue.count = kept;
}

} // namespace ixora

using namespace ixora;

IxoraRc IxoraInfoQueueCount(uint16_t* count) { return Report(count, InfoQueueCount()); }
IxoraRc IxoraInfoQueueHighWater(uint16_t* highWater) { return Report(highWater, InfoQueueTakeHighWater()); }
IxoraRc IxoraInfoQueueOverflows(uint16_t* overflows) { return Report(overflows, InfoQueueTakeOverflows()); }
IxoraRc IxoraInfoQueueCapacity(uint16_t* capacity) { return Report(capacity, InfoQueueCapacity()); }
