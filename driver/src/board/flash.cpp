#include "board/flash.h"

#include "core/windows.h"

namespace ixora {
namespace {

constexpr BoardAddress kFlashBase = 0x3F80000;
constexpr uint32_t kFlashSize = 0x80000;
constexpr BoardAddress kLpuInfoBlock = kFlashBase + kFlashSize - sizeof(LpuInfoBlock);
constexpr uint16_t kErasedWord = 0xFFFF;
constexpr uint8_t kPadByte = 0x90; // an x86 no-op

struct FlashSector {
    uint32_t offset;
    uint32_t size;
    bool applicationMayErase;
};

constexpr FlashSector kFlashSectorTable[] = {
    {0x00000, 0x10000, true}, {0x10000, 0x10000, true}, {0x20000, 0x10000, true}, {0x30000, 0x10000, true},
    {0x40000, 0x10000, true}, {0x50000, 0x10000, true}, {0x60000, 0x10000, true}, {0x70000, 0x8000, false},
    {0x78000, 0x2000, false}, {0x7A000, 0x2000, true},  {0x7C000, 0x4000, false},
};

// The JEDEC commands, in word mode.
struct FlashCommand {
    BoardAddress address;
    uint8_t data;
};
using FlashCommandList = std::span<const FlashCommand>;

constexpr BoardAddress kUnlock1 = kFlashBase + 2 * 0x5555;
constexpr BoardAddress kUnlock2 = kFlashBase + 2 * 0x2AAA;
constexpr FlashCommand kProgram[] = {{kUnlock1, 0xAA}, {kUnlock2, 0x55}, {kUnlock1, 0xA0}};
constexpr FlashCommand kEraseSetUp[] = {
    {kUnlock1, 0xAA}, {kUnlock2, 0x55}, {kUnlock1, 0x80}, {kUnlock1, 0xAA}, {kUnlock2, 0x55}};
constexpr uint8_t kEraseSector = 0x30;

constexpr uint16_t kDataPollBit = 0x80;
constexpr uint16_t kTimeOutBit = 0x20;

// The flash times itself out. This limit is for when something else answers, such as another board's window.
constexpr uint32_t kLongestPollMs = 60000;

void Perform(int16_t board, FlashCommandList commands)
{
    for (const FlashCommand& command : commands) {
        WriteMemory16(board, command.address, command.data);
    }
}

IxoraRc CheckFlashAddress(BoardAddress address)
{
    return Check(address - kFlashBase < kFlashSize && address % 2 == 0, IXORA_BAD_FLASH_ADDRESS);
}

// Until the board's own window is set, the memory primitives have nowhere to go: they read all ones, as
// erased flash does, and drop every write, so a command that never arrived would look as if it had worked.
IxoraRc CheckWindowSet(int16_t board)
{
    IXORA_TRY(CheckBoard(board));
    return Check(driver.memoryWindowSet && windows[board].memSize != 0, IXORA_NO_MEMORY_WINDOW);
}

// Bit 7 may change together with the time-out bit, so it gets one more look.
IxoraRc WaitFlashReady(int16_t board, BoardAddress address, uint16_t expected)
{
    const auto done = [=](uint16_t word) { return ((word ^ expected) & kDataPollBit) == 0; };
    const uint32_t start = platform::ElapsedMilliseconds();
    uint16_t word = ReadMemory16(board, address);
    while (!done(word) && (word & kTimeOutBit) == 0 &&
           platform::ElapsedMilliseconds() - start < kLongestPollMs) {
        word = ReadMemory16(board, address);
    }
    return Check(done(word) || done(ReadMemory16(board, address)), IXORA_FLASH_PROGRAM_ERROR);
}

// The poll watches one bit, which also reads as done where nothing answers; the word read back cannot be
// fooled.
IxoraRc ProgramFlashWord(int16_t board, BoardAddress address, uint16_t value)
{
    IXORA_TRY(CheckBoard(board));
    IXORA_TRY(CheckFlashAddress(address));
    IXORA_TRY(CheckWindowSet(board));
    Perform(board, kProgram);
    WriteMemory16(board, address, value);
    IXORA_TRY(WaitFlashReady(board, address, value));
    return Check(ReadMemory16(board, address) == value, IXORA_FLASH_PROGRAM_ERROR);
}

IxoraRc ProgramFlashBuffer(int16_t board, std::span<const uint8_t> source, BoardAddress address)
{
    IXORA_TRY(CheckBoard(board));
    IXORA_TRY(CheckFlashAddress(address));
    IXORA_TRY(CheckWindowSet(board));
    for (size_t i = 0; i < source.size(); i += 2) {
        const uint8_t high = i + 1 < source.size() ? source[i + 1] : kPadByte;
        IXORA_TRY(ProgramFlashWord(board, address + i, source[i] | high << 8));
    }
    return IXORA_OK;
}

// An erase lasts far longer than the first look at it. A flash that is done at once never heard the command:
// what answers there is not the flash.
IxoraRc Erase(int16_t board, FlashCommand command, BoardAddress polled)
{
    Perform(board, kEraseSetUp);
    Perform(board, {&command, 1});
    IXORA_TRY(Check((ReadMemory16(board, polled) & kDataPollBit) == 0, IXORA_FLASH_PROGRAM_ERROR));
    return WaitFlashReady(board, polled, kErasedWord);
}

IxoraRc EraseFlashSector(int16_t board, int16_t sector)
{
    IXORA_TRY(CheckUnit(board, sector, std::size(kFlashSectorTable), IXORA_BAD_FLASH_SECTOR));
    IXORA_TRY(
        Check(kMaintenanceBuild || kFlashSectorTable[sector].applicationMayErase, IXORA_BAD_FLASH_SECTOR));
    IXORA_TRY(CheckWindowSet(board));
    const BoardAddress start = kFlashBase + kFlashSectorTable[sector].offset;
    return Erase(board, {start, kEraseSector}, start);
}

uint32_t CountProgrammedWords(int16_t board, uint32_t offset, uint32_t size)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < size; i += 2) {
        count += ReadMemory16(board, kFlashBase + offset + i) != kErasedWord ? 1 : 0;
    }
    return count;
}

