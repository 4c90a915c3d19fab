// The HDLC controller's interrupt queue: its answers to Action Requests and the events of its pipes.
#pragma once

#include <cstdint>

namespace ixora {

// One pass, of a queue's length at most. It may be called outside the interrupt service too.
void ServiceHdlcQueue(int16_t board);

// Takes up again the passes that ended early: for want of a pool buffer for an SS7 unit, or after an
// overflow.
void ResumeWaitingQueues();

} // namespace ixora
