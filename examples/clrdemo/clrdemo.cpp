// CLRDEMO: copies a file through the board in transparent mode. Pipe 1 sends it on four time-slots of Li0,
// and pipe 2 receives it from Li1. All that arrives goes into a scratch file, out of which the copy is then
// cut.
#include "demokit.h"
#include "signatures.h"

#include <algorithm>

namespace {

constexpr int16_t kTxPipe = 1;
constexpr int16_t kRxPipe = 2;
constexpr int kSlots = 4;
constexpr int kFirstLineSlot = 16;
constexpr uint16_t TX_BUF_SIZE = 2048;
constexpr uint16_t kRxBufferSize = 1024;
constexpr size_t kLongestFileName = 49;

// About 6.6 s: enough to send all that the transmit ring can hold.
constexpr uint32_t kDrainTicks = 120;

constexpr const char* kScratchFile = "RX$!!$.$$$";
constexpr const char* kOutputFile = "CLRDEMO.DAT";

struct Transfer {
    std::FILE* scratch;
    const char* scratchName;
    uint32_t busyCount = 0;
    uint32_t noFrameCount = 0;
};

void Insist(bool sound, const char* action, const char* name)
{
    if (!sound) {
        LogPrint("Error: Could not %s file %s\n", action, name);
        ShutdownAndExit(kExitFailure);
    }
}

void PrintAllRecords()
{
    while (PrintInfoRecordOrWatch()) {
    }
}

uint32_t ReadBiosTicks()
{
    const platform::InterruptsOff guard;
    std::array<uint8_t, 4> bytes;
    platform::ReadHostMemory(platform::kBiosTickCount, bytes);
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
}

void Receive(Transfer& transfer)
{
    std::array<uint8_t, kRxBufferSize> buffer;
    InfoHeader header;
    if (IxoraFrameRead(buffer.data(), buffer.size(), &header) == IXORA_NO_DATA) {
        ++transfer.noFrameCount;
        PrintInfoRecordOrWatch();
    } else if (header.fmSrc == kRxPipe) {
        if (header.fmStatus != 0) {
            LogPrint("Error status (pipe %d): %.2X\n", kRxPipe, header.fmStatus);
        }
        Insist(std::fwrite(buffer.data(), 1, header.length, transfer.scratch) == header.length,
               "write output", transfer.scratchName);
    }
}

// Whenever the transmitter has no room, the receiver gets a turn, so the one cannot outrun the other.
void Send(Transfer& transfer, std::span<const char> data, bool frameEnd)
{
    IxoraRc rc;
    while ((rc = IxoraPipeSend(kBoard, kTxPipe, data.data(), data.size(), frameEnd ? 1 : 0)) ==
           IXORA_TX_BUSY) {
        ++transfer.busyCount;
        Receive(transfer);
    }
    Require(rc);
}

// At midnight the tick count starts again, and so does the wait.
void Drain(Transfer& transfer)
{
    uint32_t start = ReadBiosTicks();
    for (uint32_t now = start; now - start < kDrainTicks; start = std::min(start, now)) {
        Receive(transfer);
        now = ReadBiosTicks();
    }
}

// How much there is to send: what the file holds as it is opened. The input may be the log itself, which
// grows while it is sent; its copy holds what the log held when its name was typed.
size_t LengthOf(std::FILE* file)
{
    const bool measured = std::fseek(file, 0, SEEK_END) == 0;
    const long length = std::ftell(file);
    std::rewind(file);
    return measured && length > 0 ? static_cast<size_t>(length) : 0;
}

void SendFile(const char* inputName, const char* scratchName)
{
    std::fflush(nullptr);
    std::FILE* input = platform::OpenFile(inputName, "rb");
    Insist(input != nullptr, "open input", inputName);
    size_t left = LengthOf(input);
    Transfer transfer{OpenDataFile(scratchName, "wb", input), scratchName};
    Insist(transfer.scratch != nullptr, "open output", scratchName);

    LogPrint("Turning ON receiver (RCV_CLEAR) on pipe %d\n", kRxPipe);
    Require(IxoraPipeRxOn(kBoard, kRxPipe));
    LogPrint("Writing data on pipe %d\n", kTxPipe);
    Send(transfer, SignatureBlock(), false);
    // A read that asks for more than is left meets the end, as it would at the file's own end.
    for (bool ended = false; !ended;) {
        std::array<char, TX_BUF_SIZE> buffer;
        const size_t length = std::fread(buffer.data(), 1, std::min(buffer.size(), left), input);
        Insist(std::ferror(input) == 0, "read input", inputName);
        ended = std::feof(input) != 0 || buffer.size() > left;
        left -= length;
        Send(transfer, std::span(buffer).first(length), false);
    }
    Send(transfer, SignatureBlock(), true);

    LogPrint("Sending completed. Reading the remaining data\n");
    Drain(transfer);
    LogPrint("Turning OFF receiver (RCV_OFF) on pipe %d\n", kRxPipe);
    Require(IxoraPipeRxOff(kBoard, kRxPipe));
    LogPrint("Done...busyCount=%lu, noFrameCount=%lu\n", platform::AsLong(transfer.busyCount),
             platform::AsLong(transfer.noFrameCount));
    std::fclose(input);
    Insist(std::fclose(transfer.scratch) == 0, "write output", scratchName);
}

// The two pipes take the HDLC highway's slots by turns: 1, 3, 5, 7 and 2, 4, 6, 8.
void ConfigurePipes()
{
    BeginConnections();
    for (int i = 0; i < kSlots; ++i) {
        ConnectBothWays(OnLi(0, kFirstLineSlot + i), OnHdlc(kTxPipe + 2 * i));
        ConnectBothWays(OnLi(1, kFirstLineSlot + i), OnHdlc(kRxPipe + 2 * i));
    }
    for (const int16_t pipe : {kTxPipe, kRxPipe}) {
        ConfigurePipe(pipe, IXORA_PIPE_TRANSPARENT, {pipe + 2, pipe + 4, pipe + 6});
        LogPrint("Turning the Receiver OFF on Pipe #%d \n", pipe);
        Require(IxoraPipeRxOff(kBoard, pipe));
    }
}

void Flush()
{
    LogPrint("Flushing Transparent Data\n");
    std::array<uint8_t, 256> buffer;
    InfoHeader header;
    while (IxoraFrameRead(buffer.data(), buffer.size(), &header) == IXORA_OK) {
    }
    PrintAllRecords();
}

// An input that is the scratch file would be emptied before it is read, and an output that is the scratch
// file would be emptied before it is copied: both would lose the data. They are refused here, under any name
// or link, so that the user learns why before the transfer. The files are made apart from each other and from
// the log in any case, for a name may be linked to another file after it has been compared. The output alone
// may be sent, as the input is closed before the output is made.
std::string AskForFile()
{
    LogPrint("File to send: ");
    std::string name = platform::ReadLine();
    if (name.size() > kLongestFileName) {
        LogPrint("Error: File name too long (at most %zu characters)\n", kLongestFileName);
        ShutdownAndExit(kExitFailure);
    }
    if (platform::SameFile(name.c_str(), kScratchFile)) {
        LogPrint("Error: %s is overwritten by the transfer, and cannot be sent\n", kScratchFile);
        ShutdownAndExit(kExitFailure);
    }
    if (platform::SameFile(kOutputFile, kScratchFile)) {
        LogPrint("Error: %s is %s under another name, and the copy would be lost\n", kOutputFile,
                 kScratchFile);
        ShutdownAndExit(kExitFailure);
    }
    return name;
}

} // namespace

int main(int argc, char** argv)
{
    options.logFileName = "CLRDEMO.LOG";
    // A log in place of either would be written over by the transfer, and the copy would be wrong.
    BeginProgram("CLRDEMO", "Transparent Mode (TMA) Example program.", Switches::kLogNameOnly, argc, argv,
                 {kScratchFile, kOutputFile});

    HdlcPlan plan(IXORA_MAX_FRAME_LEN);
    plan.Give(kTxPipe, kRxPipe, {0x20000, 128}, {0x20000, kRxBufferSize});

    StartDriver(Lines::kStarted);
    AnnounceDriver();
    LogSettings();
    Require(InitHdlc(plan));
    ConfigureLines();
    ConfigurePipes();
    Flush();

    SendFile(AskForFile().c_str(), kScratchFile);
    PrintAllRecords();
    LogPrint("Removing signatures and creating final output file\n");
    StripSignatures(kScratchFile, kOutputFile);
    LogPrint("The received data is stored in file %s\n", kOutputFile);
    PrintAllRecords();
    EndProgram();
}
