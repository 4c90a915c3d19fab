// The two codecs, each behind a bit-serial port. The driver keeps no copy of their registers.
#include "core/windows.h"
#include "voice/dtmf.h"

namespace ixora {
namespace {

constexpr uint8_t kSelect = 0x01;
constexpr uint8_t kClock = 0x02;
constexpr uint8_t kReadCommand = 0x80;

enum CodecRegister : uint8_t {
    kGains = 10,
    kR14 = 14,
    kCoding = 15,
    kR16 = 16,
    kR18 = 18,
    kR19 = 19,
    kGenerator = 24,
    kR25 = 25,
    kFirstTone = 26,
    kSecondTone = 27,
};

constexpr int16_t kMostGain = 7;
constexpr uint8_t kLawSelect = 0x20, kCodeSelect = 0x10, kCodecReset = 0x80; // kCoding
constexpr uint8_t kGeneratorOn = 0xC0;

// What these select is the codec's own affair.
constexpr uint8_t kR14SetUp = 0x40, kR14SecondCodec = 0x04, kR14Path = 0x03;
constexpr uint8_t kR16SetUp = 0x40;
constexpr uint8_t kR18Path = 0x01, kR18Selected = 0x03, kR18Tone = 0x04, kR18SecondCodec = 0x08;
constexpr uint8_t kR25Tone = 0x88;

// By tone code, in steps of 7.8125 Hz.
struct TonePair {
    uint8_t first;
    uint8_t second;
};
using ToneTable = TonePair[15];

// clang-format off
constexpr ToneTable kDtmfTones = {
    {0, 0},
    {89, 155},  {89, 171},  {89, 189},  // 1 2 3
    {99, 155},  {99, 171},  {99, 189},  // 4 5 6
    {109, 155}, {109, 171}, {109, 189}, // 7 8 9
    {121, 171}, {121, 155}, {121, 189}, // 0 * #
    {0, 0},     {0, 0}};
constexpr ToneTable kMfTones = {
    {0, 0},
    {89, 115},  {89, 140},  {115, 140}, // 1 2 3
    {89, 166},  {115, 166}, {140, 166}, // 4 5 6
    {89, 192},  {115, 192}, {140, 192}, // 7 8 9
    {166, 192}, {0, 0},     {0, 0},     // 0
    {140, 217}, {192, 217}};            // KP ST
// clang-format on

struct CodecPort {
    int16_t board;
    uint16_t reg;
    uint8_t dataBit;

