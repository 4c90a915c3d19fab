#include "hdlc/data_ids.h"

#include "hdlc/patterns.h"

#include <algorithm>

namespace ixora {
namespace {

constexpr uint32_t kLargestAllocation = 0x7FFF;

bool IsFree(const DataBufferEntry& entry) { return entry.state == kBufferFree; }

// Even nothing takes a buffer. Buffers of no bytes cannot hold anything, however many there are.
int BuffersFor(const HdlcBoardRecord& hdlc, uint32_t size)
{
    if (size == 0) {
        return 1;
    }
    return hdlc.maxFrameLen == 0 ? INT16_MAX : (size + hdlc.maxFrameLen - 1) / hdlc.maxFrameLen;
}

// Takes free entries from `first` on, which the caller has seen to be enough. Returns the new data ID.
uint16_t Take(HdlcBoardRecord& hdlc, DataBufferTable::iterator first, uint32_t size)
{
    platform::AssertInterruptsOff("the data buffers");
    const uint16_t dataId = first - hdlc.dataBuffers.begin();
    auto entry = first;
    do {
        entry = std::find_if(entry, hdlc.dataBuffers.end(), IsFree);
        entry->state = kBufferAllocated;
        entry->dataId = dataId;
        entry->bytesUsed = std::min<uint32_t>(size, hdlc.maxFrameLen);
        size -= entry->bytesUsed;
    } while (size > 0);
    return dataId;
}

IxoraRc QueryDataId(int16_t board, int16_t dataId, uint16_t& inUse, uint16_t& bytes, uint16_t& nBuffers)
{
    inUse = bytes = nBuffers = 0;
    IXORA_TRY(CheckBoard(board));
    const InterruptsOff guard;
    for (const DataBufferEntry& entry : hdlcBoards[board].dataBuffers) {
        if (entry.BelongsTo(dataId)) {
            inUse = 1;
            bytes += entry.bytesUsed;
            ++nBuffers;
        }
    }
    return IXORA_OK;
}

IxoraRc GetDataPoolStatus(int16_t board, uint32_t& total, uint32_t& allocated, uint32_t& free)
{
    total = allocated = free = 0;
    IXORA_TRY(CheckBoard(board));
    const HdlcBoardRecord& hdlc = hdlcBoards[board];
    const InterruptsOff guard;
    total = hdlc.memLimit - (hdlc.controlBlock + hdlc.layoutSize);
    allocated =
        std::ranges::count(hdlc.dataBuffers, kBufferAllocated, &DataBufferEntry::state) * hdlc.maxFrameLen;
    free = total - allocated;
    return IXORA_OK;
}

} // namespace

IxoraRc AllocateDataId(int16_t board, uint32_t size, uint16_t& dataId, int16_t& nBuffers)
{
    IXORA_TRY(CheckBoard(board));
    HdlcBoardRecord& hdlc = hdlcBoards[board];
    dataId = 0;
    nBuffers = 0;
    IXORA_TRY(Check(size <= kLargestAllocation, IXORA_NO_MEMORY));

    const InterruptsOff guard;
    IXORA_TRY(
        Check(std::ranges::count_if(hdlc.dataBuffers, IsFree) >= BuffersFor(hdlc, size), IXORA_NO_MEMORY));
    dataId = Take(hdlc, std::ranges::find_if(hdlc.dataBuffers, IsFree), size);
    nBuffers = BuffersFor(hdlc, size);
    return IXORA_OK;
}

std::optional<BoardAddress> AllocateNeighbours(int16_t board, uint32_t size)
{
    HdlcBoardRecord& hdlc = hdlcBoards[board];
    const InterruptsOff guard;
    const auto first =
        std::search_n(hdlc.dataBuffers.begin(), hdlc.dataBuffers.end(), BuffersFor(hdlc, size), kBufferFree,
                      [](const DataBufferEntry& entry, BufferState state) { return entry.state == state; });
    if (first == hdlc.dataBuffers.end()) {
        return std::nullopt;
    }
    Take(hdlc, first, size);
    return first->address;
}

IxoraRc FreeDataId(int16_t board, int16_t dataId)
{
    IXORA_TRY(CheckBoard(board));
    const InterruptsOff guard;
    IxoraRc rc = IXORA_NOT_ALLOCATED;
    for (DataBufferEntry& entry : hdlcBoards[board].dataBuffers) {
        if (entry.BelongsTo(dataId)) {
            platform::AssertInterruptsOff("the data buffers");
            entry.state = kBufferFree;
            rc = IXORA_OK;
        }
    }
    return rc;
}

// The driver frees its own data IDs once it has stopped sending them; a program may not know whether it has.
// One that a loop or a list still sends stays, or the next allocation would take its buffers and write onto
// the line.
IxoraRc FreeUnusedDataId(int16_t board, int16_t dataId)
{
    IXORA_TRY(CheckBoard(board));
    IXORA_TRY(Check(!DataIdInUse(board, dataId), IXORA_DATA_ID_IN_USE));
    return FreeDataId(board, dataId);
}

IxoraRc FreeDataBufferByAddress(int16_t board, BoardAddress address)
{
    for (const DataBufferEntry& entry : hdlcBoards[board].dataBuffers) {
        if (entry.state == kBufferAllocated && entry.address == address) {
            return FreeDataId(board, entry.dataId);
        }
    }
    return IXORA_NOT_ALLOCATED;
}

DataBufferEntry* FindDataBuffer(int16_t board, int16_t dataId, int16_t index)
{
    int passed = 0;
    for (DataBufferEntry& entry : hdlcBoards[board].dataBuffers) {
        if (entry.BelongsTo(dataId) && passed++ == index) {
            return &entry;
        }
    }
    return nullptr;
}

IxoraRc WriteDataId(int16_t board, int16_t dataId, int16_t index, std::span<const uint8_t> data)
{
    IXORA_TRY(CheckBoard(board));
    IXORA_TRY(Check(hdlcBoards[board].controlBlockReady, IXORA_BAD_CONTEXT));
    IXORA_TRY(Check(data.size() <= hdlcBoards[board].maxFrameLen, IXORA_DATA_TOO_LARGE));
    const DataBufferEntry* entry = FindDataBuffer(board, dataId, index);
    IXORA_TRY(Check(entry != nullptr, IXORA_NOT_ALLOCATED));
    WriteMemoryBlock(board, entry->address, data);
    return IXORA_OK;
}

IxoraRc ReadDataId(int16_t board, int16_t dataId, int16_t index, std::span<uint8_t> destination,
                   uint16_t& length)
{
    IXORA_TRY(CheckBoard(board));
    length = 0;
    const DataBufferEntry* entry = FindDataBuffer(board, dataId, index);
    IXORA_TRY(Check(entry != nullptr, IXORA_NOT_ALLOCATED));
    length = entry->bytesUsed;
    ReadMemoryBlock(board, entry->address, destination.first(std::min<size_t>(length, destination.size())));
    return IXORA_OK;
}

} // namespace ixora

