// Configuring a pipe, and the channel commands that start and stop its two directions.
#pragma once

#include "hdlc/records.h"

namespace ixora {

// Leaves the transmitter stopped, on a freshly built ring.
IxoraRc PrepareTransmitter(int16_t board, int16_t pipeNumber);

IxoraRc TransmitChannelCommand(int16_t board, PipeRecord& pipe, ChannelCommand command);

} // namespace ixora
