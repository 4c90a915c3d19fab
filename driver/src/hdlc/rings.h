// Building a pipe's two rings of descriptors. The controller must not be using the ring meanwhile.
#pragma once

#include "hdlc/records.h"

namespace ixora {

// Ends any pattern or fill-in loops.
void BuildTransmitRing(int16_t board, PipeRecord& pipe);

// Discards the pipe's unread frames. An SS7 ring takes its buffers from the pool: all that it needs, or none.
IxoraRc BuildReceiveRing(int16_t board, PipeRecord& pipe);

// Gives an SS7 ring's buffers back to the pool.
void ReleaseRingBuffers(int16_t board, PipeRecord& pipe);

} // namespace ixora