using namespace ixora;

IxoraRc IxoraDataIdAllocate(int16_t board, uint32_t size, uint16_t* dataId, int16_t* nBuffers)
{
    return AllocateDataId(board, size, *dataId, *nBuffers);
}
IxoraRc IxoraDataIdFree(int16_t board, int16_t dataId) { return FreeUnusedDataId(board, dataId); }
IxoraRc IxoraDataIdWrite(int16_t board, int16_t dataId, int16_t index, const void* data, uint16_t length)
{
    return WriteDataId(board, dataId, index, Bytes(data, length));
}
IxoraRc IxoraDataIdRead(int16_t board, int16_t dataId, int16_t index, void* destination, uint16_t maxLength,
                        uint16_t* length)
{
    return ReadDataId(board, dataId, index, Bytes(destination, maxLength), *length);
}
IxoraRc IxoraDataIdQuery(int16_t board, int16_t dataId, uint16_t* inUse, uint16_t* bytes, uint16_t* nBuffers)
{
    return QueryDataId(board, dataId, *inUse, *bytes, *nBuffers);
}
IxoraRc IxoraDataPoolStatus(int16_t board, uint32_t* total, uint32_t* allocated, uint32_t* free)
{
    return GetDataPoolStatus(board, *total, *allocated, *free);
}
