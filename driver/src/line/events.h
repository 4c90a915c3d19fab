// The line interfaces' side of the interrupt service.
#pragma once

#include <cstdint>

namespace ixora {

void ServiceLineInterface(int16_t board, int16_t li);

} // namespace ixora
