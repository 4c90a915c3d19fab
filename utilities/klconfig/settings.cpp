#include "settings.h"

// board.cfg shows the same values in the command file's words.
void InitConfigDefaults(FlashConfigData& config)
{
    LiConfig li{};
    li.defaultMode = IXORA_E1;

    li.e1TransmitLineCode = li.e1ReceiveLineCode = 1;
    li.e1AisDetection = 1;
    li.e1SiBits = 0x03;
    li.e1SaBits = 0x1F;
    li.e1AutomaticRegainMultiframe = li.e1AutoResynchronization = li.e1AutomaticRemoteAlarm = 1;
    li.e1LosSensitivity = li.e1LosRecovery = 0x80;
    li.e1ReceiveEqualizer = 1;

    li.t1SignalingMode = IXORA_T1_CCS;
    li.t1TransmitLineCode = li.t1ReceiveLineCode = 1;
    li.t1FrameFormat = IXORA_T1_ESF;
    li.t1EnableCrc6 = li.t1AutoResynchronization = li.t1AutomaticRemoteAlarm = 1;
    li.t1LosSensitivity = li.t1LosRecovery = 0x80;
    li.t1ReceiveEqualizer = 1;

    config = {
        .version = IXORA_CONFIG_VERSION, .serialNumber = 0, .clockSource = IXORA_CLOCK_LI0, .li = {li, li}};
}
