// Transmission that goes on without the host: a pattern, or two fill-in loops with insertions between them.
//
//     .--.                                  .--.
//     v  |                                  v  |
//   [loop A] -> [ inserted chain ... ] -> [loop B]        and the next time from B to A
//
// The loops are descriptors 0 and 1, and every chain starts at descriptor 2. The controller runs on while
// they are edited; the order of the edits is what makes that safe.
#pragma once

#include "core/state.h"

namespace ixora {

IxoraRc StartFillInLoops(int16_t board, int16_t pipeNumber, int16_t dataIdA, int16_t dataIdB, bool frameEnd,
                         uint16_t fillCount);
IxoraRc TransmitDataId(int16_t board, int16_t pipeNumber, int16_t dataId);
IxoraRc GetTransmitterState(int16_t board, int16_t pipeNumber);

// Whether a running fill-in loop, or a chain that has yet to be sent, uses one of the data ID's buffers.
bool DataIdInUse(int16_t board, int16_t dataId);

} // namespace ixora
