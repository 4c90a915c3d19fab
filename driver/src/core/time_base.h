// The PC's timer: the clock that stamps records and times waits, and the speaker.
#pragma once

#include <cstdint>

namespace ixora {

uint32_t ReadBiosTickCount();

// Moves in steps of 55 ms, and falls back to 0 at midnight.
uint32_t MillisecondClock();

// A busy wait on timer channel 0, for waits that need better than the clock's 55 ms.
void DelayMsPit(uint16_t milliseconds);

// For timing an interrupt routine by ear; the driver itself calls none of these.
void EnableCpuInterrupts();
void SpeakerOn();
void SpeakerOff();

} // namespace ixora
