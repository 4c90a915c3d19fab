// The Ixora-2 driver library: all that an application includes.
//
// Bringing a board up (it has been through KLBOOT since power-up, and through KLCONFIG once):
//
//   IxoraDrvConfigure, IxoraDrvStart(0), IxoraDrvPostStart    the driver
//   IxoraBoardReset, IxoraBoardProbe, IxoraFpgaIsLoaded       the board
//   IxoraMemWindowSet, IxoraIoWindowSet                       the host's two ways into it
//   IxoraLpuBoot(board, 0), IxoraSwitchInit, IxoraHdlcInit    its processor, switch and HDLC controller
//   IxoraConfigRead, IxoraClockSourceSet, IxoraLiConfigure    its lines
//   IxoraPipeConfigure, IxoraSwitchConnect                    pipes, and their way to the lines
//   IxoraPipeSend, IxoraInfoRead, ...                         traffic
//   IxoraDrvStop                                              before the program ends, however it ends
//
// IxoraHlOpen does everything up to IxoraClockSourceSet in one call.
//
// A function that can fail returns an IxoraRc, and leaves the steps before the failure in effect. Arguments
// are checked in order: the board (0 to 3, else IXORA_BAD_BOARD), the unit, then values; the comments below
// name only the other results. Nothing blocks unless it says so. The driver never prints and never exits.
//
// The same names mean the same things throughout: `board` 0 to 3; `li` a line interface, 0 or 1 (else
// IXORA_BAD_LI); `pipe` one of the HDLC controller's channels, 0 to 31 (IXORA_BAD_PIPE); `highway` 0 to 11
// and `slot` 0 to 31, the switch's (IXORA_BAD_HIGHWAY, IXORA_BAD_TIME_SLOT); `codec` and `dt`, a codec and
// the DTMF transceiver behind it, 0 or 1 (IXORA_BAD_CODEC, IXORA_BAD_DTMF). A pointer is the caller's, and is
// not kept: the driver fills what it points to, or copies from it before it returns. Every pointer must point
// to what the call reads or fills, unless the call says that it may be null.
#pragma once

#include "platform.h"

#include <cstddef>
#include <cstdint>

// ---- Results ---------------------------------------------------------------------------------------------

// IxoraRcText has words for every code up to 101. These are the ones that this driver returns.
enum IxoraRc : int16_t {
    IXORA_UNDEFINED = 0,
    IXORA_OK = 1,
    IXORA_BAD_BOARD_TYPE = 3,
    IXORA_BAD_BOARD = 4,
    IXORA_BAD_LI = 5,
    IXORA_FLASH_NOT_CONFIGURED = 6,
    IXORA_BAD_IRQ = 7,
    IXORA_BAD_IO_BASE = 8,
    IXORA_NOT_CONFIGURED = 9,
    IXORA_NO_DATA = 11,
    IXORA_TX_BUSY = 12,
    IXORA_L1_UP = 14,
    IXORA_L1_DOWN = 15,
    IXORA_NO_BOARD = 17,
    IXORA_NO_DTMF_TONE = 18,
    IXORA_BAD_CONTEXT = 21,
    IXORA_NO_MEMORY = 22,
    IXORA_FPGAS_NOT_LOADED = 23,
    IXORA_HDLC_BUSY = 24,
    IXORA_BAD_HIGHWAY = 25,
    IXORA_BAD_TIME_SLOT = 26,
    IXORA_BAD_TIMING_MODE = 27,
    IXORA_FRAME_TOO_LONG = 28,
    IXORA_FLASH_ERASE_FAILED = 29,
    IXORA_FLASH_WRITE_FAILED = 30,
    IXORA_BAD_CONFIG_VERSION = 31,
    IXORA_MEMORY_FILE_UNREADABLE = 32,
    IXORA_HDLC_INIT_FAILED = 34,
    IXORA_BAD_CODEC = 35,
    IXORA_CODEC_FAILURE = 36,
    IXORA_BAD_FLASH_ADDRESS = 37,
    IXORA_FLASH_FILE_UNREADABLE = 38,
    IXORA_BAD_FLASH_SECTOR = 39,
    IXORA_FLASH_PROGRAM_ERROR = 40,
    IXORA_BAD_TRANSITION = 41,
    IXORA_TOO_MANY_PIPES = 43,
    IXORA_BAD_TX_STATE = 44,
    IXORA_BAD_RX_STATE = 45,
    IXORA_TOO_LARGE_FOR_FLASH = 48,
    IXORA_PIPE_NOT_CONFIGURED = 49,
    IXORA_LIST_TOO_LONG = 53,
    IXORA_NO_MEMORY_WINDOW = 57,
    IXORA_BAD_BOOT_VECTOR = 58,
    IXORA_DTMF_SENDING = 59,
    IXORA_BAD_IO_OFFSET = 61,
    IXORA_BAD_IO_SIZE = 62,
    IXORA_BAD_MEMORY_OFFSET = 63,
    IXORA_BAD_MEMORY_SIZE = 64,
    IXORA_BAD_ALARM_TYPE = 65,
    IXORA_BAD_CLOCK_MODE = 66,
    IXORA_BAD_AUTO_RESYNC = 67,
    IXORA_BAD_TX_LINE_CODE = 68,
    IXORA_BAD_RX_LINE_CODE = 69,
    IXORA_BAD_AIS_DETECTION = 70,
    IXORA_BAD_TX_FRAME_FORMAT = 71,
    IXORA_BAD_RX_FRAME_FORMAT = 72,
    IXORA_BAD_HDB3_DETECTION = 73,
    IXORA_BAD_REGAIN_MULTIFRAME = 74,
    IXORA_BAD_REMOTE_ALARM = 75,
    IXORA_BAD_TX_POWER = 76,
    IXORA_BAD_RX_EQUALIZER = 77,
    IXORA_BAD_SIGNALING_MODE = 78,
    IXORA_BAD_FRAME_FORMAT = 79,
    IXORA_BAD_TX_ALARM_FORMAT = 80,
    IXORA_BAD_RX_ALARM_FORMAT = 81,
    IXORA_BAD_LOOP_TYPE = 82,
    IXORA_BAD_PIPE = 83,
    IXORA_BAD_LI_MODE = 84,
    IXORA_BAD_TX_GAIN = 85,
    IXORA_BAD_RX_GAIN = 86,
    IXORA_BAD_LAW = 87,
    IXORA_BAD_CODE = 88,
    IXORA_BAD_DTMF = 89,
    IXORA_DATA_TOO_LARGE = 90,
    IXORA_BAD_TONE = 97,
    IXORA_NOT_ALLOCATED = 98,
    IXORA_TX_IDLE = 99,
    IXORA_DATA_ID_IN_USE = 101,
    IXORA_NOT_SS7 = 102,
};

// Constant texts, for any argument: of a result, and of the code in an IXORA_FM_STATUS record. The codes of a
// line interface are worded for the mode that `li` is in.
const char* IxoraRcText(int16_t rc);
const char* IxoraInfoText(int16_t board, int16_t li, int16_t code);

