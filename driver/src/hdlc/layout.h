// Dividing board memory between the control block, the pipes and the data pool.
#pragma once

#include "core/state.h"

namespace ixora {

struct LayoutRequest {
    BoardAddress memLimit;
    const PipeBufferSpec* txSpec;
    const PipeBufferSpec* rxSpec;
    uint16_t maxFrameLen;
};

// Whether it succeeds or not, the board's pipes, data IDs and unread frames are forgotten.
IxoraRc LayoutHdlcMemory(int16_t board, const LayoutRequest& request, uint32_t& bytesUsed);

} // namespace ixora
