// The two DTMF transceivers, and the tone codes that the codecs share with them.
#pragma once

#include <cstdint>

namespace ixora {

// 1 to 14, or 0 for a character without a tone.
uint8_t DigitToToneCode(char digit);

void ServiceDtmf(int16_t board, int16_t dt);

} // namespace ixora