// ---- Numbering -------------------------------------------------------------------------------------------

constexpr int16_t IXORA_MAX_BOARDS = 4;
constexpr uint16_t IXORA_BOARD_SPACING = 0x400;   // between the I/O bases of two boards
constexpr uint32_t IXORA_BOARD_MEMORY = 0x200000; // bytes of RAM on a board
constexpr int16_t IXORA_LIS = 2;
constexpr int16_t IXORA_PIPES = 32;
constexpr int16_t IXORA_TIME_SLOTS = 32;
constexpr int16_t IXORA_HIGHWAYS = 12;
constexpr int16_t IXORA_MAX_FRAME_LEN = 8191;

enum : int16_t {
    IXORA_HIGHWAY_LI0 = 8,
    IXORA_HIGHWAY_LI1 = 9,
    IXORA_HIGHWAY_HDLC = 10,
    IXORA_HIGHWAY_VOICE = 11
};
enum : int16_t { IXORA_SLOT_CODEC0 = 2, IXORA_SLOT_CODEC1 = 3 }; // on the voice highway

// ---- The driver ------------------------------------------------------------------------------------------

constexpr int16_t IXORA_POLLED = -1;

struct DriverSettings {
    int16_t irq;
    uint16_t ioBase;
    uint16_t numBoards;
    uint16_t infoBufferSize;
    uint32_t hostMemWinOffset[IXORA_MAX_BOARDS];
    uint32_t hostMemWinSize[IXORA_MAX_BOARDS];
    uint16_t hostIoOffset[IXORA_MAX_BOARDS];
    uint16_t hostIoWinSize[IXORA_MAX_BOARDS];
    uint32_t reserved[IXORA_MAX_BOARDS];
};

// Says where the boards are: numBoards of them, 1 to 4, board 0 at IoBaseAddress (below 0x400) and each of
// the others 0x400 above the one before. They share one IRQ, 3, 4, 5, 7, 10, 11, 12 or 15, or none:
// IXORA_POLLED. The info queue takes infoBufferSize bytes, 16 a record. IXORA_NO_BOARD if one of the boards
// does not answer.
IxoraRc IxoraDrvConfigure(int16_t IoBaseAddress, int16_t numBoards, int16_t irq, uint16_t infoBufferSize);

// Makes the info queue and installs the interrupt routine. In driverMode 0 the host alone drives the boards;
// in modes 1 and 3 it shares them with their processors; in mode 2 it leaves their set-up to the processors.
// IXORA_NO_MEMORY if the queue cannot be had. PostStart does nothing, and is kept for older applications.
// A start after a stop takes every line as not configured until it is configured again, and forgets any
// digit waiting to be read; it keeps the lines' clock reference and whether each transceiver reports its
// digits. The boards' interrupt sources stay off, as the stop left them.
IxoraRc IxoraDrvStart(int16_t driverMode);
IxoraRc IxoraDrvPostStart();

// Silences the boards and gives the interrupt vector back, leaving the line unmasked at the 8259 whatever it
// was before the start. It cannot fail, and may be called at any time.
IxoraRc IxoraDrvStop();

// Copies out what IxoraDrvConfigure and the window calls were given. The entries of boards beyond those
// configured are 0.
IxoraRc IxoraDrvGetSettings(DriverSettings* settings);
const char* IxoraDrvRevision();            // a constant text
IxoraRc IxoraDelay(uint16_t milliseconds); // blocks; the boards are serviced meanwhile, if they interrupt

// Kept for older applications; they do nothing.
IxoraRc IxoraDrvReserved1(int16_t);
IxoraRc IxoraDrvReserved2(int16_t, int16_t);
IxoraRc IxoraDrvReserved3();

// The interrupt output of all configured boards: off, routed to the driver's IRQ, on. IxoraDrvStart does this
// itself. IXORA_BAD_CONTEXT when no board is configured.
IxoraRc IxoraBoardIntMask();
IxoraRc IxoraBoardIrqSelect();
IxoraRc IxoraBoardIntUnmask();

// ---- The board -------------------------------------------------------------------------------------------

// Tests for a board at IoBaseAddress + 0x400 x board, where IoBaseAddress is board 0's (1 to 0x400, else
// IXORA_BAD_IO_BASE), whatever is configured. IXORA_NO_BOARD if none answers.
IxoraRc IxoraBoardProbe(int16_t board, int16_t IoBaseAddress);

// Both block for 13 ms. The first resets every device but the processor, in driver mode 0 only. The second
// pulses host registers +12 and +13 with the bits of value12 and value13; in +12, 0x01 resets the processor,
// 0x10 the HDLC controller, and 0xEE the other devices.
IxoraRc IxoraBoardReset(int16_t board);
IxoraRc IxoraDevicesReset(int16_t board, uint8_t value12, uint8_t value13);

// Loading blocks for about 2 s, unless the FPGAs are loaded already. Only IxoraFpgaIsLoaded tells whether
// they took their images: IXORA_FPGAS_NOT_LOADED if not.
IxoraRc IxoraFpgaLoad(int16_t board);
IxoraRc IxoraFpgaIsLoaded(int16_t board);
int16_t IxoraFpgaLoadResult(int16_t board); // of the last failed load, or 0
int16_t IxoraFpgaLoadMark(int16_t board);   // 0xA037 after a failed load, or 0; -1 for a bad board
int16_t IxoraFpgaStatusA();                 // 0, kept for older applications
int16_t IxoraFpgaStatusB();                 // 0, kept for older applications

// Where the host reaches the board's memory (hostMemWinOffset, a host address that is a multiple of 256 below
// 16 MB; hostMemWinSize bytes, a power of two from 1 KB to 16 MB) and its registers (hostIoOffset, a port
// that is a multiple of 4 from 4 to 0x3FC, clear of the host registers; hostIoWinSize ports, a power of two
// from 4 to 512). Each board needs windows of its own. IXORA_BAD_MEMORY_OFFSET, _MEMORY_SIZE, _IO_OFFSET or
// _IO_SIZE for a value that does not fit; IXORA_NOT_CONFIGURED before IxoraDrvConfigure.
IxoraRc IxoraMemWindowSet(int16_t board, uint32_t hostMemWinOffset, uint32_t hostMemWinSize);
IxoraRc IxoraIoWindowSet(int16_t board, int16_t hostIoOffset, int16_t hostIoWinSize);

// ---- Raw access ------------------------------------------------------------------------------------------

