// Sends one HDLC frame out on Li0, and waits for it to come back on Li1; then dials three digits back.
#include "ixora.h"

#include <cstdio>
#include <cstdlib>

// Whichever way the program ends, the driver has to be stopped first.
void Require(IxoraRc rc)
{
    if (rc != IXORA_OK) {
        std::printf("Error #%d: %s\n", rc, IxoraRcText(rc));
        IxoraHlClose();
        std::exit(1);
    }
}

int main()
{
    // One board at 0x280 on IRQ 5, with room for 128 info records.
    const int16_t ioWindow = 0x290, ioSize = 16;
    const uint32_t memoryWindow = 0xD0000, memorySize = 0x2000;
    Require(IxoraHlOpen(IXORA_BOARD_TYPE, 0x280, 1, 5, 2048, 0, &ioWindow, &ioSize, &memoryWindow,
                        &memorySize, nullptr, nullptr, nullptr));
    Require(IxoraHlLiConfigure(0, 0, IXORA_E1));
    Require(IxoraHlLiConfigure(0, 1, IXORA_E1));

    // Pipe 0 has all of slot 0 of the HDLC highway, in mode 1 as every HDLC pipe; the switch takes it to slot
    // 16 of the lines.
    const uint8_t slots[IXORA_TIME_SLOTS] = {0xFF};
    Require(IxoraHlPipeOpen(0, 0, slots, slots, 1));
    Require(IxoraHlConnect(0, IXORA_HIGHWAY_HDLC, 0, IXORA_HIGHWAY_LI0, 16));
    Require(IxoraHlConnect(0, IXORA_HIGHWAY_LI1, 16, IXORA_HIGHWAY_HDLC, 0));
    IxoraDelay(2); // lets the receiver see a flag

    Require(IxoraHlSend(0, 0, "Hello, line!", 12));

    // Codec 1 sends on slot 1 of Li1, and the cable brings it to codec 0, whose transceiver reports what it
    // hears. Both codecs are µ-law.
    Require(IxoraHlConnect(0, IXORA_HIGHWAY_VOICE, IXORA_SLOT_CODEC1, IXORA_HIGHWAY_LI1, 1));
    Require(IxoraHlConnect(0, IXORA_HIGHWAY_LI0, 1, IXORA_HIGHWAY_VOICE, IXORA_SLOT_CODEC0));
    Require(IxoraHlCodecPath(0, 0, 0, 0, IXORA_PATH_DTMF_REPORTED));
    Require(IxoraHlDtmfSend(0, 1, "102", 1, 0, 0));
    IxoraRc dialling = IXORA_DTMF_SENDING;
    while (dialling == IXORA_DTMF_SENDING) { // a digit takes 100 ms
        IxoraDelay(10);
        dialling = IxoraHlDtmfBusy(0, 1);
    }
    Require(dialling);

    // Each digit heard comes in a record, as its tone code. IxoraHlDtmfRead would give only the last one, as
    // each digit takes the place of the one before.
    constexpr char kDigitOfToneCode[] = "?1234567890*#ks?";
    char data[64];
    InfoHeader header;
    while (IxoraHlInfoRead(data, sizeof data, &header) == IXORA_OK) {
        if (header.fmType == IXORA_FM_FRAME && header.fmStatus == 0) {
            std::printf("Pipe %d received: %.*s\n", header.fmSrc, header.length, data);
        } else if (header.fmType == IXORA_FM_DTMF) {
            const int code = data[0] & 0x0F;
            std::printf("DT0 heard tone code %d, digit %c\n", code, kDigitOfToneCode[code]);
        }
    }
    IxoraHlClose();
}
