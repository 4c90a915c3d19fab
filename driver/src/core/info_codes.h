// The codes of status records. IxoraInfoText has their words.
#pragma once

#include <cstdint>

namespace ixora {

// Where E1 and T1 word a line interface's code differently, the name is E1's.
enum InfoCode : uint8_t {
    kInfoTimeout8Ms = 0,
    kInfoCrcError = 2,
    kInfoReceiveOverflow = 4,
    kInfoTransmitUnderrun = 5,
    kInfoLineStatusChange = 6,
    kInfoAlignmentRecovery = 7,
    kInfoLossOfAlignment = 8,
    kInfoMultiframeRecovery = 9,
    kInfoTimeout400Ms = 10,
    kInfoAis = 11,
    kInfoLossOfSignal = 12,
    kInfoRemoteAlarmRecovery = 13,
    kInfoRemoteAlarm = 14,
    kInfoTs16LossOfAlignment = 15,
    kInfoTs16Ais = 16,
    kInfoTs16RemoteAlarm = 17,
    kInfoAuxiliaryPattern = 18,
    kInfoSlipNegative = 19,
    kInfoSlipPositive = 20,
    kInfoLinkUp = 21,
    kInfoLinkDown = 22,
    kInfoLineShort = 23,
    kInfoLineOpen = 24,
    kInfoTransmitPoolReady = 25,

    kInfoActionRequestFailed = 66,
    kInfoHdlcProtocolError = 67,
    kInfoHdlcUnderrun = 68,
    kInfoHdlcInternalBuffer = 69,
    kInfoHdlcQueueOverflow = 70,
    kInfoShortFrame = 72,
    kInfoTimeFillChange = 74,
    kInfoShortFrameAndError = 75,
    kInfoInvalidMessage = 76,
    kInfoHostInterruptReceive = 77,
    kInfoHostInterruptTransmit = 78,
    kInfoUnconfiguredPipe = 79,
    kInfoReceiveDataLost = 86,

    kInfoQueueOverflow = 128,

    kInfoLpuHardware = 176,
    kInfoLpuOs = 177,
    kInfoLpuApplication = 178,
};

} // namespace ixora
