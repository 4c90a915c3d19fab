// The pool of data buffers in board memory. A data ID names the buffers of one allocation, in table order.
//
// The interrupt service allocates from the pool too, so the table is changed only with interrupts off.
#pragma once

#include "hdlc/records.h"

namespace ixora {

IxoraRc AllocateDataId(int16_t board, uint32_t size, uint16_t& dataId, int16_t& nBuffers);

// Buffers that lie side by side, for the controller to use as one. Returns the address of the first.
std::optional<BoardAddress> AllocateNeighbours(int16_t board, uint32_t size);

IxoraRc FreeDataId(int16_t board, int16_t dataId);
IxoraRc FreeUnusedDataId(int16_t board, int16_t dataId); // as a program may
IxoraRc FreeDataBufferByAddress(int16_t board, BoardAddress address);

// Buffer `index` of a data ID, or null.
DataBufferEntry* FindDataBuffer(int16_t board, int16_t dataId, int16_t index);

IxoraRc WriteDataId(int16_t board, int16_t dataId, int16_t index, std::span<const uint8_t> data);
IxoraRc ReadDataId(int16_t board, int16_t dataId, int16_t index, std::span<uint8_t> destination,
                   uint16_t& length);

} // namespace ixora
