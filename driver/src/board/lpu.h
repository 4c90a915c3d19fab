// The on-board processor, and the lock that it shares with the host.
#pragma once

#include "core/state.h"

namespace ixora {

IxoraRc HoldLpu(int16_t board);
void ServiceLpuWatchdog(int16_t board);

// The lock guards Action Requests in the driver modes in which both sides use the HDLC controller.
// Acquiring it waits for as long as the processor holds it.
void InitLpuLock(int16_t board);
void AcquireLpuLock(int16_t board);
void ReleaseLpuLock(int16_t board);

} // namespace ixora
