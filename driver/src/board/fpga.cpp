// The serial download of the two FPGAs.
#include "board/presence.h"
#include "core/host_registers.h"

#include <algorithm>

namespace ixora {
namespace {

constexpr uint8_t kFpga1Image[] = {
#include "fpga1_image.inc"
};
constexpr uint8_t kFpga0Image[] = {
#include "fpga0_image.inc"
};
constexpr uint32_t kImageBits = 30830;
static_assert(sizeof kFpga1Image == (kImageBits + 7) / 8 && sizeof kFpga0Image == sizeof kFpga1Image,
              "a bit-stream has 3854 bytes");

using FpgaImage = std::span<const uint8_t>;

struct Fpga {
    FpgaImage image;
    uint8_t prepare; // in kFpgaPrepare
    uint8_t clock;   // in kFpgaLines
    uint8_t data;
};

constexpr Fpga kLoadingOrder[] = {
    {kFpga1Image, 0x40, 0x20, 0x08},
    {kFpga0Image, 0x10, 0x10, 0x04},
};

constexpr uint32_t kStartUpPulses = 20;
constexpr uint32_t kMostPulses = 55000;
constexpr uint32_t kPowerSettleMs = 100;
constexpr uint32_t kStartUpMs = 1500;
constexpr auto kFailedLoadMark = static_cast<int16_t>(0xA037);

std::array<int16_t, IXORA_MAX_BOARDS> loadResult;
std::array<int16_t, IXORA_MAX_BOARDS> loadMark;

// The start-up pulses run past the end of the image, with the data line high.
void ShiftFpgaBits(int16_t board, const Fpga& fpga, uint32_t bits)
{
    SetHostBits(board, kFpgaLines, fpga.clock);
    for (uint32_t pulse = 0; pulse < std::min(bits + kStartUpPulses, kMostPulses); ++pulse) {
        const bool high = pulse / 8 >= fpga.image.size() || (fpga.image[pulse / 8] & 0x80 >> pulse % 8) != 0;
        ChangeHostBits(board, kFpgaLines, fpga.data, high ? fpga.data : 0);

        // The clock must not be held low for the length of an interrupt.
        const InterruptsOff guard;
        ClearHostBits(board, kFpgaLines, fpga.clock);
        platform::AssertInterruptsOff("the FPGA clock");
        SetHostBits(board, kFpgaLines, fpga.clock);
    }
}

void LoadFpga(int16_t board, const Fpga& fpga)
{
    SetHostBits(board, kFpgaLines, fpga.clock);
    ClearHostBits(board, kFpgaPrepare, fpga.prepare);
    ShiftFpgaBits(board, fpga, kImageBits);
}

IxoraRc LoadFpgas(int16_t board)
{
    IXORA_TRY(Check(HostRegistersKnown(), IXORA_NOT_CONFIGURED));
    platform::Delay(kPowerSettleMs);
    for (const Fpga& fpga : kLoadingOrder) {
        LoadFpga(board, fpga);
    }
    platform::Delay(kStartUpMs);
    return IXORA_OK;
}

IxoraRc LoadFpgasIfNeeded(int16_t board)
{
    IXORA_TRY(CheckBoard(board));
    const IxoraRc rc = CheckFpgasLoaded(board) == IXORA_OK ? IXORA_OK : LoadFpgas(board);
    if (rc != IXORA_OK) {
        loadResult[board] = rc;
        loadMark[board] = kFailedLoadMark;
    }
    return rc;
}

} // namespace
} // namespace ixora

using namespace ixora;

IxoraRc IxoraFpgaLoad(int16_t board) { return LoadFpgasIfNeeded(board); }
int16_t IxoraFpgaLoadResult(int16_t board)
{
    return CheckBoard(board) == IXORA_OK ? loadResult[board] : int16_t{IXORA_BAD_BOARD};
}
int16_t IxoraFpgaLoadMark(int16_t board) { return CheckBoard(board) == IXORA_OK ? loadMark[board] : -1; }
int16_t IxoraFpgaStatusA() { return 0; }
int16_t IxoraFpgaStatusB() { return 0; }
