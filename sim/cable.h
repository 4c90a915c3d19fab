// What lies between a board's two line interfaces: a cable or none, the noise on it, and the taps that record
// what Li0 sends and play a file into Li1. Delay and attenuation are not modelled.
//
// The recording goes to a file as it is made: the draft that the PC puts in place when the program ends. It
// stops at kLongestRecording, so that a program that hangs cannot fill the disk; the program runs on. A write
// that fails, as on a full disk, stops it in the same way, and its cause is kept for the PC to report.
#pragma once

#include "framer.h"

#include <cerrno>
#include <cstdio>
#include <fstream>

namespace sim {

struct Cable {
    // 2^20 frames of 32 bytes: 32 MiB, a little over two minutes of the line.
    static constexpr uint64_t kLongestRecording = uint64_t{1} << 20;

    bool fitted = true;
    uint32_t bitErrorEvery = 0;
    std::FILE* recording = nullptr; // gets what Li0 sends, 32 bytes a frame; the PC's
    uint64_t framesRecorded = 0;
    int recordingFailure = 0; // the errno of the write that stopped the recording
    std::ifstream play;

    // Turns what the two framers send into what arrives at the other end.
    void Carry(LineFrame& fromLi0, LineFrame& fromLi1)
    {
        if (recording != nullptr && framesRecorded < kLongestRecording && recordingFailure == 0) {
            if (std::fwrite(fromLi0.slots.data(), 1, kSlotsPerFrame, recording) != kSlotsPerFrame) {
                recordingFailure = errno != 0 ? errno : EIO;
            }
            ++framesRecorded;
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
