// The board interrupt routine, and its stand-in for polled operation.
#pragma once

namespace ixora {

void InterruptEntry();

// Without an interrupt line, every call that waits for the hardware runs one pass of the service itself.
void ServiceIfPolled();

} // namespace ixora
