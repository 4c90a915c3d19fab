// KLEXIST: tells whether a board answers, and where. The probe needs no configured driver, and only reads.
#include "ixora.h"
#include "utility.h"

namespace {

bool ScanForBoards()
{
    std::fputs(kScanBegins, stdout);
    bool found = false;
    for (int16_t base = kFirstScannedBase; base <= kLastScannedBase; base += kScanStep) {
        if (IxoraBoardProbe(0, base) == IXORA_OK) {
            std::printf("Found a possible Ixora-2 board at IO-address 0x%X.\n", base);
            found = true;
        }
    }
    if (!found) {
        std::fputs(kScanFoundNothing, stdout);
    }
    return found;
}

} // namespace

int main()
{
    std::printf("KLEXIST, Sep  8 1998, Ixora-2 Presence Test\n");
    std::printf("Driver revision: %s\n\n", IxoraDrvRevision());

    const IxoraRc rc = IxoraBoardProbe(0, kDefaultIoBase);
    if (rc == IXORA_OK) {
        std::printf("Ixora-2 board found at default I/O-address 0x%X\n", kDefaultIoBase);
        return 0;
    }
    std::printf("Ixora-2 board not found at default I/O address 0x%X\n", kDefaultIoBase);
    std::printf("(Error #%d: %s)\n\n", rc, IxoraRcText(rc));
    return ScanForBoards() ? 0 : 1;
}
