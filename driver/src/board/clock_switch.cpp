// The clock switch device (GDS): an in-system-programmable router of the board's clocks, behind a three-wire
// port. It also holds the serial number. It gives no status, so each operation is simply given its time.
#include "core/time_base.h"
#include "core/windows.h"

#include <string_view>

namespace ixora {
namespace {

constexpr uint16_t kGdsPort = 0x214;
constexpr uint8_t kMode = 0x10;
constexpr uint8_t kClock = 0x20;
constexpr uint8_t kData = 0x40;

enum GdsInstruction : uint8_t { kShiftWord = 2, kBulkErase = 3, kProgramRow = 7, kReadRow = 10 };
constexpr int kInstructionBits = 5;
constexpr int kIdBits = 8;
constexpr int kWordBits = 24;
constexpr uint16_t kRowMs = 60;
constexpr uint16_t kEraseMs = 250;

// ---- Contents

using Pattern = std::string_view; // '1' is a one, blanks are skipped, anything else is a zero

constexpr Pattern kOpenRow = "1111 1111 111";
constexpr Pattern kOpenWideRow = "1111 1111 111  111 1111 1111";
constexpr int kConfigCountRow = 11;
constexpr int kSerialNumberRow = 12;

// Counters are two digits to this base, so that a stored value never reads as an erased row.
constexpr int kCounterBase = 255;

struct ClockSwitchRows {
    std::array<Pattern, 11> rows;
    std::array<Pattern, 3> wideRows; // numbered from 1
};

struct RowChange {
    int row;
    Pattern pattern;
};

constexpr ClockSwitchRows DefaultsWith(std::initializer_list<RowChange> changes)
{
    ClockSwitchRows contents{{}, {"11111111111-----------", "-----------11111111111", kOpenWideRow}};
    contents.rows.fill(kOpenRow);
    for (const RowChange& change : changes) {
        contents.rows[change.row] = change.pattern;
    }
    return contents;
}

// clang-format off
constexpr ClockSwitchRows kPresets[] = {
    DefaultsWith({{0, "11----11111"}, {3, "1111111111-"}, {4, "111111----1"}, {9, "--111111111"}}),
    DefaultsWith({{1, "11----1111-"}, {5, "111111----1"}, {7, "1-111111111"}, {8, "-1111111111"}}),
    DefaultsWith({{2, "11----1111-"}, {6, "111111----1"}, {7, "1-111111111"}, {8, "-1111111111"}}),
    DefaultsWith({{1, "11----1111-"}, {5, "111111----1"}, {7, "1-111111111"}, {10, "-1111111111"}}),
};
// clang-format on

constexpr uint32_t EncodeBitPattern(Pattern pattern)
{
    uint32_t bits = 0;
    for (const char character : pattern) {
        if (Pattern(" \t\r\n").find(character) == Pattern::npos) {
            bits = bits << 1 | (character == '1' ? 1 : 0);
        }
    }
    return bits;
}

constexpr uint32_t RowAddress(uint32_t row) { return row << 18 | 0b11 << 16; }
constexpr uint32_t EncodeRowWord(uint32_t row, Pattern pattern)
{
    return RowAddress(row) | EncodeBitPattern(pattern) << 5 | 0b11111;
}
constexpr uint32_t EncodeCounterWord(uint32_t row, uint8_t high, uint8_t low)
{
    return RowAddress(row) | high << 8 | low;
}
constexpr uint32_t EncodeWideRowWord(uint32_t row, Pattern pattern)
{
    return row << 22 | EncodeBitPattern(pattern);
}

static_assert(EncodeRowWord(9, "--111111111") == 0x273FFF && EncodeCounterWord(12, 255, 255) == 0x33FFFF &&
              EncodeWideRowWord(1, "11111111111-----------") == 0x7FF800);

// ---- The port

int16_t currentGdsBoard = 0;
uint8_t gdsPortShadow = 0;

IxoraRc SelectGds(int16_t board)
{
    IXORA_TRY(CheckBoard(board));
    currentGdsBoard = board;
    return IXORA_OK;
}

void WriteGdsPort(uint8_t value)
{
    gdsPortShadow = value;
    WriteRegister8(currentGdsBoard, kGdsPort, value);
}

void PulseGdsClock()
{
    WriteRegister8(currentGdsBoard, kGdsPort, gdsPortShadow | kClock);
    WriteRegister8(currentGdsBoard, kGdsPort, gdsPortShadow);
}

void ClockIn(uint8_t lines)
{
    WriteGdsPort(lines);
    PulseGdsClock();
}

// From idle, a step leads to taking an instruction; further steps alternate between that and executing it.
void GdsStep() { ClockIn(kMode | kData); }
void GdsExecute() { ClockIn(0); }

void GdsIdle()
{
    ClockIn(kMode);
    WriteGdsPort(0);
}

// Everything is shifted low bit first.
void ShiftOut(uint32_t bits, int count)
{
    for (int i = 0; i < count; ++i) {
        ClockIn((bits >> i & 1) != 0 ? kData : 0);
    }
}

// The first bit is there before any pulse.
uint32_t ShiftIn(int count)
{
    uint32_t bits = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            PulseGdsClock();
        }
        bits |= ((ReadRegister8(currentGdsBoard, kGdsPort) & kData) != 0 ? 1U : 0U) << i;
    }
    return bits;
}

void SendGdsInstruction(GdsInstruction instruction)
{
    ShiftOut(instruction, kInstructionBits);
    GdsStep();
}

// ---- Operations. Each begins and ends with the device ready for an instruction.

