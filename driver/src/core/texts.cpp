// Words for result codes and info codes.
#include "core/state.h"

namespace ixora {
namespace {

constexpr const char* kUnreasonableResult = "APPLICATION ERROR: Unreasonable IxoraRc Value.";
constexpr const char* kUnknownLiMode = "Unknown Li Mode";
constexpr const char* kUnknownInfoCode = "Unknown info code";

constexpr const char* kResultTexts[] = {
    /*   0 */ "Undefined",
    /*   1 */ "Command Completed Successfully",
    /*   2 */ "Undefined",
    /*   3 */ "Supplied Board type is not supported by this driver",
    /*   4 */ "The Driver was supplied an illegal Board number (should be 0-3)",
    /*   5 */ "The Driver was supplied an illegal Li number (should be 0-1)",
    /*   6 */ "The Flash memory did not configure correctly",
    /*   7 */ "The Driver was supplied an illegal IRQ number",
    /*   8 */ "The Driver was supplied an illegal I/O-base address",
    /*   9 */ "Functions has been called without a proper configuration of the driver",
    /*  10 */ "The FPGA configuration is corrupt",
    /*  11 */ "No full frames received and ready for reading",
    /*  12 */ "Transmitter not ready. Transmission of the previous frame has not been completed",
    /*  13 */ "Function timed out before the expected response was obtained from ISR",
    /*  14 */ "Physical Layer (L1) is up",
    /*  15 */ "Physical Layer (L1) is down",
    /*  16 */ "Line Interface (LI) did not respond correctly to a command",
    /*  17 */ "No Ixora-2 board or Address Conflict at the specified IO Base Address",
    /*  18 */ "No DTMF tone",
    /*  19 */ "Li failed to configure",
    /*  20 */ "Could not open the FPGA configuration file",
    /*  21 */ "Requested action is not valid in current context",
    /*  22 */ "Not enough memory to start the driver",
    /*  23 */ "FPGAs were not loaded prior to initialization of the driver. Run KLBOOT.EXE",
    /*  24 */ "The HDLC controller busy",
    /*  25 */ "The Driver was supplied an illegal Highway number (should be 0-11)",
    /*  26 */ "The Driver was supplied an illegal Time-Slot number (should be 0-31)",
    /*  27 */ "The Driver was supplied an illegal Timimg Mode",
    /*  28 */ "The message (frame) is too long for the current driver configuration",
    /*  29 */ "The Flash did not erase correctly",
    /*  30 */ "The Flash did not write correctly",
    /*  31 */ "Ixora-2 was configured using an incompatible version of KLCONFIG ",
    /*  32 */ "Could not open the specified file",
    /*  33 */ "Li reports non-default register values",
    /*  34 */ "HDLC controller failed to initialize",
    /*  35 */ "Invalid Codec number",
    /*  36 */ "Codec communication failure",
    /*  37 */ "Invalid Flash Address",
    /*  38 */ "Could not open file",
    /*  39 */ "Invalid Flash sector number",
    /*  40 */ "Flash programming error",
    /*  41 */ "Invalid HDLC Controller state transition requested",
    /*  42 */ "Timeout waiting for CAS Empty interrupt",
    /*  43 */ "Too many configured pipes",
    /*  44 */ "The pipe is not in a valid transmit state",
    /*  45 */ "The pipe is not in a valid receive state ",
    /*  46 */ "Failed to open a driver device",
    /*  47 */ "Failed to read driver device",
    /*  48 */ "Data was too large to be loaded into flash",
    /*  49 */ "Referenced pipe has not been configured",
    /*  50 */ "Internal error. Assert failed",
    /*  51 */ "Call to driver failed",
    /*  52 */ "Driver has not been opened. Use drvOpen() first to open it",
    /*  53 */ "Data size too large for internal buffer",
    /*  54 */ "No authorization to perform maintenance functions",
    /*  55 */ "Local processor failed to boot",
    /*  56 */ "The host IO window has not been setup",
    /*  57 */ "The host Memory window has not been setup",
    /*  58 */ "Incorrect LPU Boot Vector. Corrupt Flash memory",
    /*  59 */ "DTMF tone sending in progress",
    /*  60 */ "Provided Return Code is invalid",
    /*  61 */ "The provided host I/O offset value is invalid",
    /*  62 */ "The provided I/O window size is invalid",
    /*  63 */ "The provided host memory offset value is invalid",
    /*  64 */ "The provided memory window size is invalid",
    /*  65 */ "The provided Alarm Type is invalid",
    /*  66 */ "The provided LI clock mode is not a valid mode",
    /*  67 */ "The provided LI Auto Resynchronization configuration option is not a valid option",
    /*  68 */ "The provided LI Transmit line code is not a valid code",
    /*  69 */ "The provided LI Receive line code is not a valid code",
    /*  70 */ "The provided LI AIS detection option is not a valid option",
    /*  71 */ "The provided LI Transmit Frame Format is not a valid format",
    /*  72 */ "The provided LI Receive Frame Format is not a valid format",
    /*  73 */ "The provided LI HDB3 Error Detection option is not a valid option",
    /*  74 */ "The provided LI Regain Multi Frame option is not a valid option",
    /*  75 */ "The provided LI Remote Alarm option is not a valid option",
    /*  76 */ "The provided LI Transmit Power option is not a valid option",
    /*  77 */ "The provided LI Receive Equalizer option is not a valid option",
    /*  78 */ "The provided LI Signaling mode is not a valid mode",
    /*  79 */ "The provided LI Frame Format is not a valid format",
    /*  80 */ "The provided LI Transmit Remote Alarm Format is not a valid format",
    /*  81 */ "The provided LI Receive Remote Alarm Format is not a valid format",
    /*  82 */ "The provided loop type is not a valid type",
    /*  83 */ "Driver was supplied a Pipe number which, is not allowed (should be 0<=NO<=31)",
    /*  84 */ "The provided LI mode is invalid",
    /*  85 */ "The provided Codec Transmit (TX) gain is invalid",
    /*  86 */ "The provided Codec Receive (RX) gain is invalid",
    /*  87 */ "The provided Codec Coding Law is invalid",
    /*  88 */ "The provided Codec Coding code is invalid",
    /*  89 */ "Invalid DTMF Number",
    /*  90 */ "The data size was too large for internal buffers",
    /*  91 */ "LPU Extended Memory Move failed",
    /*  92 */ "Driver Setup incomplete",
    /*  93 */ "This pipe can only be controlled from the host",
    /*  94 */ "The supplied callback function is not a valid function pointer",
    /*  95 */ "Callback function has already been set",
    /*  96 */ "Creation of a thread for the callback failed",
    /*  97 */ "Unrecognized Multifrequency tone",
    /*  98 */ "No Allocated Data",
    /*  99 */ "The transmitter is idle. User data can be sent",
    /* 100 */ "The data ID is free",
    /* 101 */ "The data ID is currently in use",
};

struct LineText {
    const char* e1;
    const char* t1;
};

constexpr LineText kLineTexts[] = {
    /*  0 */ {"E1: receive Timeout 8 MSec", "T1: Incorrect Sync Format"},
    /*  1 */ {"E1: received CAS information Changed", "T1: Received Signalling information Changed"},
    /*  2 */ {"E1: receive CRC4 error", "T1: receive CRC6 error"},
    /*  3 */ {"E1: -", "T1: transmit CAS register Empty"},
    /*  4 */ {"E1: Receive Data Overflow", "T1: Receive Data Overflow"},
    /*  5 */ {"E1: Transmit Data Underrun", "T1: Transmit Data Underrun"},
    /*  6 */ {"E1: Transmit Line Status Change", "T1: Transmit Line Status Change"},
    /*  7 */ {"E1: Frame Alignment Recovery", "T1: Frame Alignment Recovery"},
    /*  8 */ {"E1: Loss of Frame Alignment", "T1: Loss of Frame Alignment"},
    /*  9 */ {"E1: MultiFrame Alignment Recovery", "T1: MultiFrame Alignment Recovery"},
    /* 10 */ {"E1: receive Timeout 400 MSec", "T1: Loss of MultiFrame Alignment"},
    /* 11 */ {"E1: Alarm Indication Signal", "T1: Alarm Indication Signal"},
    /* 12 */ {"E1: Loss Of Signal", "T1: Loss Of Signal"},
    /* 13 */ {"E1: Remote Alarm Recovery", "T1: Remote Alarm Recovery"},
    /* 14 */ {"E1: Remote Alarm", "T1: Remote Alarm"},
    /* 15 */ {"E1: Loss of MultiFrame Alignment ts16", "T1: Transmit SLiP indication"},
    /* 16 */ {"E1: Alarm Indication Signal ts16 status change", "T1: -"},
    /* 17 */ {"E1: Remote Alarm ts16 status change", "T1: Line Loop Back Status Change"},
    /* 18 */ {"E1: Auxuillary Pattern Indication", "T1: -"},
    /* 19 */ {"E1: Slip Negative", "T1: Slip Negative"},
    /* 20 */ {"E1: Slip Positive", "T1: Slip Positive"},
    /* 21 */ {"E1: physical link ACTIVE indication", "T1: physical link ACTIVE indication"},
    /* 22 */ {"E1: physical link DEACTIVE indication", "T1: physical link DEACTIVE indication"},
    /* 23 */ {"E1: Transmit Line Short", "T1: Transmit Line Short"},
    /* 24 */ {"E1: Transmit Line Open", "T1: Transmit Line Open"},
    /* 25 */ {"E1: Transmit Pool Ready", "T1: Transmit Pool Ready"},
};

struct InfoText {
    int16_t code;
    const char* text;
};

constexpr InfoText kOtherTexts[] = {
    {64, "HDLC Unknown interrupt (should not happen)"},
    {65, ""},
    {66, "HDLC Action Request Failed"},
    {67, "HDLC Protocol error, Receive Direction"},
    {68, "HDLC Transmit Underrun."},
    {69, "HDLC Underflow/Overflow. Internal buffer not available"},
    {70, "HDLC Interrupt Queue overflow"},
    {71, "HDLC Idle/Flag change. Changed Interframe time-fill state"},
    {72, "HDLC Short Frame Interrupt (7E00 0000 007E (for CRC32) was detected)"},
    {73, "HDLC Short Frame"},
    {74, "HDLC Interframe timefill character change"},
    {75, "HDLC Short Frame and Error Indication"},
    {76, "HDLC Invalid Message"},
    {77, "HDLC Host Initiated Interrupt, Receive direction"},
    {78, "HDLC Host Initiated Interrupt, Transmit direction"},
    {79, "HDLC Interrupt from an unconfigured pipe"},
    {80, "HDLC Hold failed. Should not happen"},
    {81, "HDLC Frame End without Hold"},
    {82, "HDLC Holding Pipe"},
    {83, "HDLC Invalid State Transition"},
    {84, "HDLC AR Busy"},
    {85, "HDLC Hold Cancelled"},
    {86, "HDLC Receive overflow. Data is lost."},
    {128, "Driver Internal FIFO overflow"},
    {176, "LPU HW not functioning (watchdog timeout)"},
    {177, "LPU OS not running (watchdog timeout)"},
    {178, "LPU Application not running (watchdog timeout)"},
};

const char* GetInfoText(int16_t board, int16_t li, int16_t code)
{
    if (InRange(code, std::size(kLineTexts)) && CheckLi(board, li) == IXORA_OK) {
        const int16_t mode = driver.boards[board].li[li].mode;
        return mode == IXORA_E1   ? kLineTexts[code].e1
               : mode == IXORA_T1 ? kLineTexts[code].t1
                                  : kUnknownLiMode;
    }
    for (const InfoText& entry : kOtherTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return kUnknownInfoCode;
}

} // namespace
} // namespace ixora

using namespace ixora;

const char* IxoraRcText(int16_t rc)
{
    return InRange(rc, std::size(kResultTexts)) ? kResultTexts[rc] : kUnreasonableResult;
}
const char* IxoraInfoText(int16_t board, int16_t li, int16_t code) { return GetInfoText(board, li, code); }