IxoraRc CountFlashWords(int16_t board, uint32_t& count)
{
    IXORA_TRY(CheckWindowSet(board));
    count = CountProgrammedWords(board, 0, kFlashSize);
    return IXORA_OK;
}

IxoraRc CountSectorWords(int16_t board, int16_t sector, uint32_t& count)
{
    IXORA_TRY(CheckWindowSet(board));
    IXORA_TRY(Check(InRange(sector, std::size(kFlashSectorTable)), IXORA_BAD_FLASH_SECTOR));
    count = CountProgrammedWords(board, kFlashSectorTable[sector].offset, kFlashSectorTable[sector].size);
    return IXORA_OK;
}

IxoraRc ProgramFlashFile(int16_t board, std::FILE* file, BoardAddress address)
{
    IXORA_TRY(CheckWindowSet(board));
    std::array<uint8_t, 2> pair;
    for (size_t length; (length = std::fread(pair.data(), 1, pair.size(), file)) > 0; address += 2) {
        IXORA_TRY(ProgramFlashBuffer(board, std::span(pair).first(length), address));
    }
    return Check(std::ferror(file) == 0, IXORA_FLASH_FILE_UNREADABLE);
}

#ifdef IXORA_MAINTENANCE

constexpr int16_t kUserAreaSector = 7;
constexpr int16_t kLpuInfoSector = 10;
constexpr uint8_t kEraseChip = 0x10;

IxoraRc EraseFlashChip(int16_t board)
{
    IXORA_TRY(CheckWindowSet(board));
    return Erase(board, {kUnlock1, kEraseChip}, kFlashBase);
}

IxoraRc WriteLpuInfoBlock(int16_t board, const LpuInfoBlock& block)
{
    return ReplaceSector(board, kLpuInfoSector, kLpuInfoBlock, Bytes(&block, sizeof block),
                         IXORA_FLASH_WRITE_FAILED);
}

