// DemoKit: what the example programs have in common. Each drives board 0 of a one-board system, and goes
//
//   banner, switches and log  ->  bring-up  ->  key loop  ->  EndProgram
#pragma once

#include "ixora.h"

#include <array>
#include <optional>
#include <span>

constexpr int16_t kBoard = 0;

// ---- Switches, log and exit ------------------------------------------------------------------------------

struct DemoOptions {
    int16_t Irq = 5;
    int16_t IoBaseAddress = 0x280;
    int16_t liMode = IXORA_E1;
    const char* logFileName = nullptr;
    int16_t hostIoOffset = 0x290;
    int16_t hostIoWinSize = 16;
    uint32_t hostMemWinOffset = 0xD0000;
    uint32_t hostMemWinSize = 0x2000;
    int16_t maxFrameLen = 1024;
    uint16_t infoBufferSize = 2048;
};
inline DemoOptions options;

enum class Switches {
    kBasic,
    kWithLineMode, // also /E and /T
    kLogNameOnly,  // no switches: a first argument is the log's name
};

// Prints the banner, lets the command line change the options, and opens the log; or ends the program. The
// log cannot be one of `ownFiles`, which the program reads or writes later, under any name.
void BeginProgram(const char* name, const char* purpose, Switches switches, int argc, char** argv,
                  std::initializer_list<const char*> ownFiles = {});

// As platform::OpenFile, but never the log, nor `other`.
std::FILE* OpenDataFile(const char* name, const char* mode, std::FILE* other = nullptr);

// To the screen and to the log.
void LogPrint(const char* format, ...) PLATFORM_PRINTF(1);

// Both log a result other than success. Report then returns false, and Require ends the program.
bool Report(IxoraRc rc);
void Require(IxoraRc rc);

// How ShutdownAndExit stops the driver.
inline IxoraRc (*stopDriver)() = IxoraDrvStop;

constexpr int kExitFailure = -1;
[[noreturn]] void ShutdownAndExit(int code);
[[noreturn]] void EndProgram();

// ---- Bring-up. A step that fails ends the program. -------------------------------------------------------

void OpenDriver();     // configures and starts it
void AnnounceDriver(); // prints its revision and finishes its start
void LogSettings();

void ResetBoard();
void ProbeBoard();
void CheckFpgas();
void SetWindows();
void BootProcessor();
void StartLines();
void InitSwitch();

// The seven steps above in that order, with or without StartLines; StartDriver first calls OpenDriver.
enum class Lines { kStarted, kNotStarted };
void PrepareBoard(Lines lines);
void StartDriver(Lines lines);

struct HdlcPlan {
    static constexpr PipeBufferSpec kUnused{4, 4};

    explicit HdlcPlan(int16_t longestFrame);
    void Give(int16_t firstPipe, int16_t lastPipe, PipeBufferSpec transmit, PipeBufferSpec receive);

    uint32_t memLimit = IXORA_BOARD_MEMORY;
    int16_t maxFrameLen;
    bool logsNeedOnFailure = false;
    std::array<PipeBufferSpec, IXORA_PIPES> txSpec;
    std::array<PipeBufferSpec, IXORA_PIPES> rxSpec;
};

// 8 KB to send and 12 KB to receive for each of the first pipes, and the frame length of the options.
HdlcPlan FramePlan(int16_t pipes = IXORA_PIPES);

// Logs the memory used. It returns its result, and ends nothing.
IxoraRc InitHdlc(const HdlcPlan& plan);

// Applies the board's stored configuration: its clock source, and both lines in the mode of the options.
void ConfigureLines();

// With whole time-slots of the HDLC highway: the pipe's own number, and any further ones.
void ConfigurePipe(int16_t pipe, uint16_t type, std::initializer_list<int> furtherSlots = {});

struct Channel {
    int16_t highway;
    int16_t slot;
};
constexpr Channel OnLi(int li, int slot)
{
    return {static_cast<int16_t>(IXORA_HIGHWAY_LI0 + li), static_cast<int16_t>(slot)};
}
constexpr Channel OnHdlc(int slot) { return {IXORA_HIGHWAY_HDLC, static_cast<int16_t>(slot)}; }
constexpr Channel OnCodec(int codec)
{
    return {IXORA_HIGHWAY_VOICE, static_cast<int16_t>(IXORA_SLOT_CODEC0 + codec)};
}

void BeginConnections(); // logs their heading
void Connect(Channel from, Channel to);
void ConnectBothWays(Channel one, Channel other);

int16_t SignallingSlot(); // 16 in E1, 24 in T1

// Pipe 0 on a slot of Li0 and pipe 1 on the same slot of Li1, so that the cable joins the two.
void ConfigurePipePair(uint16_t type, int16_t slot);

// The whole bring-up of the programs that pass HDLC frames between pipes 0 and 1, once the driver is open.
void BringUpFramePipes();

// ---- Info records ----------------------------------------------------------------------------------------

constexpr uint16_t kRecordBufferSize = 270;

struct Record {
    InfoHeader header;
    std::array<uint8_t, kRecordBufferSize> buffer;
    uint16_t size; // how much of the buffer holds data

    std::span<const uint8_t> Data() const { return std::span(buffer).first(size); }
    uint32_t Word() const; // the first four bytes, low byte first
};

using InfoReader = IxoraRc (*)(void*, uint16_t, InfoHeader*);
std::optional<Record> ReadRecord(uint16_t bufferSize = kRecordBufferSize, InfoReader read = IxoraInfoRead);

// A record's line is its head, its body and a line end.
void LogRecordHead(const InfoHeader& header);
void LogRecordBody(const Record& record);
void LogRecord(const Record& record, void (*logBody)(const Record&) = LogRecordBody);

// Logs each line's layer-1 state the first time, and then whenever it has changed.
void WatchLayer1(IxoraRc (*status)(int16_t, int16_t) = IxoraLiL1Status);

// Logs a record if there is one, and watches layer 1.
void PrintInfoRecord();

// Logs a record and returns true or, if there is none, watches layer 1.
bool PrintInfoRecordOrWatch(uint16_t bufferSize = kRecordBufferSize);

// ---- Keys ------------------------------------------------------------------------------------------------

struct Key {
    char key;
    void (*action)();
};

// '?', 'h' and 'q' are in every menu, and in its help.
struct Menu {
    static constexpr const char* kUnknownCommand = "Unknown command. Press '?' for help, 'q' to quit\n";
    static constexpr const char* kPressToQuit = "Press 'q' to quit, 'h' for help ...\n";

    std::span<const Key> keys;
    const char* help;
    const char* otherKey = kUnknownCommand;
    const char* afterHelp = "";
};

// Acts on a key if one is waiting. False once it is 'q'.
bool HandleKey(const Menu& menu);

// Logs that the main loop runs, and then calls `turn` and HandleKey by turns.
void RunKeyLoop(const Menu& menu, void (*turn)() = PrintInfoRecord);

constexpr std::array<uint8_t, 33> TestMessage = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6,
                                                 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2};

inline int16_t currentPipe = 0;

template <int16_t Pipe>
void SelectPipe()
{
    currentPipe = Pipe;
    LogPrint("Current pipe is now %d \n", currentPipe);
}

void SendTestMessage(); // on the current pipe

constexpr const char* kSelectAndSendHelp = " 0-1 Select current pipe used for transmitting\n"
                                           " t   Transmit a message from the current pipe\n";
