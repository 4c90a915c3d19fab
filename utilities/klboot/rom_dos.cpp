// Handing the on-board processor over to ROM-DOS.
#include "actions.h"
#include "options.h"
#include "report.h"

#include <vector>

namespace {

using platform::AsLong;

constexpr uint8_t kLpuStartStubCom[] = {
#include "start_stub_com.inc"
};
constexpr uint8_t kLpuStartStubNoCom[] = {
#include "start_stub_nocom.inc"
};
constexpr uint8_t kMiniBiosCom[] = {
#include "bios_com.inc"
};
constexpr uint8_t kMiniBiosNoCom[] = {
#include "bios_nocom.inc"
};
constexpr uint8_t kRomDosImage[] = {
#include "rom_dos.inc"
};
static_assert(sizeof kMiniBiosCom == 8192 && sizeof kMiniBiosNoCom == 8192 && sizeof kRomDosImage == 45794);

constexpr uint32_t kMiniBiosAddress = 0xA0000;
constexpr uint32_t kRomDosAddress = 0xA2000;
constexpr uint32_t kDiskImageAddress = 0xAE000;
constexpr uint32_t kLargestDiskImage = IXORA_BOARD_MEMORY - kDiskImageAddress;
constexpr uint32_t kRealModeLimit = 0x100000;

constexpr uint32_t kLeastBootstrapRevision = 0x07000000;
constexpr uint32_t kLeastEpldRevision = 0x01050000;
constexpr uint32_t kErased = 0xFFFFFFFF;
constexpr uint8_t kAllSignals = 0xFF;

void CheckInfoBlock(const LpuInfoBlock& info)
{
    if (info.bootstrapRevision == kErased || info.bootstrapRevision < kLeastBootstrapRevision) {
        CountError(kBadBootstrapRevision, "LPU bootstrap revision is incompatible for ROM-DOS");
    }
    if (info.epldBarRevision == kErased || info.epldBarRevision < kLeastEpldRevision) {
        CountError(kBadEpldRevision, "EPLD BAR revision is incompatible for ROM-DOS");
    }
    if (info.HdlcStartAddress < kRomDosAddress) {
        CountError(kHdlcStartTooLow,
                   "HDLC controller start address (0x%.8lX) conflicts with ROM-DOS\n"
                   "HDLC controller start address must be >= 0x%.8lX\n"
                   "Use KLCONFIG.EXE to set the HDLC controller start address.\n",
                   AsLong(info.HdlcStartAddress), AsLong(kRomDosAddress));
    }
    if (info.HdlcStartAddress >= kRealModeLimit) {
        CountError(kHdlcStartTooHigh,
                   "HDLC controller start address (0x%.8lX) must be set less than 0x100000UL (1M).\n"
                   "Use KLCONFIG.EXE to set the HDLC controller start address.\n",
                   AsLong(info.HdlcStartAddress));
    }
}

// It is read first, so that one which does not fit is refused before anything is loaded. An empty one places
// nothing. Empty after an error.
std::vector<uint8_t> ReadDiskImage()
{
    const char* name = options.diskImageFile.c_str();
    std::vector<uint8_t> image(kLargestDiskImage + 1);
    std::FILE* file = OpenDataFile(name, "rb");
    bool readable = file != nullptr;
    if (readable) {
        image.resize(std::fread(image.data(), 1, image.size(), file));
        readable = std::ferror(file) == 0;
        std::fclose(file);
    }
    if (!readable) {
        CountError(kBadDiskImage, "Could not open RomDos Disk Image file %s", name);
        return {};
    }
    if (image.size() > kLargestDiskImage) {
        CountError(kBadDiskImage, "RomDos Disk Image file %s is too large (at most %lu bytes)", name,
                   AsLong(kLargestDiskImage));
        return {};
    }
    return image;
}

void Place(uint32_t address, std::span<const uint8_t> image)
{
    for (const uint8_t byte : image) {
        IxoraMemWriteByte(options.boardNo, address++, byte);
    }
}

void PlaceStubAndBios(std::span<const uint8_t> stub, std::span<const uint8_t> bios)
{
    Guarded(IxoraLpuLoadCode(options.boardNo, kLpuVector, kLpuCodeAddress, stub.data(), stub.size()));
    Place(kMiniBiosAddress, bios);
}

} // namespace

void StartRomDos()
{
    const int16_t board = options.boardNo;
    LpuInfoBlock info{};
    Guarded(IxoraMemWindowSet(board, options.hostMemWinOffset, options.hostMemWinSize));
    Guarded(IxoraLpuInfoRead(board, &info));
    CheckInfoBlock(info);
    const std::vector<uint8_t> diskImage = ReadDiskImage();

    PrintAndLog("Starting ROM-DOS ... ");
    if (info.comPortSupport == 1) {
        PlaceStubAndBios(kLpuStartStubCom, kMiniBiosCom);
    } else {
        PrintAndLog("with no COM-port support ... ");
        PlaceStubAndBios(kLpuStartStubNoCom, kMiniBiosNoCom);
    }
    Place(kRomDosAddress, kRomDosImage);
    Place(kDiskImageAddress, diskImage);

    Guarded(IxoraLpuInterrupt(board));
    Guarded(IxoraSignalSetBits(board, kAllSignals));
    IxoraHostRegClearBits(board, kControlEntry, kBoardInterruptOff);
    PrintAndLog("Done\n");
}