// Board registers and memory, through the windows, at any address and length. `reg` is in the board's
// register space (the framers of Li0 and Li1 begin at 0x100 and 0x180); `address` in its memory, 2 MB from 0,
// and its flash from 0x3F80000. `count` bytes are copied, filled or compared. A bad board, or one whose
// window is not set, reads as all ones.
uint8_t IxoraRegRead(int16_t board, uint16_t reg);
IxoraRc IxoraRegWrite(int16_t board, uint16_t reg, uint8_t value);
uint16_t IxoraMemReadWord(int16_t board, uint32_t address);
uint32_t IxoraMemReadDword(int16_t board, uint32_t address);
IxoraRc IxoraMemWriteByte(int16_t board, uint32_t address, uint8_t value);
IxoraRc IxoraMemWriteWord(int16_t board, uint32_t address, uint16_t value);
IxoraRc IxoraMemWriteDword(int16_t board, uint32_t address, uint32_t value);
IxoraRc IxoraMemFill(int16_t board, uint32_t address, uint8_t value, uint16_t count);
IxoraRc IxoraMemRead(int16_t board, uint32_t address, void* destination, uint16_t count);
IxoraRc IxoraMemWrite(int16_t board, uint32_t address, const void* source, uint16_t count);
int16_t IxoraMemCompare(int16_t board, uint32_t address, const void* buffer, uint16_t count); // as memcmp

// Any port of the PC. Out writes the low byte of value, and returns it.
uint8_t IxoraPortIn(uint16_t port);
uint8_t IxoraPortOut(uint16_t port, uint16_t value);

// Host registers +6 to +15, as entries 0 to 9 (else IXORA_BAD_CONTEXT), through the driver's shadows: the
// value is written, or the bits set or cleared.
IxoraRc IxoraHostRegWrite(int16_t board, int16_t entry, uint8_t value);
IxoraRc IxoraHostRegSetBits(int16_t board, int16_t entry, uint8_t bits);
IxoraRc IxoraHostRegClearBits(int16_t board, int16_t entry, uint8_t bits);

// The board's interrupt sources.
enum : uint8_t {
    IXORA_INT_HDLC = 0x01,
    IXORA_INT_LI0 = 0x02,
    IXORA_INT_LI1 = 0x04,
    IXORA_INT_DT0 = 0x10,
    IXORA_INT_DT1 = 0x20,
    IXORA_INT_LPU = 0x40,
    IXORA_INT_WATCHDOG = 0x80,
};
// Lets the sources in `bits` interrupt, or stops them.
IxoraRc IxoraIntEnableBits(int16_t board, uint8_t bits);
IxoraRc IxoraIntDisableBits(int16_t board, uint8_t bits);

// The eight signal lines to the on-board processor: a bit for each.
IxoraRc IxoraSignalSetBits(int16_t board, uint8_t bits);
IxoraRc IxoraSignalClearBits(int16_t board, uint8_t bits);

// ---- Info records: everything that a board reports -------------------------------------------------------

// InfoHeader::fmSrc; 0 to 31 is a pipe.
enum : int16_t {
    IXORA_SRC_CTL = 64,
    IXORA_SRC_LI0 = 65,
    IXORA_SRC_LI1 = 66,
    IXORA_SRC_DT0 = 67,
    IXORA_SRC_DT1 = 68,
    IXORA_SRC_CD0 = 69,
    IXORA_SRC_CD1 = 70,
    IXORA_SRC_LPU = 71,
    IXORA_SRC_TSS = 72,
    IXORA_SRC_DRV = 128,
};

// InfoHeader::fmType, and the data that comes with it. Words are stored low byte first.
enum : int16_t {
    IXORA_FM_FRAME = 0,  // a received frame, without its CRC
    IXORA_FM_STATUS = 1, // one byte: a code for IxoraInfoText
    IXORA_FM_DTMF = 2,   // one byte: a tone code
    IXORA_FM_BRS = 3,    // 32 bits: 24 robbed bits, and in the top byte their group (0 to 3 for A to D)
    IXORA_FM_FISU = 4,   // 32 bits: the new header of the SS7 fill-in units
};

// InfoHeader::fmStatus. It is 0 for a sound frame; the other bits are the HDLC controller's error bits.
enum : uint8_t { IXORA_STATUS_CUT = 0x04, IXORA_STATUS_OVERFLOW = 0x80 };

struct InfoHeader {
    int16_t board; // 255 in the record that reports an overflow of the queue
    int16_t fmSrc;
    int16_t fmType;
    uint8_t sequence;
    uint8_t spare1;
    uint16_t length; // of all the data, also when it was cut to the buffer
    uint8_t fmStatus;
    uint8_t hours, minutes, seconds, hundredths;
    uint8_t spare2;
};

// Takes the oldest record into `header`, and its data into `buffer`, of `size` bytes (4 at least): a frame
// that does not fit is cut, with IXORA_STATUS_CUT. IXORA_NO_DATA if there is none. When polled, it first
// services the boards. Records that a full queue has dropped are reported ahead of the rest, in one record
// with board 255 and IXORA_STATUS_OVERFLOW, but not twice running while others wait. Reading
// IxoraInfoQueueOverflows takes their count, and no such record follows.
IxoraRc IxoraInfoRead(void* buffer, uint16_t size, InfoHeader* header);

// In records: those waiting, the most that have waited, those dropped, and the room. Reading the high-water
// mark or the overflows starts them afresh.
IxoraRc IxoraInfoQueueCount(uint16_t* count);
IxoraRc IxoraInfoQueueHighWater(uint16_t* highWater);
IxoraRc IxoraInfoQueueOverflows(uint16_t* overflows);
IxoraRc IxoraInfoQueueCapacity(uint16_t* capacity);

// ---- Line interfaces -------------------------------------------------------------------------------------

enum : int16_t { IXORA_T1 = 0, IXORA_E1 = 1 };
enum : uint16_t { IXORA_T1_CCS, IXORA_T1_CAS_CC, IXORA_T1_CAS_BR };
enum : uint16_t { IXORA_T1_F12, IXORA_T1_F4, IXORA_T1_ESF, IXORA_T1_F72 };

// A field without a comment is 0 for no and 1 for yes.
#pragma pack(push, 2)
struct LiConfig {
    uint16_t defaultMode; // IXORA_E1 or IXORA_T1; for the application to read

    uint16_t e1TransmitLineCode;    // 0 AMI, 1 HDB3
    uint16_t e1ReceiveLineCode;     // 0 AMI, 1 HDB3
    uint16_t e1TransmitFrameFormat; // 0 double frame, 1 or 2 CRC4 multiframe
    uint16_t e1ReceiveFrameFormat;  // 0 double frame, 1 CRC4 multiframe, 2 with G.706 interworking
    uint16_t e1AisDetection;        // 0 ETS 300 233, 1 G.775
    uint16_t e1SiBits;              // 2 bits
    uint16_t e1SaBits;              // 5 bits
    uint16_t e1ExtendedHdb3ErrorDetection;
    uint16_t e1AutomaticRegainMultiframe;
    uint16_t e1AutoResynchronization;
    uint16_t e1AutomaticRemoteAlarm;
    uint8_t e1LosSensitivity; // any value
    uint8_t e1LosRecovery;    // any value
    uint16_t e1LineLength;    // not used
    uint16_t e1TransmitPower; // 0 low, 1 high
    uint16_t e1ReceiveEqualizer;

