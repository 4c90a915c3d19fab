// The heaviest load that the driver is built for: on each board, 31 HDLC pipes that send 64-byte frames back
// to back across the cable, and receive and check them again, by interrupt.
#pragma once

#include <cstdint>

struct LoadResult {
    double shareOfLine; // the frames' bits, of all that the slots could carry
    double framesPerSecond;
    uint64_t framesLost;
    double busMicrosecondsPerFrame;
    double cpuSecondsPerPcSecond;
};

// On a new PC with a free-running clock.
LoadResult RunFrameLoad(int16_t boards);
