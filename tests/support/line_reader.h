// What an instrument clipped to the line would make of it, written from the standards and sharing nothing
// with the simulator. Bytes are held in strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One time-slot of a recording, and the reverse: a recording with that slot filled and the others idle.
std::string SlotOf(const std::string& recording, int slot);
std::string InSlot(const std::string& bytes, int slot);

uint16_t CrcX25(const std::string& bytes);

// The HDLC frames that have a good CRC, without it.
std::vector<std::string> DecodeHdlc(const std::string& slotBytes);

// The number of flags in each run between two frames of a recorded slot, the idle line before the first
// frame left out.
std::vector<int> FlagsBetweenFrames(const std::string& slotBytes);

// The bits that a frame takes on the line, with its CRC, its inserted zeros and one flag.
size_t HdlcBitsOnLine(const std::string& frame);

// The DTMF digits in µ-law samples.
std::string DecodeDtmf(const std::string& samples);

// Where µ-law samples carry sound, as [begin, end) sample numbers. A tone passing near zero for a moment
// does not end a stretch.
struct Stretch {
    size_t begin;
    size_t end;
};
std::vector<Stretch> SoundingStretches(const std::string& samples);

// The frequencies of the strongest tones in µ-law samples, strongest first, to a small fraction of a hertz.
std::vector<double> StrongestTones(const std::string& samples, size_t count);

// µ-law samples of a sum of tones.
std::string Tones(const std::vector<double>& hertz, int milliseconds);

std::string RandomBytes(size_t count, uint32_t seed);
