// The ring of entries that the interrupt service fills and IxoraInfoRead empties.
#pragma once

#include "core/state.h"

namespace ixora {

struct InfoQueueEntry {
    uint8_t board;
    uint8_t status;
    int16_t source;
    int16_t type;
    uint32_t data; // for a frame, the board address of its first descriptor
    uint32_t time;
};
static_assert(sizeof(InfoQueueEntry) == 16, "infoBufferSize is reckoned in 16-byte entries");

// False if there is no memory for it.
bool InfoQueueInit(uint16_t sizeInBytes);

// A full queue drops the entry, counts it and returns false. Outside the interrupt service, the caller keeps
// interrupts off.
bool InfoQueuePut(int16_t board, int16_t source, int16_t type, uint32_t data);

inline void QueueStatus(int16_t board, int16_t source, uint8_t code)
{
    InfoQueuePut(board, source, IXORA_FM_STATUS, code);
}

std::optional<InfoQueueEntry> InfoQueueGet();
uint16_t InfoQueueCount();
uint16_t InfoQueueTakeOverflows();

bool InfoQueueHoldsFrame(int16_t board, int16_t pipe);

// Takes a pipe's frames out of the queue, wherever they are in it, and tells `discarded` of each.
void InfoQueueDiscardFrames(int16_t board, int16_t pipe, void (*discarded)(const InfoQueueEntry&));

} // namespace ixora
