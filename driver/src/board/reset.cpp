// Resetting a board's devices.
#include "core/host_registers.h"
#include "hdlc/controller.h"

namespace ixora {
namespace {

constexpr uint32_t kSettleMs = 1;
constexpr uint32_t kPulseMs = 10;

// Devices in reset may pull their interrupt lines, so the board's output is off meanwhile.
IxoraRc PulseResets(int16_t board, uint8_t resets, std::optional<uint8_t> fpgaPrepare)
{
    IXORA_TRY(CheckBoard(board));
    WriteHostRegister(board, kResets, 0);
    WriteHostRegister(board, kFpgaPrepare, 0);
    platform::Delay(kSettleMs);

    SetHostBits(board, kControl, kBoardInterruptOff);
    WriteHostRegister(board, kResets, resets);
    if ((resets & kResetHdlc) != 0) {
        ForgetHdlcPipes(board);
    }
    if (fpgaPrepare) {
        WriteHostRegister(board, kFpgaPrepare, *fpgaPrepare);
    }
    platform::Delay(kPulseMs);

    WriteHostRegister(board, kFpgaPrepare, 0);
    WriteHostRegister(board, kResets, 0);
    platform::Delay(kSettleMs);
    ClearHostBits(board, kControl, kBoardInterruptOff);
    platform::Delay(kSettleMs);
    return IXORA_OK;
}

// In the other modes the on-board processor may be using the devices.
IxoraRc ResetBoardDevices(int16_t board)
{
    return driver.driverMode == kHostAlone ? PulseResets(board, kResetAllDevices, std::nullopt)
                                           : CheckBoard(board);
}

IxoraRc ResetSelectedDevices(int16_t board, uint8_t value12, uint8_t value13)
{
    return PulseResets(board, value12, value13);
}

} // namespace
} // namespace ixora

using namespace ixora;

IxoraRc IxoraBoardReset(int16_t board) { return ResetBoardDevices(board); }
IxoraRc IxoraDevicesReset(int16_t board, uint8_t value12, uint8_t value13)
{
    return ResetSelectedDevices(board, value12, value13);
}