    void Write(uint8_t lines) const { WriteRegister8(board, reg, lines); }
};

// The register that carries each codec's serial port, and its data line there.
struct SerialPort {
    uint16_t reg;
    uint8_t dataBit;
};
constexpr SerialPort kSerialPorts[kVoiceChannels] = {{0x20D, 0x04}, {0x210, 0x08}};

CodecPort SelectCodec(int16_t board, int16_t codec)
{
    const CodecPort port{board, kSerialPorts[codec].reg, kSerialPorts[codec].dataBit};
    port.Write(0);
    port.Write(kSelect);
    return port;
}

void ShiftOutCodecByte(const CodecPort& port, uint8_t byte)
{
    for (int bit = 7; bit >= 0; --bit) {
        const uint8_t lines = kSelect | ((byte >> bit & 1) != 0 ? port.dataBit : 0);
        port.Write(lines);
        port.Write(lines | kClock);
        port.Write(lines);
    }
}

// The first bit is there after the command's last pulse.
uint8_t ShiftInCodecByte(const CodecPort& port)
{
    uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (bit > 0) {
            port.Write(kSelect | kClock);
            port.Write(kSelect);
        }
        byte = byte << 1 | ((ReadRegister8(port.board, port.reg) & port.dataBit) != 0 ? 1 : 0);
    }
    return byte;
}

IxoraRc CheckCodec(int16_t board, int16_t codec)
{
    return CheckUnit(board, codec, kVoiceChannels, IXORA_BAD_CODEC);
}

IxoraRc WriteCodecRegister(int16_t board, int16_t codec, uint8_t reg, uint8_t value)
{
    IXORA_TRY(CheckCodec(board, codec));
    const CodecPort port = SelectCodec(board, codec);
    ShiftOutCodecByte(port, reg << 1 & ~kReadCommand);
    ShiftOutCodecByte(port, value);
    port.Write(0);
    return IXORA_OK;
}

IxoraRc ReadCodecRegister(int16_t board, int16_t codec, uint8_t reg, uint8_t& value)
{
    IXORA_TRY(CheckCodec(board, codec));
    const CodecPort port = SelectCodec(board, codec);
    ShiftOutCodecByte(port, reg << 1 | kReadCommand);
    value = ShiftInCodecByte(port);
    port.Write(0);
    return IXORA_OK;
}

IxoraRc WriteCodecRegisterVerified(int16_t board, int16_t codec, uint8_t reg, uint8_t value)
{
    uint8_t readBack = 0;
    IXORA_TRY(WriteCodecRegister(board, codec, reg, value));
    IXORA_TRY(ReadCodecRegister(board, codec, reg, readBack));
    return Check(readBack == value, IXORA_CODEC_FAILURE);
}

IxoraRc ChangeBits(int16_t board, int16_t codec, uint8_t reg, uint8_t mask, uint8_t bits)
{
    uint8_t value = 0;
    IXORA_TRY(ReadCodecRegister(board, codec, reg, value));
    return WriteCodecRegisterVerified(board, codec, reg, (value & ~mask) | bits);
}

IxoraRc SetCodecRegisterBits(int16_t board, int16_t codec, uint8_t reg, uint8_t bits)
{
    return ChangeBits(board, codec, reg, bits, bits);
}
IxoraRc ClearCodecRegisterBits(int16_t board, int16_t codec, uint8_t reg, uint8_t bits)
{
    return ChangeBits(board, codec, reg, bits, 0);
}

uint8_t R14Identity(int16_t codec) { return codec == 1 ? kR14SecondCodec : 0; }
uint8_t R18(int16_t codec, uint8_t bits) { return bits | (codec == 1 ? kR18SecondCodec : 0); }

// The two share a highway, so the other codec is told which of them it is as well.
IxoraRc CodecInit(int16_t board, int16_t codec, int16_t lawSelect, int16_t codeSelect)
{
    IXORA_TRY(CheckCodec(board, codec));
    IXORA_TRY(Check(lawSelect == 0 || lawSelect == 1, IXORA_BAD_LAW));
    IXORA_TRY(Check(codeSelect == 0 || codeSelect == 1, IXORA_BAD_CODE));
    IXORA_TRY(WriteCodecRegisterVerified(board, codec, kR16, kR16SetUp));
    IXORA_TRY(WriteCodecRegisterVerified(board, codec, kR14, kR14SetUp | R14Identity(codec)));
    IXORA_TRY(
        WriteCodecRegisterVerified(board, codec, kCoding, lawSelect * kLawSelect | codeSelect * kCodeSelect));

    const int16_t other = 1 - codec;
    IXORA_TRY(WriteCodecRegisterVerified(board, other, kR16, kR16SetUp));
    return ChangeBits(board, other, kR14, kR14SecondCodec, R14Identity(other));
}

IxoraRc ResetCodec(int16_t board, int16_t codec)
{
    IXORA_TRY(WriteCodecRegisterVerified(board, codec, kCoding, kCodecReset));
    return WriteCodecRegisterVerified(board, codec, kCoding, 0);
}

IxoraRc SetCodecGains(int16_t board, int16_t codec, int16_t txGain, int16_t rxGain)
{
    IXORA_TRY(CheckCodec(board, codec));
    IXORA_TRY(Check(InRange(txGain, kMostGain + 1), IXORA_BAD_TX_GAIN));
    IXORA_TRY(Check(InRange(-rxGain, kMostGain + 1), IXORA_BAD_RX_GAIN));
    return WriteCodecRegisterVerified(board, codec, kGains, -rxGain << 4 | txGain);
}

IxoraRc PlayTone(int16_t board, int16_t codec, char digit, const ToneTable& tones)
{
    IXORA_TRY(CheckCodec(board, codec));
    const uint8_t code = DigitToToneCode(digit);
    IXORA_TRY(Check(code != 0, IXORA_BAD_TONE));
    IXORA_TRY(WriteCodecRegisterVerified(board, codec, kR25, kR25Tone));
    IXORA_TRY(WriteCodecRegisterVerified(board, codec, kFirstTone, tones[code].first));
    IXORA_TRY(WriteCodecRegisterVerified(board, codec, kSecondTone, tones[code].second));
    IXORA_TRY(WriteCodecRegisterVerified(board, codec, kR18, R18(codec, kR18Tone)));
    return WriteCodecRegisterVerified(board, codec, kGenerator, kGeneratorOn);
}

IxoraRc PlayDtmfTone(int16_t board, int16_t codec, char digit)
{
    return PlayTone(board, codec, digit, kDtmfTones);
}
IxoraRc PlayMfTone(int16_t board, int16_t codec, char digit)
{
    return PlayTone(board, codec, digit, kMfTones);
}
IxoraRc StopTone(int16_t board, int16_t codec)
{
    return WriteCodecRegisterVerified(board, codec, kGenerator, 0);
}

} // namespace
} // namespace ixora