void ShiftGdsWordOut(uint32_t word)
{
    SendGdsInstruction(kShiftWord);
    ShiftOut(word, kWordBits);
    GdsStep();
}

uint32_t ShiftGdsWordIn()
{
    SendGdsInstruction(kShiftWord);
    WriteGdsPort(0);
    const uint32_t word = ShiftIn(kWordBits);
    GdsStep();
    return word;
}

void RunGdsInstruction(GdsInstruction instruction, uint16_t milliseconds)
{
    SendGdsInstruction(instruction);
    GdsExecute();
    DelayMsPit(milliseconds);
    GdsStep();
}

void ProgramGdsRow(uint32_t word)
{
    ShiftGdsWordOut(word);
    RunGdsInstruction(kProgramRow, kRowMs);
}

uint32_t ReadGdsRow(uint32_t addressWord)
{
    ShiftGdsWordOut(addressWord);
    RunGdsInstruction(kReadRow, kRowMs);
    return ShiftGdsWordIn();
}

void ProgramCounter(int row, uint16_t value)
{
    ProgramGdsRow(EncodeCounterWord(row, value / kCounterBase, value % kCounterBase));
}

uint16_t ReadCounter(int row)
{
    const uint32_t word = ReadGdsRow(EncodeCounterWord(row, 0xFF, 0xFF));
    return (word >> 8 & 0xFF) * kCounterBase + (word & 0xFF);
}

// ---- Whole jobs. Each begins and ends with the device idle.

void WakeGds()
{
    GdsIdle();
    GdsStep();
}

uint32_t ReadClockSwitchRow(uint32_t addressWord)
{
    WakeGds();
    const uint32_t word = ReadGdsRow(addressWord);
    GdsIdle();
    return word;
}

uint8_t ReadClockSwitchId(int16_t board)
{
    if (SelectGds(board) != IXORA_OK) {
        return UINT8_MAX;
    }
    GdsIdle();
    return ShiftIn(kIdBits);
}

IxoraRc ReadClockSwitchCounters(int16_t board, ClockSwitchCounters& counters)
{
    IXORA_TRY(SelectGds(board));
    WakeGds();
    counters.configCount = ReadCounter(kConfigCountRow);
    counters.serialNumber = ReadCounter(kSerialNumberRow);
    GdsIdle();
    return IXORA_OK;
}

void WriteClockSwitch(const ClockSwitchRows& contents, const ClockSwitchCounters& counters)
{
    WakeGds();
    RunGdsInstruction(kBulkErase, kEraseMs);
    for (size_t row = 0; row < contents.rows.size(); ++row) {
        ProgramGdsRow(EncodeRowWord(row, contents.rows[row]));
    }
    ProgramCounter(kConfigCountRow, counters.configCount);
    ProgramCounter(kSerialNumberRow, counters.serialNumber);
    for (size_t row = 1; row <= contents.wideRows.size(); ++row) {
        ProgramGdsRow(EncodeWideRowWord(row, contents.wideRows[row - 1]));
    }
    GdsIdle();
}

bool VerifyClockSwitch(const ClockSwitchRows& contents)
{
    for (size_t row = 0; row < contents.rows.size(); ++row) {
        if (ReadClockSwitchRow(EncodeRowWord(row, kOpenRow)) != EncodeRowWord(row, contents.rows[row])) {
            return false;
        }
    }
    for (size_t row = 1; row <= contents.wideRows.size(); ++row) {
        if (ReadClockSwitchRow(EncodeWideRowWord(row, kOpenWideRow)) !=
            EncodeWideRowWord(row, contents.wideRows[row - 1])) {
            return false;
        }
    }
    return true;
}

// The device wears, and can only be erased whole: it is left alone if it can be, and the counters are carried
// over.
IxoraRc ApplyClockSwitch(int16_t board, const ClockSwitchRows& contents)
{
    IXORA_TRY(SelectGds(board));
    if (!VerifyClockSwitch(contents)) {
        ClockSwitchCounters counters{};
        IXORA_TRY(ReadClockSwitchCounters(board, counters));
        ++counters.configCount;
        WriteClockSwitch(contents, counters);
    }
    return IXORA_OK;
}

#ifdef IXORA_MAINTENANCE
IxoraRc ProgramClockSwitch(int16_t board, const ClockSwitchCounters& counters)
{
    IXORA_TRY(SelectGds(board));
    WriteClockSwitch(DefaultsWith({}), counters);
    return IXORA_OK;
}
#endif

} // namespace
} // namespace ixora

using namespace ixora;

uint8_t IxoraClockSwitchReadId(int16_t board) { return ReadClockSwitchId(board); }
IxoraRc IxoraClockSwitchReadCounters(int16_t board, ClockSwitchCounters* counters)
{
    return ReadClockSwitchCounters(board, *counters);
}
IxoraRc IxoraClockPreset1(int16_t board) { return ApplyClockSwitch(board, kPresets[0]); }
IxoraRc IxoraClockPreset2(int16_t board) { return ApplyClockSwitch(board, kPresets[1]); }
IxoraRc IxoraClockPreset3(int16_t board) { return ApplyClockSwitch(board, kPresets[2]); }
IxoraRc IxoraClockPreset4(int16_t board) { return ApplyClockSwitch(board, kPresets[3]); }

#ifdef IXORA_MAINTENANCE
IxoraRc IxoraClockSwitchProgram(int16_t board, const ClockSwitchCounters* counters)
{
    return ProgramClockSwitch(board, *counters);
}
#endif
