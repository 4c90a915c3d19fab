/*
 * Sends and receives DTMF digits in two ways. The blocking send times its tones with delays and
 * keeps its control bits in controlShadow. The asynchronous send loads one digit and leaves the
 * rest to ServiceDtmf, which loads the next at each transmit request. ServiceDtmf also stores a
 * received digit for GetDtmfDigit to take, and can queue its code. Both share the board's
 * DtmfState, so the asynchronous send and the two getters hold interrupts off while they use it.
 */
#include "voice/dtmf.h"

#include "core/info_queue.h"
#include "core/interrupt_service.h"
#include "core/windows.h"

#include <string_view>
#include <utility>

namespace ixora {
namespace {

// The character of each tone code. The first and the last have none.
constexpr std::string_view kDigitOfCode = "?1234567890*#ks?";
// Four bits give an index of 0 to 15, which stays inside the 16 characters of kDigitOfCode. A
// register value of 0x1A is cut to 10, the code of '0'.
constexpr uint8_t kRegisterBits = 0x0F;

// The control register, and its status when read.
constexpr uint8_t kToneOn = 0x01;
constexpr uint8_t kInterruptOn = 0x04;
constexpr uint8_t kSecondControlNext = 0x08;
constexpr uint8_t kRequest = 0x01;
constexpr uint8_t kTransmitEmpty = 0x02;
constexpr uint8_t kCodeReceived = 0x04;

// The control bits of the blocking send. Writes that enable the interrupt pass it by.
std::array<std::array<uint8_t, kVoiceChannels>, IXORA_MAX_BOARDS> controlShadow;

char ToneCodeToDigit(uint8_t code) { return kDigitOfCode[code & kRegisterBits]; }

IxoraRc CheckDtmf(int16_t board, int16_t dt) { return CheckUnit(board, dt, kVoiceChannels, IXORA_BAD_DTMF); }
DtmfState& StateOf(int16_t board, int16_t dt) { return driver.boards[board].dtmf[dt]; }
uint16_t ControlRegister(int16_t board, int16_t dt) { return StateOf(board, dt).dataRegister + 1; }

void WriteCode(int16_t board, int16_t dt, uint8_t code)
{
    WriteRegister8(board, StateOf(board, dt).dataRegister, code);
}
void WriteControl(int16_t board, int16_t dt, uint8_t bits)
{
    WriteRegister8(board, ControlRegister(board, dt), bits);
}

// Reading it also withdraws the transceiver's request.
uint8_t ReadDtmfStatus(int16_t board, int16_t dt)
{
    return ReadRegister8(board, ControlRegister(board, dt)) & kRegisterBits;
}

// The second control register is always 0.
void WriteBothControls(int16_t board, int16_t dt, uint8_t bits)
{
    // kSecondControlNext sends the next write to the second register, and that one returns the
    // turn to the first. A control write between the two would swap the registers.
    WriteControl(board, dt, bits | kSecondControlNext);
    WriteControl(board, dt, 0);
}

void SetDtmfControlBits(int16_t board, int16_t dt, uint8_t bits)
{
    WriteControl(board, dt, controlShadow[board][dt] |= bits);
}
void ClearDtmfControlBits(int16_t board, int16_t dt, uint8_t bits)
{
    WriteControl(board, dt, controlShadow[board][dt] &= ~bits);
}

// The first write may go to either control register; after the second, the next is sure to go to the first.
IxoraRc DtmfReset(int16_t board, int16_t dt)
{
    IXORA_TRY(CheckDtmf(board, dt));
    ReadDtmfStatus(board, dt);
    WriteControl(board, dt, 0);
    WriteControl(board, dt, 0);
    WriteBothControls(board, dt, 0);
    ReadDtmfStatus(board, dt);
    // The registers are now 0, so the shadow must be too, or the next blocking send would bring
    // old bits back.
    controlShadow[board][dt] = 0;
    StateOf(board, dt).sending = false;
    return IXORA_OK;
}

// The interrupt goes on even when report is 0, because ServiceDtmf must still store digits for
// GetDtmfDigit. The flag only decides whether a record is queued as well.
IxoraRc SetDtmfReport(int16_t board, int16_t dt, int16_t report)
{
    IXORA_TRY(CheckDtmf(board, dt));
    WriteBothControls(board, dt, kInterruptOn);
    ReadDtmfStatus(board, dt);
    StateOf(board, dt).report = report != 0;
    return IXORA_OK;
}

IxoraRc SendDtmfString(int16_t board, int16_t dt, std::string_view digits, uint16_t onMs, uint16_t offMs)
{
    IXORA_TRY(CheckDtmf(board, dt));
    for (const char digit : digits) {
        WriteCode(board, dt, DigitToToneCode(digit));
        SetDtmfControlBits(board, dt, kToneOn);
        platform::Delay(onMs);
        ClearDtmfControlBits(board, dt, kToneOn);
        platform::Delay(offMs);
    }
    return IXORA_OK;
}

IxoraRc SendDtmfStringAsync(int16_t board, int16_t dt, std::string_view digits)
{
    IXORA_TRY(CheckDtmf(board, dt));
    DtmfState& state = StateOf(board, dt);
    IXORA_TRY(Check(!state.sending, IXORA_TX_BUSY));

    const InterruptsOff guard;
    state.digits = {};
    // Leaving the last element of the cleared array untouched keeps a zero behind the text, which
    // is how ServiceDtmf finds its end. A longer text is cut without an error.
    digits.copy(state.digits.data(), state.digits.size() - 1);
    platform::AssertInterruptsOff("the DTMF send state");
    state.nextDigit = state.digits.data();
    state.sending = true;
    // For "12", this loads 1 and leaves nextDigit at 2. The first transmit request loads 2, and
    // the second finds the zero and ends the send.
    WriteCode(board, dt, DigitToToneCode(*state.nextDigit++));
    ReadDtmfStatus(board, dt);
    WriteBothControls(board, dt, kToneOn | kInterruptOn);
    return IXORA_OK;
}

IxoraRc WriteDtmfCode(int16_t board, int16_t dt, uint8_t code)
{
    IXORA_TRY(CheckDtmf(board, dt));
    WriteBothControls(board, dt, kToneOn | kInterruptOn);
    WriteCode(board, dt, code);
    return IXORA_OK;
}

IxoraRc DtmfToneOff(int16_t board, int16_t dt)
{
    IXORA_TRY(CheckDtmf(board, dt));
    ClearDtmfControlBits(board, dt, kToneOn);
    return IXORA_OK;
}

IxoraRc GetDtmfSendState(int16_t board, int16_t dt)
{
    ServiceIfPolled();
    IXORA_TRY(CheckDtmf(board, dt));
    const InterruptsOff guard;
    return Check(!StateOf(board, dt).sending, IXORA_DTMF_SENDING);
}

IxoraRc GetDtmfDigit(int16_t board, int16_t dt, char& digit)
{
    IXORA_TRY(CheckDtmf(board, dt));
    const InterruptsOff guard;
    char& lastDigit = StateOf(board, dt).lastDigit;
    IXORA_TRY(Check(lastDigit != 0, IXORA_NO_DTMF_TONE));
    platform::AssertInterruptsOff("the received DTMF digit");
    // With interrupts off, no digit can arrive between the read and the clearing and be wiped.
    // Only one is held, so a second digit that arrives before this call replaces the first.
    digit = std::exchange(lastDigit, 0);
    return IXORA_OK;
}

} // namespace

uint8_t DigitToToneCode(char digit)
{
    // '0' gives 10 and '#' gives 12. The search stops at the first match, so '?' gives 0, not 15.
    const size_t code = kDigitOfCode.find(digit);
    return code == std::string_view::npos ? 0 : code;
}

void ServiceDtmf(int16_t board, int16_t dt)
{
    DtmfState& state = StateOf(board, dt);
    // The read withdraws the request, so every status bit needed below must come from this one
    // value.
    const uint8_t status = ReadDtmfStatus(board, dt);
    if ((status & kRequest) == 0) {
        return;
    }
    if ((status & kTransmitEmpty) != 0) {
        // nextDigit is followed only during a send. The flag falls at the request after the last
        // digit was loaded, not when that digit is loaded.
        state.sending = state.sending && *state.nextDigit != 0;
        if (state.sending) {
            WriteCode(board, dt, DigitToToneCode(*state.nextDigit++));
        }
    }
    if ((status & kCodeReceived) != 0) {
        const uint8_t code = ReadRegister8(board, state.dataRegister) & kRegisterBits;
        state.lastDigit = ToneCodeToDigit(code);
        if (state.report) {
            InfoQueuePut(board, state.source, IXORA_FM_DTMF, code);
        }
    }
}

} // namespace ixora

using namespace ixora;

IxoraRc IxoraDtmfReset(int16_t board, int16_t dt) { return DtmfReset(board, dt); }
IxoraRc IxoraDtmfSetReport(int16_t board, int16_t dt, int16_t report)
{
    return SetDtmfReport(board, dt, report);
}
IxoraRc IxoraDtmfGetDigit(int16_t board, int16_t dt, char* digit) { return GetDtmfDigit(board, dt, *digit); }
IxoraRc IxoraDtmfWriteCode(int16_t board, int16_t dt, int16_t code) { return WriteDtmfCode(board, dt, code); }
IxoraRc IxoraDtmfToneOff(int16_t board, int16_t dt) { return DtmfToneOff(board, dt); }
IxoraRc IxoraDtmfSendState(int16_t board, int16_t dt) { return GetDtmfSendState(board, dt); }
IxoraRc IxoraDtmfSendStringAsync(int16_t board, int16_t dt, const char* digits)
{
    return SendDtmfStringAsync(board, dt, digits);
}
IxoraRc IxoraDtmfSendString(int16_t board, int16_t dt, const char* digits, uint16_t onMs, uint16_t offMs)
{
    return SendDtmfString(board, dt, digits, onMs, offMs);
}
