#include "core/time_base.h"

#include "core/state.h"

#include <algorithm>

namespace ixora {
namespace {

using platform::PortIn;
using platform::PortOut;

constexpr uint32_t kMillisecondsPerTick = 55;

constexpr uint16_t kTimerChannel0 = 0x40;
constexpr uint16_t kTimerChannel2 = 0x42;
constexpr uint16_t kTimerCommand = 0x43;
constexpr uint8_t kLatchChannel0 = 0x00;
constexpr uint8_t kChannel2SquareWave = 0xB6;

constexpr uint16_t kSpeakerPort = 0x61;
constexpr uint8_t kSpeakerGates = 0x03;
constexpr uint16_t kSpeakerDivisor = 229; // about 5.2 kHz

// Channel 0 counts down by two in square-wave mode. One odd count shows that it is in another, and steps by
// one.
constexpr int32_t kCountsPerMsByOne = 1191;
constexpr int kStepSamples = 5;

struct PitCalibration {
    bool oddCountSeen = false;
    int32_t smallestStep = 0; // what one turn of the wait takes when nothing interrupts it
    int samples = 0;

    int32_t CountsPerMs() const { return oddCountSeen ? kCountsPerMsByOne : 2 * kCountsPerMsByOne; }

    void Sample(int32_t step)
    {
        if (smallestStep == 0) {
            smallestStep = step;
        } else if (samples < kStepSamples) {
            smallestStep = std::min(smallestStep, step);
            ++samples;
        }
    }
};

PitCalibration calibration;

uint16_t ReadPitCount()
{
    PortOut(kTimerCommand, kLatchChannel0);
    const uint8_t low = PortIn(kTimerChannel0);
    const uint16_t count = PortIn(kTimerChannel0) << 8 | low;
    calibration.oddCountSeen = calibration.oddCountSeen || count % 2 != 0;
    return count;
}

} // namespace

uint32_t ReadBiosTickCount()
{
    const InterruptsOff guard;
    uint32_t ticks = 0;
    platform::ReadHostMemory(platform::kBiosTickCount, Bytes(&ticks, sizeof ticks));
    return ticks;
}

uint32_t MillisecondClock() { return ReadBiosTickCount() * kMillisecondsPerTick; }

// A turn that took much longer than usual counts as a usual one: the wait may be too long, never too short.
void DelayMsPit(uint16_t milliseconds)
{
    uint16_t previous = ReadPitCount();
    for (int32_t counted = 0; counted < milliseconds * calibration.CountsPerMs();) {
        const uint16_t count = ReadPitCount();
        const int32_t step = static_cast<uint16_t>(previous - count);
        const int32_t usual = calibration.smallestStep;
        const bool disturbed = usual > 0 && step - usual > calibration.CountsPerMs() / 4;
        counted += step == 0 || disturbed ? usual : step;
        if (step != 0) {
            calibration.Sample(step);
        }
        previous = count;
    }
}

void EnableCpuInterrupts() { platform::SetInterruptFlag(true); }

void SpeakerOn()
{
    PortOut(kTimerCommand, kChannel2SquareWave);
    PortOut(kTimerChannel2, kSpeakerDivisor & 0xFF);
    PortOut(kTimerChannel2, kSpeakerDivisor >> 8);
    PortOut(kSpeakerPort, PortIn(kSpeakerPort) | kSpeakerGates);
}

void SpeakerOff() { PortOut(kSpeakerPort, PortIn(kSpeakerPort) & ~kSpeakerGates); }

} // namespace ixora

IxoraRc IxoraDelay(uint16_t milliseconds)
{
    platform::Delay(milliseconds);
    return IXORA_OK;
}
