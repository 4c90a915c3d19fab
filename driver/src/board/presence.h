// Whether a board is there, and whether it is ready for use.
#pragma once

#include "core/state.h"

namespace ixora {

IxoraRc ProbeBoard(int16_t board, int16_t ioBase);
IxoraRc CheckFpgasLoaded(int16_t board);

} // namespace ixora
