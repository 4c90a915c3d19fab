// What lies between a board's two line interfaces: a cable or none, the noise on it, and the taps that record
// what Li0 sends and play a file into Li1. Delay and attenuation are not modelled.
//
// The recording is kept here and written out by the PC when the program ends, so that no file is touched
// before the PC knows that the program does not open it too. It stops at kLongestRecording, so that a program
// that hangs cannot fill the disk or the memory; the program runs on.
#pragma once

#include "framer.h"

#include <fstream>

namespace sim {

struct Cable {
    // 2^20 frames of 32 bytes: 32 MiB, a little over two minutes of the line.
    static constexpr uint64_t kLongestRecording = uint64_t{1} << 20;

    bool fitted = true;
    uint32_t bitErrorEvery = 0;
    bool recording = false;
    std::string recorded; // what Li0 has sent, 32 bytes a frame
    std::ifstream play;

    // Turns what the two framers send into what arrives at the other end.
    void Carry(LineFrame& fromLi0, LineFrame& fromLi1)
    {
        if (recording && recorded.size() < kLongestRecording * kSlotsPerFrame) {
            recorded.append(reinterpret_cast<const char*>(fromLi0.slots.data()), kSlotsPerFrame);
        }
        if (!fitted) {
            fromLi0 = fromLi1 = LineFrame{};
        } else if (bitErrorEvery != 0) {
            Damage(fromLi0.slots);
            Damage(fromLi1.slots);
        }
        if (play.is_open() && play.good()) {
            play.read(reinterpret_cast<char*>(fromLi0.slots.data()), kSlotsPerFrame);
        }
    }

private:
    static constexpr uint64_t kBitsPerFrame = 8 * kSlotsPerFrame;

    void Damage(Slots& slots)
    {
        for (; nextError_ < kBitsPerFrame;
             nextError_ += 1 + noise_.Next() % (2 * uint64_t{bitErrorEvery} - 1)) {
            slots[nextError_ / 8] ^= 1 << nextError_ % 8;
        }
        nextError_ -= kBitsPerFrame;
    }

    Noise noise_;
    uint64_t nextError_ = 0; // in bits, from the start of the next frame
};

} // namespace sim
