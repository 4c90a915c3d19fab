#include "board/presence.h"

#include "core/host_registers.h"

namespace ixora {

// An empty slot reads the same every time, and other hardware is unlikely to toggle twenty times in a row.
IxoraRc ProbeBoard(int16_t board, int16_t ioBase)
{
    constexpr int kToggles = 20;
    IXORA_TRY(CheckBoard(board));
    IXORA_TRY(Check(ioBase >= 1 && ioBase <= IXORA_BOARD_SPACING, IXORA_BAD_IO_BASE));

    const uint16_t port = ioBase + IXORA_BOARD_SPACING * board + kFpgaLines;
    uint8_t expected = platform::PortIn(port) & kPresenceToggle;
    for (int i = 0; i < kToggles; ++i) {
        expected ^= kPresenceToggle;
        IXORA_TRY(Check((platform::PortIn(port) & kPresenceToggle) == expected, IXORA_NO_BOARD));
    }
    return IXORA_OK;
}

IxoraRc CheckFpgasLoaded(int16_t board)
{
    IXORA_TRY(CheckBoard(board));
    return Check((ReadHostRegister(board, kFpgaLines) & kFpgasLoaded) != 0, IXORA_FPGAS_NOT_LOADED);
}

} // namespace ixora

using namespace ixora;

IxoraRc IxoraBoardProbe(int16_t board, int16_t IoBaseAddress) { return ProbeBoard(board, IoBaseAddress); }
IxoraRc IxoraFpgaIsLoaded(int16_t board) { return CheckFpgasLoaded(board); }