    uint16_t t1SignalingMode;    // IXORA_T1_CCS, _CAS_CC or _CAS_BR
    uint16_t t1TransmitLineCode; // 0 AMI, 1 B8ZS
    uint16_t t1ReceiveLineCode;  // 0 AMI, 1 B8ZS
    uint16_t t1FrameFormat;      // IXORA_T1_F12, _F4, _ESF or _F72
    uint16_t t1EnableCrc6;
    uint16_t t1TransmitRemoteAlarmFormat; // 0 yellow A, 1 yellow B
    uint16_t t1ReceiveRemoteAlarmFormat;  // 0 yellow A, 1 yellow B
    uint16_t t1AutoResynchronization;
    uint16_t t1LfaSensitivity; // two wrong bits of: 0 four, 8 five, 16 six
    uint16_t t1AutomaticRemoteAlarm;
    uint8_t t1LosSensitivity; // any value
    uint8_t t1LosRecovery;    // any value
    uint16_t t1LineLength;    // chooses the line build-out
    uint16_t t1TransmitPower; // 0 low, 1 high
    uint16_t t1ReceiveEqualizer;
    uint32_t t1ClearChannels; // a bit for each of the 24 channels
};
#pragma pack(pop)
static_assert(sizeof(LiConfig) == 64 && offsetof(LiConfig, e1LosSensitivity) == 0x18 &&
              offsetof(LiConfig, t1SignalingMode) == 0x20 && offsetof(LiConfig, t1ClearChannels) == 0x3C);

// Sets the line up as IXORA_E1 or IXORA_T1 (liMode, else IXORA_BAD_LI_MODE) with the options of that mode in
// liConfig, which ends any loop, and switches its transmitter on. The first bad option ends it with that
// option's own result, and leaves the transmitter off.
IxoraRc IxoraLiConfigure(int16_t board, int16_t li, int16_t liMode, const LiConfig* liConfig);
IxoraRc IxoraLiStart(int16_t board, int16_t li); // does nothing on this board

IxoraRc IxoraLiL1Status(int16_t board, int16_t li);                        // IXORA_L1_UP or IXORA_L1_DOWN
IxoraRc IxoraLiTxEnable(int16_t board, int16_t li, int16_t flag);          // 0 switches the transmitter off
IxoraRc IxoraLiClockModeSet(int16_t board, int16_t li, int16_t clockMode); // 1: it is the clock reference
IxoraRc IxoraLiResync(int16_t board, int16_t li); // makes the receiver find the frame again

// loopType 0 loops the payload back inside the framer, 1 and 2 loop the line (1 through the jitter
// attenuator). alarmType 0 sends the auxiliary pattern, 1 AIS, 2 the remote alarm (E1 only, else
// IXORA_BAD_CONTEXT), and 3 simulates alarms locally. IXORA_BAD_LOOP_TYPE or _ALARM_TYPE for others.
IxoraRc IxoraLiLoopSet(int16_t board, int16_t li, int16_t loopType);
IxoraRc IxoraLiAlarmOn(int16_t board, int16_t li, int16_t alarmType);
IxoraRc IxoraLiAlarmOff(int16_t board, int16_t li, int16_t alarmType);

// The E1 service word; IXORA_BAD_CONTEXT in T1. saIndex 0 to 4 is Sa4 to Sa8, and `value` holds the bit for
// each of the eight frames in which it is sent. What IxoraLiSaSet stores is sent while access is on, and
// e1SaBits otherwise; Get reads what arrives. si1 and si2 are the two Si bits, 0 or 1.
IxoraRc IxoraLiSaAccessOn(int16_t board, int16_t li);
IxoraRc IxoraLiSaAccessOff(int16_t board, int16_t li);
IxoraRc IxoraLiSaSet(int16_t board, int16_t li, int16_t saIndex, uint8_t value);
IxoraRc IxoraLiSaGet(int16_t board, int16_t li, int16_t saIndex, uint8_t* value);
IxoraRc IxoraLiSiSet(int16_t board, int16_t li, uint8_t si1, uint8_t si2);
IxoraRc IxoraLiSiGet(int16_t board, int16_t li, uint8_t* si1, uint8_t* si2);

// T1 robbed bits A to D, a bit for each of the 24 channels. F12 and F72 carry only A and B.
struct RobbedBitData {
    uint32_t group[4];
};

// IXORA_BAD_CONTEXT in E1; IXORA_NOT_CONFIGURED for F4, and for Set and Get before On. What is set goes out
// with the next multiframe; Get reads what arrives, and changes that arrive are also queued as IXORA_FM_BRS
// records.
IxoraRc IxoraLiBitRobOn(int16_t board, int16_t li);
IxoraRc IxoraLiBitRobOff(int16_t board, int16_t li);
IxoraRc IxoraLiBitRobSet(int16_t board, int16_t li, const RobbedBitData* bits);
IxoraRc IxoraLiBitRobGet(int16_t board, int16_t li, RobbedBitData* bits);

// ---- The configuration record ----------------------------------------------------------------------------

constexpr uint16_t IXORA_CONFIG_VERSION = 9;

enum : int16_t {
    IXORA_CLOCK_STORED = -1,
    IXORA_CLOCK_INTERNAL,
    IXORA_CLOCK_MVIP_MASTER,
    IXORA_CLOCK_MVIP_SECONDARY,
    IXORA_CLOCK_LI0,
    IXORA_CLOCK_LI1,
    IXORA_CLOCK_EXTERNAL_8K,
    IXORA_CLOCK_EXTERNAL_2M,
};

struct FlashConfigData {
    uint16_t version;
    uint16_t serialNumber; // its bits, and how KLCONFIG prints it: docs/programs.md, under KLCONFIG
    uint16_t clockSource;
    LiConfig li[IXORA_LIS];
};
static_assert(sizeof(FlashConfigData) == 134 && offsetof(FlashConfigData, li) == 6);

// Reads the record from flash into the driver's copy and, unless it is null, into `record`. It does so also
// when the result is IXORA_BAD_CONFIG_VERSION, as for a board that KLCONFIG has not configured.
IxoraRc IxoraConfigRead(int16_t board, FlashConfigData* record);
IxoraRc IxoraConfigWrite(int16_t board, const FlashConfigData* record); // blocks while the flash works

// Takes the board's clock from one of IXORA_CLOCK_INTERNAL to _EXTERNAL_2M, or from the stored record's
// (IXORA_CLOCK_STORED); IXORA_BAD_TIMING_MODE for others. Blocks for 5 ms. The line interfaces follow when
// they are next configured.
IxoraRc IxoraClockSourceSet(int16_t board, int16_t clockSource);

// ---- The time-space switch -------------------------------------------------------------------------------

// After Init (which blocks for 5 ms) or Clear, every output sends 0xFF.
IxoraRc IxoraSwitchInit(int16_t board);
IxoraRc IxoraSwitchClear(int16_t board);

