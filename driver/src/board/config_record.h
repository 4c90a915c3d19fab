// The board's configuration record in flash, and the clock source that it names.
#pragma once

#include "core/state.h"

namespace ixora {

// The record as last read, with the clock source and line options that have been applied since.
FlashConfigData& ConfigCopy(int16_t board);

} // namespace ixora