IxoraRc WriteFlashUserArea(int16_t board, std::span<const uint8_t> source)
{
    const FlashSector& area = kFlashSectorTable[kUserAreaSector];
    IXORA_TRY(CheckBoard(board));
    IXORA_TRY(Check(source.size() <= area.size, IXORA_TOO_LARGE_FOR_FLASH));
    uint32_t programmed = 0;
    IXORA_TRY(CountSectorWords(board, kUserAreaSector, programmed));
    if (programmed != 0) {
        IXORA_TRY(EraseFlashSector(board, kUserAreaSector));
    }
    return ProgramFlashBuffer(board, source, kFlashBase + area.offset);
}

#endif

} // namespace

void ReadFlashWords(int16_t board, BoardAddress address, std::span<uint8_t> bytes)
{
    for (size_t i = 0; i < bytes.size(); i += 2) {
        ReadMemoryBlock(board, address + i, bytes.subspan(i, 2));
    }
}

IxoraRc ReadLpuInfoBlock(int16_t board, LpuInfoBlock& block)
{
    IXORA_TRY(CheckWindowSet(board));
    ReadFlashWords(board, kLpuInfoBlock, Bytes(&block, sizeof block));
    return IXORA_OK;
}

IxoraRc ReplaceSector(int16_t board, int16_t sector, BoardAddress address, std::span<const uint8_t> record,
                      IxoraRc stillBlank)
{
    uint32_t programmed = 0;
    IXORA_TRY(CountSectorWords(board, sector, programmed));
    IXORA_TRY(
        Check(programmed == 0 || EraseFlashSector(board, sector) == IXORA_OK, IXORA_FLASH_ERASE_FAILED));
    IXORA_TRY(Check(ProgramFlashBuffer(board, record, address) == IXORA_OK, IXORA_FLASH_WRITE_FAILED));
    IXORA_TRY(CountSectorWords(board, sector, programmed));
    return Check(programmed != 0, stillBlank);
}

} // namespace ixora

using namespace ixora;

IxoraRc IxoraFlashLoadFile(int16_t board, const char* fileName, uint32_t flashAddress)
{
    IXORA_TRY(CheckFlashAddress(flashAddress));
    std::FILE* file = platform::OpenFile(fileName, "rb");
    IXORA_TRY(Check(file != nullptr, IXORA_FLASH_FILE_UNREADABLE));
    const IxoraRc rc = ProgramFlashFile(board, file, flashAddress);
    std::fclose(file);
    return rc;
}

IxoraRc IxoraLpuInfoRead(int16_t board, LpuInfoBlock* block) { return ReadLpuInfoBlock(board, *block); }
IxoraRc IxoraFlashCheckAddress(uint32_t flashAddress) { return CheckFlashAddress(flashAddress); }
IxoraRc IxoraFlashEraseSector(int16_t board, int16_t sector) { return EraseFlashSector(board, sector); }
IxoraRc IxoraFlashCountWords(int16_t board, uint32_t* count) { return CountFlashWords(board, *count); }
IxoraRc IxoraFlashCountSectorWords(int16_t board, int16_t sector, uint32_t* count)
{
    return CountSectorWords(board, sector, *count);
}
IxoraRc IxoraFlashWriteWord(int16_t board, uint32_t flashAddress, uint16_t value)
{
    return ProgramFlashWord(board, flashAddress, value);
}
IxoraRc IxoraFlashWriteBuffer(int16_t board, const void* source, uint16_t length, uint32_t flashAddress)
{
    return ProgramFlashBuffer(board, Bytes(source, length), flashAddress);
}

#ifdef IXORA_MAINTENANCE
IxoraRc IxoraFlashEraseChip(int16_t board) { return EraseFlashChip(board); }
IxoraRc IxoraLpuInfoWrite(int16_t board, const LpuInfoBlock* block)
{
    return WriteLpuInfoBlock(board, *block);
}
IxoraRc IxoraFlashWriteUserArea(int16_t board, const void* source, uint32_t length)
{
    return WriteFlashUserArea(board, Bytes(source, length));
}
#endif