// A connection is one-way, from srcHighway's srcSlot to dstHighway's dstSlot, and replaces what that output
// had; IXORA_UNDEFINED if it does not read back. SendConstant makes an output send `value` (its low byte),
// and ReadSample reads what a slot carries. The ...Li forms count the slots of a line in T1 mode from 0,
// where the plain forms count them from 1. Such a line has 24 channels, in slots 1 to 24: a connection to
// its slot 0 or to slots 25 to 31 is made and returns IXORA_OK, but carries nothing.
IxoraRc IxoraSwitchConnect(int16_t board, int16_t srcHighway, int16_t srcSlot, int16_t dstHighway,
                           int16_t dstSlot);
IxoraRc IxoraSwitchConnectLi(int16_t board, int16_t srcHighway, int16_t srcSlot, int16_t dstHighway,
                             int16_t dstSlot);
IxoraRc IxoraSwitchSendConstant(int16_t board, int16_t highway, int16_t slot, int16_t value);
IxoraRc IxoraSwitchSendConstantLi(int16_t board, int16_t highway, int16_t slot, int16_t value);
IxoraRc IxoraSwitchReadSample(int16_t board, int16_t highway, int16_t slot, uint8_t* value);

// IxoraClockSourceSet and IxoraHdlcInit make these calls themselves.
IxoraRc IxoraTimingModeSet(int16_t board, int16_t timingMode); // 0, 1, 2, 4 or 6; blocks for 5 ms
IxoraRc IxoraSwitchAuxSet(int16_t board);                      // the switch's auxiliary control bit
IxoraRc IxoraSwitchAuxClear(int16_t board);

// ---- The HDLC controller and its pipes -------------------------------------------------------------------

// One direction of one pipe: total / bufferSize descriptors, each with a buffer of 1 to 8191 bytes. A ring
// keeps one descriptor unused, so a transmit ring takes (total / bufferSize - 1) x bufferSize bytes at a
// time: 8064 with {0x2000, 128}. A pipe that is not wanted still needs one: {4, 4}.
#pragma pack(push, 2)
struct PipeBufferSpec {
    uint32_t total;
    uint16_t bufferSize;
};
#pragma pack(pop)
static_assert(sizeof(PipeBufferSpec) == 6);

// Lays board memory out from the info block's HdlcStartAddress, with a table of 32 specs for each direction
// (txSpec to send, rxSpec to receive, a spec for each pipe), and starts the controller; what is left below
// memLimit, a board address, becomes the data pool, in buffers of maxFrameLen bytes (up to 8191), the longest
// frame that a pipe receives. Every pipe, data ID and unread frame is forgotten. Blocks for some
// milliseconds, or for 3 s before IXORA_HDLC_INIT_FAILED. IXORA_DATA_TOO_LARGE for a bad spec or maxFrameLen;
// IXORA_NO_MEMORY if it does not fit. bytesUsed says what the layout takes, or would take. Typical values, as
// the example programs pass them: memLimit IXORA_BOARD_MEMORY, maxFrameLen 1024, and for each pipe in use
// {0x2000, 128} to send and {0x3000, 32} to receive.
IxoraRc IxoraHdlcInit(int16_t board, uint32_t memLimit, const PipeBufferSpec* txSpec,
                      const PipeBufferSpec* rxSpec, int16_t maxFrameLen, uint32_t* bytesUsed);

enum : uint16_t { IXORA_PIPE_TRANSPARENT = 0, IXORA_PIPE_HDLC = 3, IXORA_PIPE_SS7 = 7 };

// Typical values, as the example programs pass them: fillCount 2 for HDLC, 1 for SS7 and 4 for a transparent
// pipe; specBits4To5 4, which sets neither bit, since only its low two bits are used; other spec fields 0.
struct PipeConfig {
    // The pipe's bits in each slot of the HDLC highway. A slot with 0 keeps the pipe that it had.
    uint8_t txSlotMask[IXORA_TIME_SLOTS];
    uint8_t rxSlotMask[IXORA_TIME_SLOTS];
    uint16_t type;
    uint16_t pipeMode; // 1 for HDLC and SS7, 2 for transparent
    uint8_t specBits8To15;
    uint16_t specBits4To5;
    uint16_t fillCount; // flags between two frames, 1 to 2048
    uint8_t specBit7;   // like its kin, it goes to that bit of the controller's channel word
    uint8_t specBit6;
    uint16_t specBit8;
    uint8_t specBit3;
    uint8_t padding[3];
};
static_assert(sizeof(PipeConfig) == 82 && offsetof(PipeConfig, type) == 64 &&
              offsetof(PipeConfig, fillCount) == 72);

// These wait for the controller's answer, 500 ms at most: IXORA_HDLC_BUSY if none comes or it refuses.
// Configuring needs IxoraHdlcInit first (IXORA_BAD_CONTEXT), and when polled is allowed six times after it
// (IXORA_TOO_MANY_PIPES). Configuring again, and switching the receiver off, discard the pipe's unread
// frames. The receiver starts on; TxPrepare stops the transmitter and empties its ring.
IxoraRc IxoraPipeConfigure(int16_t board, int16_t pipe, const PipeConfig* config);
IxoraRc IxoraPipeRxOff(int16_t board, int16_t pipe);
IxoraRc IxoraPipeRxOn(int16_t board, int16_t pipe);
IxoraRc IxoraPipeTxPrepare(int16_t board, int16_t pipe);

// Appends `length` bytes of data to the transmit ring; with frameEnd 1 they end a frame, and with 0 the next
// call continues it. IXORA_TX_BUSY while there is no room, until the ring has sent what it holds;
// IXORA_FRAME_TOO_LONG, and nothing sent, for more than the ring takes at a time (see PipeBufferSpec);
// IXORA_PIPE_NOT_CONFIGURED, or IXORA_BAD_TX_STATE when the transmitter is stopped or runs a pattern or
// fill-in loops.
IxoraRc IxoraPipeSend(int16_t board, int16_t pipe, const void* data, uint16_t length, int16_t frameEnd);

// Takes whole receive buffers, as many as bufferSize bytes hold, from the next transparent pipe that has any,
// or returns IXORA_NO_DATA. Of the header it fills fmSrc (the pipe), length and fmStatus. (HDLC and SS7
// frames come through IxoraInfoRead.)
IxoraRc IxoraFrameRead(void* buffer, uint16_t bufferSize, InfoHeader* header);

// ---- Data IDs: blocks of board memory, in buffers of maxFrameLen bytes -----------------------------------

