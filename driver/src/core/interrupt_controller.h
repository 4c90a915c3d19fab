// The PC's pair of 8259s.
#pragma once

#include "platform.h"

namespace ixora {

// Returns the old handler. The line is masked during the swap, and left unmasked.
platform::InterruptHandler SetIrqVector(int16_t irq, platform::InterruptHandler handler);

void SendEoi(int16_t irq);
void PicEnableInterrupts();

} // namespace ixora
