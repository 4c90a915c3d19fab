// Finds DTMF keys in a stream of samples, whoever made them: eight Goertzel filters over blocks of 12.75 ms.
// A key counts when two blocks in a row hold it, and again only after two blocks without it.
#pragma once

#include "audio.h"

#include <array>
#include <optional>

namespace sim {

constexpr std::array<double, 4> kDtmfRowHertz = {697, 770, 852, 941};
constexpr std::array<double, 4> kDtmfColumnHertz = {1209, 1336, 1477, 1633};

class DtmfDetector {
public:
    bool Intact() const
    {
        // kNoKey is allowed because both fields start with it and return to it in silence. filled_
        // must stay below kBlockLength, since Hear stores through it before testing it.
        const auto isKey = [](int key) { return key >= kNoKey && key < kKeys; };
        return filled_ >= 0 && filled_ < kBlockLength && isKey(previousKey_) && isKey(heldKey_);
    }

    // A key that has just begun, as 4 × row + column.
    std::optional<int> Hear(int sample)
    {
        block_[filled_] = static_cast<int16_t>(sample);
        if (++filled_ < kBlockLength) {
            return std::nullopt;
        }
        filled_ = 0;
        const int key = KeyInBlock();
        // Blocks holding 5, 5, none, 5, 5 report key 5 once, at the second block: a lone block
        // without it is not steady, so heldKey_ stays 5. Blocks 5, 5, 6, 6 report 5 and then 6,
        // with no gap needed.
        const bool steady = key == previousKey_;
        previousKey_ = key;
        if (!steady || key == heldKey_) {
            return std::nullopt;
        }
        // Steady silence is stored too, though nothing is reported for it; that is what lets the
        // same key count again.
        heldKey_ = key;
        return key == kNoKey ? std::nullopt : std::optional(key);
    }

private:
    static constexpr int kBlockLength = 102;
    static constexpr int kNoKey = -1;
    static constexpr int kKeys = kDtmfRowHertz.size() * kDtmfColumnHertz.size();
    static constexpr double kLeastMeanSquare = 200 * 200; // about -38 dBm0
    static constexpr double kLeastShareOfEnergy = 0.65;
    static constexpr double kMostTwist = 10;

    struct Tone {
        int index;
        double energy;
    };

    double EnergyAt(double hertz) const
    {
        const double coefficient = 2 * std::cos(RadiansPerSample(hertz));
        double last = 0;
        double beforeLast = 0;
        for (const int16_t sample : block_) {
            const double next = sample + coefficient * last - beforeLast;
            beforeLast = last;
            last = next;
        }
        // The factor 2 / kBlockLength puts the result on the scale of a sum of squares: a sine of
        // amplitude A at this frequency gives about A² × 102 / 2, which is also its sum of
        // squares. KeyInBlock relies on this when it compares the two.
        return (last * last + beforeLast * beforeLast - coefficient * last * beforeLast) * 2 / kBlockLength;
    }

    Tone Strongest(const std::array<double, 4>& group) const
    {
        Tone strongest{0, 0};
        for (int i = 0; i < std::ssize(group); ++i) {
            const double energy = EnergyAt(group[i]);
            if (energy > strongest.energy) {
                strongest = {i, energy};
            }
        }
        return strongest;
    }

    int KeyInBlock() const
    {
        int64_t sumOfSquares = 0;
        for (const int16_t sample : block_) {
            sumOfSquares += sample * sample;
        }
        const auto energy = static_cast<double>(sumOfSquares);
        // Tests the sum against 40000 × 102 = 4080000, so quiet blocks skip all eight filters.
        if (energy < kLeastMeanSquare * kBlockLength) {
            return kNoKey;
        }
        const Tone row = Strongest(kDtmfRowHertz);
        const Tone column = Strongest(kDtmfColumnHertz);
        // With a block energy of 10, a row of 6 and a column of 3 pass: 9 exceeds 6.5, and 6 is
        // below 10 × 3. A single tone fails the second test, as the other group has almost no
        // energy.
        const bool pure = row.energy + column.energy > kLeastShareOfEnergy * energy;
        const bool even =
            std::max(row.energy, column.energy) < kMostTwist * std::min(row.energy, column.energy);
        return pure && even ? 4 * row.index + column.index : kNoKey;
    }

    std::array<int16_t, kBlockLength> block_{};
    int filled_ = 0;
    int previousKey_ = kNoKey;
    int heldKey_ = kNoKey;
};

} // namespace sim
