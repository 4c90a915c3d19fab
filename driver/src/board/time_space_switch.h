// The time-space switch: every slot of its twelve highways sends a constant or what another slot receives.
#pragma once

#include "core/state.h"

namespace ixora {

IxoraRc SetTimingMode(int16_t board, int16_t timingMode);
IxoraRc SetSwitchAuxRegisters(int16_t board);
IxoraRc ClearSwitchAuxRegisters(int16_t board);

} // namespace ixora
