// The serial configuration logic of one FPGA: it finds the preamble, reads the length count and counts
// clocks. What the configuration data would build is not modelled.
#pragma once

#include <cstdint>

namespace sim {

class Fpga {
public:
    bool Loaded() const { return phase_ == Phase::Loaded; }

    // Whether every field holds a value that the logic can come to: a saved state may have been changed.
    bool Intact() const { return phase_ <= Phase::Failed && headerBits_ <= kHeaderBits; }

    // Only a power cycle unloads an FPGA.
    void Prepare()
    {
        if (!Loaded()) {
            *this = Fpga{};
        }
    }

    void Clock(bool data)
    {
        ++clocks_;
        switch (phase_) {
        case Phase::Leader:
            if (!data) {
                phase_ = Phase::Header;
                headerBits_ = 1;
            }
            break;
        case Phase::Header:
            header_ = header_ << 1 | (data ? 1 : 0);
            if (++headerBits_ == kHeaderBits) {
                const bool sound =
                    header_ >> 28 == kPreamble && (header_ & 0xF) == kHeaderEnd && LengthCount() > clocks_;
                phase_ = sound ? Phase::Data : Phase::Failed;
            }
            break;
        case Phase::Data:
            if (clocks_ == LengthCount() + kStartUpClocks) {
                phase_ = Phase::Loaded;
            }
            break;
        case Phase::Loaded:
        case Phase::Failed:
            break;
        }
    }

private:
    enum class Phase : uint8_t { Leader, Header, Data, Loaded, Failed };

    // The header is 4 bits of preamble, 24 of length count and 4 ones.
    static constexpr int kHeaderBits = 32;
    static constexpr uint32_t kPreamble = 0b0010;
    static constexpr uint32_t kHeaderEnd = 0b1111;
    static constexpr uint32_t kStartUpClocks = 4;

    uint32_t LengthCount() const { return header_ >> 4 & 0xFFFFFF; }

    Phase phase_ = Phase::Leader;
    uint8_t headerBits_ = 0;
    [[maybe_unused]] std::array<uint8_t, 2> unused_{};
    uint32_t header_ = 0;
    uint32_t clocks_ = 0;
};

} // namespace sim
