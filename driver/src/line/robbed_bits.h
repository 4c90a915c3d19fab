// T1 robbed-bit signalling.
#pragma once

#include "line/framer.h"

namespace ixora {

// A bit for each of the 24 channels.
constexpr int kT1ChannelBytes = 3;

IxoraRc EnableBitRobbing(int16_t board, int16_t li);

// For the interrupt service: the received bits have changed; the framer can take new bits to send.
void ReadCasGroups(const Framer& framer);
void WriteTransmitCas(const Framer& framer);

} // namespace ixora
