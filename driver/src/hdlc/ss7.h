// SS7 signal units. The fill-in loops repeat a FISU, and other units are inserted between them. Received
// units are classified in the interrupt service, and one that is delivered leaves the ring with its buffer.
#pragma once

#include "hdlc/records.h"

namespace ixora {

// In front of a received unit there is room for a copy of its descriptor.
constexpr uint32_t kUnitHeadroom = sizeof(RxDescriptor);

// A pool buffer for a receive descriptor. Returns the address at which the unit will lie.
std::optional<BoardAddress> AllocateUnitBuffer(int16_t board);

// Handles every unit that is in the ring. False if one has to wait because the pool is empty.
bool ReceiveSignalUnits(int16_t board, PipeRecord& pipe);

// Gives the buffers of the FISUs and of the message back to the pool.
void ReleaseTransmitUnits(int16_t board, PipeRecord& pipe);

} // namespace ixora