using namespace ixora;

IxoraRc IxoraCodecInit(int16_t board, int16_t codec, int16_t lawSelect, int16_t codeSelect)
{
    return CodecInit(board, codec, lawSelect, codeSelect);
}
IxoraRc IxoraCodecReset(int16_t board, int16_t codec) { return ResetCodec(board, codec); }
IxoraRc IxoraCodecSetGains(int16_t board, int16_t codec, int16_t txGain, int16_t rxGain)
{
    return SetCodecGains(board, codec, txGain, rxGain);
}
IxoraRc IxoraCodecReadRegister(int16_t board, int16_t codec, int16_t reg, uint8_t* value)
{
    return ReadCodecRegister(board, codec, reg, *value);
}
IxoraRc IxoraCodecPlayDtmf(int16_t board, int16_t codec, int16_t digit)
{
    return PlayDtmfTone(board, codec, digit);
}
IxoraRc IxoraCodecPlayMf(int16_t board, int16_t codec, int16_t digit)
{
    return PlayMfTone(board, codec, digit);
}
IxoraRc IxoraCodecStopTone(int16_t board, int16_t codec) { return StopTone(board, codec); }

IxoraRc IxoraCodecR14On(int16_t board, int16_t codec)
{
    return SetCodecRegisterBits(board, codec, kR14, kR14Path);
}
IxoraRc IxoraCodecR14Off(int16_t board, int16_t codec)
{
    return ClearCodecRegisterBits(board, codec, kR14, kR14Path);
}
IxoraRc IxoraCodecR18On(int16_t board, int16_t codec)
{
    return SetCodecRegisterBits(board, codec, kR18, R18(codec, kR18Path));
}
IxoraRc IxoraCodecR18Off(int16_t board, int16_t codec)
{
    return ClearCodecRegisterBits(board, codec, kR18, R18(codec, kR18Path));
}
IxoraRc IxoraCodecR18Select(int16_t board, int16_t codec)
{
    return WriteCodecRegisterVerified(board, codec, kR18, R18(codec, kR18Selected));
}
IxoraRc IxoraCodecR19Bit0On(int16_t board, int16_t codec)
{
    return SetCodecRegisterBits(board, codec, kR19, 1 << 0);
}
IxoraRc IxoraCodecR19Bit0Off(int16_t board, int16_t codec)
{
    return ClearCodecRegisterBits(board, codec, kR19, 1 << 0);
}
IxoraRc IxoraCodecR19Bit2On(int16_t board, int16_t codec)
{
    return SetCodecRegisterBits(board, codec, kR19, 1 << 2);
}
IxoraRc IxoraCodecR19Bit2Off(int16_t board, int16_t codec)
{
    return ClearCodecRegisterBits(board, codec, kR19, 1 << 2);
}
IxoraRc IxoraCodecR19Bit7On(int16_t board, int16_t codec)
{
    return SetCodecRegisterBits(board, codec, kR19, 1 << 7);
}
IxoraRc IxoraCodecR19Bit7Off(int16_t board, int16_t codec)
{
    return ClearCodecRegisterBits(board, codec, kR19, 1 << 7);
}
IxoraRc IxoraCodecR25Set(int16_t board, int16_t codec, int16_t highNibble, int16_t lowNibble)
{
    return WriteCodecRegisterVerified(board, codec, kR25, highNibble << 4 | lowNibble);
}