// Allocate takes enough buffers for `size` bytes, and gives the new ID and the number of buffers taken;
// IXORA_NO_MEMORY if the pool cannot cover the size, or from 32,768 bytes up. The maintenance build's pool
// has no buffers, so there it always gives IXORA_NO_MEMORY, while the pool status still counts all of the
// pool as free. Write and Read reach buffer `index` of an ID, counted from 0: Write `length` bytes (up to
// maxFrameLen, else IXORA_DATA_TOO_LARGE; IXORA_BAD_CONTEXT before IxoraHdlcInit), Read up to maxLength,
// reporting the buffer's full length. IXORA_NOT_ALLOCATED for an unknown ID or buffer index. Query gives
// whether an ID is in use, its bytes and its buffers; the pool status gives its bytes in all, in use and
// free. After a failure their outputs are 0, except those of Allocate and Read for a bad board. Free refuses,
// with IXORA_DATA_ID_IN_USE, an ID that running fill-in loops repeat or an insertion has yet to send.
IxoraRc IxoraDataIdAllocate(int16_t board, uint32_t size, uint16_t* dataId, int16_t* nBuffers);
IxoraRc IxoraDataIdFree(int16_t board, int16_t dataId);
IxoraRc IxoraDataIdWrite(int16_t board, int16_t dataId, int16_t index, const void* data, uint16_t length);
IxoraRc IxoraDataIdRead(int16_t board, int16_t dataId, int16_t index, void* destination, uint16_t maxLength,
                        uint16_t* length);
IxoraRc IxoraDataIdQuery(int16_t board, int16_t dataId, uint16_t* inUse, uint16_t* bytes, uint16_t* nBuffers);
IxoraRc IxoraDataPoolStatus(int16_t board, uint32_t* total, uint32_t* allocated, uint32_t* free); // in bytes

// ---- Sending without the host: patterns and fill-in loops ------------------------------------------------

struct FrameFragment {
    const void* data;
    uint16_t length;
    uint16_t frameEnd;
    uint16_t fillCount;
};

// Repeats the `count` fragments for ever; with frameEnd 1 a fragment ends a frame, and fillCount flags follow
// it. Waits for the controller. IXORA_FRAME_TOO_LONG if they do not fit the transmit ring and
// IXORA_BAD_CONTEXT if they hold no bytes, and the transmitter is then left stopped.
IxoraRc IxoraPipeConfigurePattern(int16_t board, int16_t pipe, const FrameFragment* fragments, int16_t count);

// Repeats the first buffer of dataIdA, as a frame with frameEnd 1, with fillCount flags after it; waits for
// the controller. Each insertion is then sent once, and is followed by the other of the two loops (dataIdB's,
// and then dataIdA's again).
IxoraRc IxoraPipeStartFillIn(int16_t board, int16_t pipe, int16_t dataIdA, int16_t dataIdB, int16_t frameEnd,
                             int16_t fillCount);

// Insertions between the fill-in loops, of one ID or a list of `count` IDs, up to 32 (IXORA_LIST_TOO_LONG),
// sent in order. IXORA_TX_BUSY until the one before has gone; IXORA_NO_MEMORY if there are more buffers than
// the ring has descriptors beside the two loops.
IxoraRc IxoraPipeSendDataId(int16_t board, int16_t pipe, int16_t dataId);
IxoraRc IxoraPipeSendDataIdList(int16_t board, int16_t pipe, const int16_t* dataIds, int16_t count);
IxoraRc IxoraPipeTxState(int16_t board, int16_t pipe); // IXORA_TX_IDLE or IXORA_TX_BUSY

// ---- SS7 signal units ------------------------------------------------------------------------------------

struct SuHeader {
    uint8_t bsn : 7, bib : 1;
    uint8_t fsn : 7, fib : 1;
    uint8_t lengthIndicator : 6, spare : 2; // 0 a FISU, 1 or 2 an LSSU, more an MSU
    uint8_t unused;
};
static_assert(sizeof(SuHeader) == 4);

// SetFillIn starts repeating a fill-in unit with `header` (and then waits for the controller), or replaces
// it. SendSu sends the `length` bytes of a unit once, its own header included, and then repeats `header`.
// IXORA_TX_BUSY until the change before has gone; IXORA_BAD_CONTEXT from SendSu and TxStatus before the first
// SetFillIn.
IxoraRc IxoraSs7SetFillIn(int16_t board, int16_t pipe, const SuHeader* header);
IxoraRc IxoraSs7SendSu(int16_t board, int16_t pipe, const void* data, uint16_t length,
                       const SuHeader* header);

// The header of the fill-in unit being sent; the units received, by kind, and the last fill-in unit's header.
// IXORA_NOT_SS7 on a pipe of another type.
IxoraRc IxoraSs7TxStatus(int16_t board, int16_t pipe, SuHeader* header);
IxoraRc IxoraSs7RxStatus(int16_t board, int16_t pipe, uint32_t* fisus, uint32_t* lssus, uint32_t* msus,
                         SuHeader* lastFisu);

// `filter` has a bit for each kind of unit. Filtered units are counted but not delivered; filtered FISUs give
// an IXORA_FM_FISU record when they change.
// A delivered unit holds pool buffers until it is read, and the board's reception waits when they run out.
// The receive ring does not wait for a slow reader: give it several descriptors (its buffer size is not
// used).
enum : uint32_t { IXORA_FILTER_FISU = 1, IXORA_FILTER_LSSU = 2, IXORA_FILTER_MSU = 4 };
IxoraRc IxoraSs7FilterSet(int16_t board, int16_t pipe, uint32_t filter);
IxoraRc IxoraSs7FilterGet(int16_t board, int16_t pipe, uint32_t* filter);

// ---- Codecs ----------------------------------------------------------------------------------------------

// Every write is read back: IXORA_CODEC_FAILURE if it differs. lawSelect 0 is µ-law and 1 A-law; codeSelect
// is the coding register's other bit, 0 or 1 (IXORA_BAD_LAW, IXORA_BAD_CODE). Gains are in the codec's steps:
// txGain 0 to 7, rxGain -7 to 0 (IXORA_BAD_TX_GAIN, _RX_GAIN). ReadRegister reads codec register `reg`.
IxoraRc IxoraCodecInit(int16_t board, int16_t codec, int16_t lawSelect, int16_t codeSelect);
IxoraRc IxoraCodecReset(int16_t board, int16_t codec);
IxoraRc IxoraCodecSetGains(int16_t board, int16_t codec, int16_t txGain, int16_t rxGain);
IxoraRc IxoraCodecReadRegister(int16_t board, int16_t codec, int16_t reg, uint8_t* value);

// A digit is one of "0123456789*#", or for MF 'k' (KP) or 's' (ST); IXORA_BAD_TONE for others. It sounds
// until it is stopped.
IxoraRc IxoraCodecPlayDtmf(int16_t board, int16_t codec, int16_t digit);
IxoraRc IxoraCodecPlayMf(int16_t board, int16_t codec, int16_t digit);
IxoraRc IxoraCodecStopTone(int16_t board, int16_t codec);

