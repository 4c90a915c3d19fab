// The PC's pair of 8259s.
#pragma once

#include "platform.h"

namespace ixora {

// Returns the old handler. The line is masked during the swap, and left unmasked.
platform::InterruptHandler SetIrqVector(int16_t irq, platform::InterruptHandler handler);

// The line's own mask bit; for a line of the second 8259 that is the bit there, not the cascade's, which the
// other lines of that 8259 need.
bool IrqMasked(int16_t irq);
void MaskIrqLine(int16_t irq);

void SendEoi(int16_t irq);
void PicEnableInterrupts();

} // namespace ixora
