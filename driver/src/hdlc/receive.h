// The receive rings in use.
//
//        read        | unread, in the info queue |      the controller's
//   ... [   ][ Hold ]|[ frame ][ frame ][  ...  ]|[ rxNext ][   ][   ] ...
//
// The interrupt service only queues the address of a finished frame and moves rxNext past it. The program's
// read copies the frame and moves the Hold mark up to its last descriptor. The controller never stores into
// the marked descriptor, so it cannot overwrite what has not been read: it drops frames instead.
//
// Whoever is done with a descriptor clears its complete bit. A frame is there only if that bit is set on all
// of its descriptors, so no event, however late, can bring an old frame back.
#pragma once

#include "core/info_queue.h"
#include "hdlc/records.h"

namespace ixora {

constexpr uint32_t kHoldMark = kHold | kHostInterrupt;

inline BoardAddress StatusOf(BoardAddress descriptor) { return descriptor + offsetof(RxDescriptor, status); }

// The last descriptor of the finished frame that begins at rxNext, if there is one.
std::optional<BoardAddress> FindFrameEnd(int16_t board, const PipeRecord& pipe);

// Gives up the descriptors from rxNext to `last` unread.
void SkipFrame(int16_t board, PipeRecord& pipe, BoardAddress last);

// For the interrupt service: queues the frame at rxNext. False if there is none.
bool QueueNextFrame(int16_t board, PipeRecord& pipe);

// For the program's read: copies a queued frame out, and hands its descriptors or its pool buffer back.
void TakeFrame(const InfoQueueEntry& entry, std::span<uint8_t> buffer, InfoHeader& header);

// Hands back the descriptors of frames that a full info queue has dropped, since no read will. Right after
// the overflow has been reported, a ring of one descriptor that is still held is opened too.
void RearmHeldReceiveRings(bool afterOverflow);

void DiscardUnreadFrames(int16_t board, int16_t pipe);

} // namespace ixora