// Path controls, named for the codec register that they change. IxoraHlCodecPath combines them. R25Set writes
// highNibble and lowNibble, 0 to 15, into its two halves.
IxoraRc IxoraCodecR14On(int16_t board, int16_t codec);
IxoraRc IxoraCodecR14Off(int16_t board, int16_t codec);
IxoraRc IxoraCodecR18On(int16_t board, int16_t codec);
IxoraRc IxoraCodecR18Off(int16_t board, int16_t codec);
IxoraRc IxoraCodecR18Select(int16_t board, int16_t codec);
IxoraRc IxoraCodecR19Bit0On(int16_t board, int16_t codec);
IxoraRc IxoraCodecR19Bit0Off(int16_t board, int16_t codec);
IxoraRc IxoraCodecR19Bit2On(int16_t board, int16_t codec);
IxoraRc IxoraCodecR19Bit2Off(int16_t board, int16_t codec);
IxoraRc IxoraCodecR19Bit7On(int16_t board, int16_t codec);
IxoraRc IxoraCodecR19Bit7Off(int16_t board, int16_t codec);
IxoraRc IxoraCodecR25Set(int16_t board, int16_t codec, int16_t highNibble, int16_t lowNibble);

// ---- DTMF transceivers -----------------------------------------------------------------------------------

// Tone codes: 1 to 9 for '1' to '9', 10 for '0', 11 for '*', 12 for '#'. Receiving and the Async send need
// the transceiver's interrupt source (IXORA_INT_DT0 or _DT1) enabled.

IxoraRc IxoraDtmfReset(int16_t board, int16_t dt);                     // also ends a string in progress
IxoraRc IxoraDtmfSetReport(int16_t board, int16_t dt, int16_t report); // nonzero: digits become info records
IxoraRc IxoraDtmfGetDigit(int16_t board, int16_t dt, char* digit);     // the last one, or IXORA_NO_DTMF_TONE

// Blocks for the whole string: each digit sounds for onMs, and is followed by offMs of silence.
IxoraRc IxoraDtmfSendString(int16_t board, int16_t dt, const char* digits, uint16_t onMs, uint16_t offMs);

// Sends up to 25 digits at the transceiver's own pace. Until they are gone, another string gets IXORA_TX_BUSY
// and IxoraDtmfSendState gives IXORA_DTMF_SENDING.
IxoraRc IxoraDtmfSendStringAsync(int16_t board, int16_t dt, const char* digits);
IxoraRc IxoraDtmfSendState(int16_t board, int16_t dt);

// Sounds the tone of a tone code until ToneOff.
IxoraRc IxoraDtmfWriteCode(int16_t board, int16_t dt, int16_t code);
IxoraRc IxoraDtmfToneOff(int16_t board, int16_t dt);

// ---- Flash -----------------------------------------------------------------------------------------------

// The top 44 bytes of the flash.
struct LpuInfoBlock {
    uint32_t epldBarRevision;
    uint8_t notInterpreted1[16];
    uint32_t bootstrapRevision;
    uint32_t comPortSupport;
    uint8_t resetJump[3];
    uint8_t notInterpreted2[9];
    uint32_t HdlcStartAddress;
};
static_assert(sizeof(LpuInfoBlock) == 44 && offsetof(LpuInfoBlock, bootstrapRevision) == 0x14 &&
              offsetof(LpuInfoBlock, resetJump) == 0x1C && offsetof(LpuInfoBlock, HdlcStartAddress) == 0x28);

// Reading and counting (of words that are not 0xFFFF, in the whole flash or in one of its sectors, 0 to 10)
// return IXORA_NO_MEMORY_WINDOW before the board's window is set, and so do writing and erasing.
IxoraRc IxoraLpuInfoRead(int16_t board, LpuInfoBlock* block);
IxoraRc IxoraFlashCountWords(int16_t board, uint32_t* count);
IxoraRc IxoraFlashCountSectorWords(int16_t board, int16_t sector, uint32_t* count);

// The flash's eleven sectors are not alike: 0 to 6 are 64 KB each, sector n at 0x3F80000 + n x 0x10000; 7 is
// 32 KB at 0x3FF0000; 8 is 8 KB at 0x3FF8000; 9 is 8 KB at 0x3FFA000 and holds the configuration record at
// its start; 10 is 16 KB at 0x3FFC000 and holds the info block in its last 44 bytes. Erasing sector 9 loses
// the record: IxoraConfigRead and IxoraHlOpen then give IXORA_BAD_CONFIG_VERSION, and no example program
// starts, until KLCONFIG writes the record again.
//
// Addresses are even board addresses from 0x3F80000 to 0x3FFFFFE (IXORA_BAD_FLASH_ADDRESS). Writing can only
// clear bits, so erase first (else IXORA_FLASH_PROGRAM_ERROR, as for a word that does not read back or an
// erase that the flash does not take up). WriteBuffer writes `length` bytes from `source`, and LoadFile a
// whole file (IXORA_FLASH_FILE_UNREADABLE); an odd last byte is padded with 0x90. All block while the flash
// works. An application may erase sectors 0 to 6 and 9, the maintenance build 0 to 10
// (IXORA_BAD_FLASH_SECTOR).
IxoraRc IxoraFlashCheckAddress(uint32_t flashAddress);
IxoraRc IxoraFlashEraseSector(int16_t board, int16_t sector);
IxoraRc IxoraFlashWriteWord(int16_t board, uint32_t flashAddress, uint16_t value);
IxoraRc IxoraFlashWriteBuffer(int16_t board, const void* source, uint16_t length, uint32_t flashAddress);
IxoraRc IxoraFlashLoadFile(int16_t board, const char* fileName, uint32_t flashAddress);

// ---- The on-board processor (LPU) ------------------------------------------------------------------------

// Boots it if force is 1 or its operating system is not running, which blocks for 32 ms, and enables its
// interrupts. IXORA_BAD_BOOT_VECTOR if the flash holds no reset jump.
IxoraRc IxoraLpuBoot(int16_t board, int16_t force);
IxoraRc IxoraLpuHold(int16_t board);                          // stops it, and the HDLC controller
IxoraRc IxoraLpuGetRunState(int16_t board, int16_t* running); // 1 if it is not held
IxoraRc IxoraLpuInterrupt(int16_t board);                     // raises its interrupt

// Places `length` bytes of code at `address`, below 1 MB, and points the processor's interrupt `vector` at
// it.
IxoraRc IxoraLpuLoadCode(int16_t board, int16_t vector, uint32_t address, const void* data, uint16_t length);

// Copies a file into board memory at `address`, with a 0 byte behind it, which `length` counts.
// IXORA_MEMORY_FILE_UNREADABLE if it cannot be read.
IxoraRc IxoraMemLoadFile(int16_t board, const char* fileName, uint32_t address, uint32_t* length);

// ---- The clock switch device -----------------------------------------------------------------------------

constexpr uint8_t IXORA_CLOCK_SWITCH_ID = 0x72;

struct ClockSwitchCounters {
    uint16_t configCount;
    uint16_t serialNumber;
};

uint8_t IxoraClockSwitchReadId(int16_t board); // IXORA_CLOCK_SWITCH_ID, unless it is another device
IxoraRc IxoraClockSwitchReadCounters(int16_t board, ClockSwitchCounters* counters); // blocks for 120 ms

