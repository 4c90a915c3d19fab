// VOXPLAY: plays sound out of the board's own memory. Pipe 1 repeats an idle pattern in its fill-in loops,
// and recordings are inserted between them. They go out on Li0, return on Li1, and reach handset 0, whose
// DTMF transceiver reports any digits in them.
#include "demokit.h"
#include "memory_keys.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int16_t kAudioPipe = 1;
constexpr int16_t kAudioSlot = 1;
constexpr uint16_t kRecordBytes = 70;
constexpr const char* kVoiceFile = "voicemsg.ul";

// A row for each character of "0123456789#*"; see sounds/make_sounds.cpp.
constexpr int kDigits = 12;
constexpr size_t kRowSize = 512;
constexpr size_t kToneSamples = 500;
constexpr size_t kPauseSamples = 320;
constexpr uint8_t kSilence = 0x7F;
constexpr uint8_t kDtmfSampleTable[] = {
#include "dtmf_samples.inc"
};
static_assert(sizeof kDtmfSampleTable == kDigits * kRowSize);

std::vector<int16_t> dtmfDigits; // their data IDs, once they are loaded

// `dataId` is 0 after a failure.
IxoraRc Allocate(size_t size, int16_t& dataId)
{
    uint16_t id = 0;
    int16_t buffers = 0;
    const IxoraRc rc = IxoraDataIdAllocate(kBoard, size, &id, &buffers);
    dataId = static_cast<int16_t>(id);
    return rc;
}

void StartIdlePattern()
{
    constexpr uint8_t kIdle[] = {0xFF, 0xFF, 0xFF};
    LogPrint("Configure pipe %d for Tx Idle Pattern \n", kAudioPipe);
    int16_t loops[2];
    for (int16_t& dataId : loops) {
        Require(Allocate(sizeof kIdle, dataId));
    }
    for (const int16_t dataId : loops) {
        Require(IxoraDataIdWrite(kBoard, dataId, 0, kIdle, sizeof kIdle));
    }
    Require(IxoraPipeStartFillIn(kBoard, kAudioPipe, loops[0], loops[1], 0, 2));
}

void ConnectHandset()
{
    LogPrint("Connecting Handset %d to Li1 (Timeslot 2) ...\n", 0);
    Connect(OnLi(1, kAudioSlot), OnCodec(0));
    Require(IxoraHlCodecPath(kBoard, 0, 0, 0, IXORA_PATH_DTMF_REPORTED));
}

void LoadDigits()
{
    if (!dtmfDigits.empty()) {
        LogPrint("Digits already loaded\n");
        return;
    }
    LogPrint("Loading DTMF digit samples to memory\n");
    std::array<uint8_t, kToneSamples + kPauseSamples> samples;
    samples.fill(kSilence);
    for (int digit = 0; digit < kDigits; ++digit) {
        std::copy_n(&kDtmfSampleTable[digit * kRowSize], kToneSamples, samples.begin());
        int16_t& dataId = dtmfDigits.emplace_back();
        LogPrint("Allocating memory for digit %d , size = %d ....\n", digit, int{samples.size()});
        Report(Allocate(samples.size(), dataId));
        LogPrint("Writing data to index %d ....\n", dataId);
        Report(IxoraDataIdWrite(kBoard, dataId, 0, samples.data(), samples.size()));
    }
}

void SendDigits()
{
    if (dtmfDigits.empty()) {
        LogPrint("You must first load the dtmfDigits to the memory by pressing 'd'\n");
        return;
    }
    LogPrint("Sending DTMF digits from the memory on pipe %d\n", kAudioPipe);
    Report(IxoraPipeSendDataIdList(kBoard, kAudioPipe, dtmfDigits.data(), kDigits));
    LogPrint("You can listen to the digits on handset 0\n");
}

// Reads the next buffer's worth of the file into a data ID. Nothing at its end, or after a failure.
std::optional<int16_t> LoadChunk(std::FILE* file)
{
    std::array<uint8_t, IXORA_MAX_FRAME_LEN> chunk;
    const uint16_t length = std::fread(chunk.data(), 1, chunk.size(), file);
    LogPrint("Read %d bytes... ", length);
    if (length == 0) {
        return std::nullopt;
    }
    LogPrint("Allocating memory... ");
    int16_t dataId = 0;
    if (!Report(Allocate(length, dataId))) {
        return std::nullopt;
    }
    LogPrint("Writing data memory... ");
    if (!Report(IxoraDataIdWrite(kBoard, dataId, 0, chunk.data(), length))) {
        return std::nullopt;
    }
    LogPrint("Done.\n");
    return dataId;
}

void SendVoiceFile()
{
    std::FILE* file = OpenDataFile(kVoiceFile, "rb");
    if (file == nullptr) {
        LogPrint("ERROR: Unable to open audio file '%s'...\n", kVoiceFile);
        return;
    }
    // What was read before a refusal is sent all the same.
    std::vector<int16_t> voiceIds;
    while (const std::optional<int16_t> dataId = LoadChunk(file)) {
        voiceIds.push_back(*dataId);
    }
    LogPrint("Sending data ... \n");
    Report(IxoraPipeSendDataIdList(kBoard, kAudioPipe, voiceIds.data(), voiceIds.size()));
    std::fclose(file);
    LogPrint("Done.\n");
    LogPrint("You can listen to the audio message on handset 0\n");
}

constexpr Key kKeys[] = {
    {'a', AllocateBlock},  {'w', WriteBlock}, {'r', ReadBlock},  {'f', FreeBlock},     {'u', ShowPoolUsage},
    {'i', ShowBlockUsage}, {'d', LoadDigits}, {'s', SendDigits}, {'v', SendVoiceFile},
};

constexpr const char* kHelp = " a   Allocate on-board HDLC Memory\n"
                              " w   Write data to the last allocated memory area\n"
                              " r   Read data from memory\n"
                              " f   Free data from memory\n"
                              " u   Display memory usage\n"
                              " i   Check specific Data id\n"
                              " d   Copy DTMF data samples into the on-board memory\n"
                              " s   Send 0123456789#* DTMF tones on pipe 1\n"
                              " v   Send prerecorded voice message on pipe 1\n";

} // namespace

int main(int argc, char** argv)
{
    options.logFileName = "voxplay.log";
    BeginProgram("VOXPLAY", "Audio functionality Test program in TMA (Transparent) Mode.", Switches::kBasic,
                 argc, argv, {kVoiceFile});

    // Insertions need many descriptors, but no buffers of the ring's own.
    HdlcPlan plan(IXORA_MAX_FRAME_LEN);
    plan.Give(1, 2, {1024, 4}, HdlcPlan::kUnused);
    plan.logsNeedOnFailure = true;

    StartDriver(Lines::kNotStarted);
    AnnounceDriver();
    LogSettings();
    Require(InitHdlc(plan));
    ConfigureLines();
    BeginConnections();
    Connect(OnHdlc(kAudioPipe), OnLi(0, kAudioSlot));
    Connect(OnLi(1, kAudioSlot), OnHdlc(kAudioPipe));
    ConfigurePipe(kAudioPipe, IXORA_PIPE_TRANSPARENT);
    StartIdlePattern();
    ConnectHandset();

    LogPrint("Entering main loop ...\n");
    do {
        PrintInfoRecordOrWatch(kRecordBytes);
    } while (HandleKey({kKeys, kHelp, Menu::kPressToQuit}));
    EndProgram();
}