// Routes the clocks for: 1 the internal, MVIP and external 8 kHz sources; 2 Li0; 3 Li1; 4 external 2 MHz. The
// device is rewritten, and its Config Count raised, only if it differs. They block for 1 to 2 s.
IxoraRc IxoraClockPreset1(int16_t board);
IxoraRc IxoraClockPreset2(int16_t board);
IxoraRc IxoraClockPreset3(int16_t board);
IxoraRc IxoraClockPreset4(int16_t board);

// ---- Maintenance: only in the build that KLBOOT and KLCONFIG link ----------------------------------------

#ifdef IXORA_MAINTENANCE
IxoraRc IxoraLpuInfoWrite(int16_t board, const LpuInfoBlock* block); // erases all of sector 10
IxoraRc IxoraFlashEraseChip(int16_t board);
IxoraRc IxoraFlashWriteUserArea(int16_t board, const void* source, uint32_t length); // sector 7, up to 32 KB
IxoraRc IxoraClockSwitchProgram(int16_t board, const ClockSwitchCounters* counters); // with default routing
#endif

// ---- The high-level interface ----------------------------------------------------------------------------

constexpr int16_t IXORA_BOARD_TYPE = 106;

// Brings every board up as far as its clock source, as IxoraDrvConfigure and the window calls would with the
// same arguments: boardType is IXORA_BOARD_TYPE (else IXORA_BAD_BOARD_TYPE), and each array has an entry for
// each board. The four unused arguments may be anything. Every pipe gets 8 KB to send, in which frames of up
// to 8064 bytes fit, and 12 KB to receive frames of up to 8191 bytes. Call IxoraHlClose whatever the result.
// Both give IXORA_BAD_CONTEXT when the interface is already open, or closed.
IxoraRc IxoraHlOpen(int16_t boardType, int16_t ioBase, int16_t numBoards, int16_t irq,
                    uint16_t infoBufferSize, int16_t notUsed, const int16_t* hostIoOffset,
                    const int16_t* hostIoWinSize, const uint32_t* hostMemWinOffset,
                    const uint32_t* hostMemWinSize, const void* notUsed1, const void* notUsed2,
                    const void* notUsed3);
IxoraRc IxoraHlClose();

// The rest work however the driver was started.

IxoraRc IxoraHlHdlcInit(int16_t board);                                // as the open does it
IxoraRc IxoraHlLiConfigure(int16_t board, int16_t li, int16_t liMode); // with the options that the open read

// Configures an HDLC pipe. txMasks and rxMasks are 32 bytes each, the pipe's bits in each slot of the HDLC
// highway, as in PipeConfig. `mode` is PipeConfig::pipeMode: pass 1, as for every HDLC pipe. Any value but 0
// and 2 sets the first bit of the controller's channel word, and an odd one also keeps the pipe's short
// frames with errors from being reported. It tries up to five times, and gives the last result.
IxoraRc IxoraHlPipeOpen(int16_t board, int16_t pipe, const uint8_t* txMasks, const uint8_t* rxMasks,
                        int16_t mode);

// Sets the values of Sa4 to Sa8, as IxoraLiSaSet does, and switches access on.
IxoraRc IxoraHlSaSetAll(int16_t board, int16_t li, uint8_t sa4, uint8_t sa5, uint8_t sa6, uint8_t sa7,
                        uint8_t sa8);

// A channel is a codec and the DTMF transceiver behind it; `law` and `code` are IxoraCodecInit's. The voice
// path is for the codec's handset; the DTMF paths let the transceiver hear the codec's slot, and with
// IXORA_PATH_DTMF_REPORTED report its digits as records. Any other path mode gives IXORA_UNDEFINED.
enum : int16_t { IXORA_PATH_VOICE, IXORA_PATH_DTMF, IXORA_PATH_DTMF_REPORTED };
IxoraRc IxoraHlCodecPath(int16_t board, int16_t channel, int16_t law, int16_t code, int16_t pathMode);
IxoraRc IxoraHlCodecReset(int16_t board, int16_t channel);

// With viaTransceiver nonzero it blocks for 300 ms and starts the string, as IxoraDtmfSendStringAsync; with 0
// the codec plays the first digit, until it is stopped.
IxoraRc IxoraHlDtmfSend(int16_t board, int16_t channel, const char* digits, int16_t viaTransceiver,
                        int16_t law, int16_t code);

// Other names for functions above, with the same arguments. IxoraHlConnect returns what IxoraSwitchConnect
// does, so that a connection never made is not reported as made, and IxoraHlDtmfBusy is IxoraDtmfSendState.
const char* IxoraHlRevision();
const char* IxoraHlErrorText(int16_t rc);
IxoraRc IxoraHlBoardProbe(int16_t board, int16_t ioBase);
IxoraRc IxoraHlInfoRead(void* buffer, uint16_t size, InfoHeader* header);
IxoraRc IxoraHlSend(int16_t board, int16_t pipe, const void* data, uint16_t length); // one whole frame
IxoraRc IxoraHlConnect(int16_t board, int16_t srcHighway, int16_t srcSlot, int16_t dstHighway,
                       int16_t dstSlot);
IxoraRc IxoraHlSwitchClear(int16_t board);
IxoraRc IxoraHlSlotConstant(int16_t board, int16_t highway, int16_t slot);  // sends 0
IxoraRc IxoraHlSlotConstant0(int16_t board, int16_t highway, int16_t slot); // sends 0
IxoraRc IxoraHlSlotConstantValue(int16_t board, int16_t highway, int16_t slot, int16_t value);
IxoraRc IxoraHlReadSlot(int16_t board, int16_t highway, int16_t slot, uint8_t* value);
IxoraRc IxoraHlL1Status(int16_t board, int16_t li);
IxoraRc IxoraHlSaAccessOff(int16_t board, int16_t li);
IxoraRc IxoraHlSaGet(int16_t board, int16_t li, int16_t index, uint8_t* value);
IxoraRc IxoraHlSiSet(int16_t board, int16_t li, uint8_t si1, uint8_t si2);
IxoraRc IxoraHlSiGet(int16_t board, int16_t li, uint8_t* si1, uint8_t* si2);
IxoraRc IxoraHlAlarmOn(int16_t board, int16_t li, int16_t alarmType);
IxoraRc IxoraHlAlarmOff(int16_t board, int16_t li, int16_t alarmType);
IxoraRc IxoraHlLoopSet(int16_t board, int16_t li, int16_t loopType);
IxoraRc IxoraHlDtmfRead(int16_t board, int16_t dt, char* digit);
IxoraRc IxoraHlDtmfBusy(int16_t board, int16_t dt);

// Kept for older applications; they do nothing.
IxoraRc IxoraHlReserved2(int16_t first, int16_t second);
IxoraRc IxoraHlReserved3();
IxoraRc IxoraHlReserved4(int16_t, int16_t);
