#include "pc.h"

#include "state_files.h"

#include <cstdio>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {
namespace {

constexpr Duration kPortAccessTime = 1us;
constexpr Duration kBusByteTime = 500ns;
constexpr Duration kSystemMemoryTime = 100ns;
constexpr Duration kRunOnTime = 10ms;

constexpr uint16_t kBoardSpacing = 0x400;
constexpr uint32_t kBiosTickCount = 0x46C;

using Pic = InterruptControllers;

// Found without making the file or emptying it. One that is there is opened to write, which changes nothing.
bool CouldWrite(const std::filesystem::path& file)
{
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored)) {
        return faccessat(AT_FDCWD, file.parent_path().c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    }
    const int descriptor = open(file.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    close(descriptor);
    return true;
}

} // namespace

Pc::Pc(std::filesystem::path directory, const Settings& settings, Duration timeOfDay)
    : directory_(std::move(directory)), startOfProgram_(timeOfDay)
{
    FinishSave(directory_);
    for (int number = 0; number < settings.boards; ++number) {
        const uint16_t ioBase = settings.ioBases.size() == 1 ? settings.ioBases[0] + kBoardSpacing * number
                                                             : settings.ioBases[number];
        Board& board = *boards_.emplace_back(std::make_unique<Board>(ioBase, sinceFrame_));
        LoadBoard(directory_, number, board);
        board.defect = settings.broken;
        board.cable.fitted = settings.cable;
        board.cable.bitErrorEvery = settings.bitErrorEvery;
    }
    ProveSavable(directory_, Fitted());
    if (!boards_.empty()) {
        OpenTaps(settings);
    }
}

// By name, which also covers a file not yet made and one reached through a linked directory, and then by the
// file itself, which covers links to it from anywhere. Names are compared as DOS compares them.
bool Pc::Holds(const std::filesystem::path& file) const
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path inside =
        fs::weakly_canonical(file, ignored).lexically_relative(fs::canonical(directory_, ignored));
    if (!inside.empty()) {
        const std::string first = inside.begin()->string();
        if (strcasecmp(first.c_str(), kSettingsFile) == 0 ||
            strcasecmp(first.c_str(), kStateDirectory) == 0) {
            return true;
        }
    }
    if (!fs::exists(file, ignored)) {
        return false;
    }
    if (fs::equivalent(file, directory_ / kSettingsFile, ignored)) {
        return true;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(directory_ / kStateDirectory, ignored)) {
        if (fs::equivalent(file, entry.path(), ignored)) {
            return true;
        }
    }
    return false;
}

void Pc::ProveNotATap(const std::filesystem::path& file) const
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path opened = fs::weakly_canonical(file, ignored);
    for (const auto& [name, tap] : {std::pair{"record", &record_}, {"play", &play_}}) {
        if (tap->empty()) {
            continue;
        }
        const fs::path tapped = fs::weakly_canonical(directory_ / *tap, ignored);
        const bool sameName = !opened.empty() && opened.parent_path() == tapped.parent_path() &&
                              strcasecmp(opened.filename().c_str(), tapped.filename().c_str()) == 0;
        if (sameName || fs::equivalent(file, directory_ / *tap, ignored)) {
            throw SetUpError(std::string(name) + ": " + tap->string() + " is a file that the program opens");
        }
    }
}

// The recording is begun last, when nothing else can be found wrong. Its file is neither made nor emptied
// before the end, when the program can no longer turn out to open it; here it is only found writable.
void Pc::OpenTaps(const Settings& settings)
{
    Cable& cable = boards_[0]->cable;
    const std::filesystem::path play = directory_ / settings.play;
    const std::filesystem::path record = directory_ / settings.record;
    for (const auto& [name, tap] : {std::pair{"play", &settings.play}, {"record", &settings.record}}) {
        if (!tap->empty() && Holds(directory_ / *tap)) {
            throw SetUpError(std::string(name) + ": " + tap->string() + " is one of the PC's own files");
        }
        if (!tap->empty() && KindOf(directory_ / *tap) == FileKind::kOther) {
            throw SetUpError(std::string(name) + ": " + tap->string() + " is not an ordinary file");
        }
    }
    if (!settings.play.empty()) {
        cable.play.open(play, std::ios::binary);
        if (!cable.play || is_directory(play)) {
            throw SetUpError("play: cannot read " + settings.play.string());
        }
        if (exists(record) && equivalent(play, record)) {
            throw SetUpError("record and play name the same file");
        }
    }
    if (!settings.record.empty()) {
        if (!CouldWrite(record)) {
            throw SetUpError("record: cannot write " + settings.record.string());
        }
        cable.recording = true;
    }
    record_ = settings.record;
    play_ = settings.play;
}

// In place, so that a link to the file, or another name of it, finds the recording there. What stands there
// now is looked at once more, as at the start: the program has run since.
void Pc::WriteRecording() const
{
    const std::string& recorded = boards_[0]->cable.recorded;
    const int descriptor =
        open((directory_ / record_).c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    std::FILE* const file = descriptor < 0 ? nullptr : fdopen(descriptor, "w");
    struct stat found {};
    if (file == nullptr || fstat(descriptor, &found) != 0 || !S_ISREG(found.st_mode)) {
        if (file != nullptr) {
            std::fclose(file);
        } else if (descriptor >= 0) {
            close(descriptor);
        }
        throw SetUpError("record: cannot write " + record_.string());
    }
    const bool whole = ftruncate(descriptor, 0) == 0 &&
                       std::fwrite(recorded.data(), 1, recorded.size(), file) == recorded.size();
    if (std::fclose(file) != 0 || !whole) {
        throw SetUpError("record: the recording could not be written in full");
    }
}

std::vector<const Board*> Pc::Fitted() const
{
    std::vector<const Board*> boards;
    for (const auto& board : boards_) {
        boards.push_back(board.get());
    }
    return boards;
}

void Pc::EndProgram()
{
    Wait(kRunOnTime);
    SaveBoards(directory_, Fitted());
    if (!record_.empty()) {
        WriteRecording();
    }
}

uint8_t Pc::ReadPort(uint16_t port)
{
    uint8_t value = kAllOnes;
    if (port == Pic::kMasterMask || port == Pic::kSlaveMask) {
        value = interrupts_.ReadMask(port);
    } else if (port == Timer::kChannel0) {
        value = timer_.ReadChannel0();
    } else {
        for (const auto& board : boards_) {
            value &= board->ReadPort(port);
        }
        SampleIrqLines();
    }
    Work(kPortAccessTime);
    return value;
}

void Pc::WritePort(uint16_t port, std::span<const uint8_t> bytes)
{
    for (const uint8_t value : bytes) {
        if (port == Pic::kMasterMask || port == Pic::kSlaveMask) {
            interrupts_.WriteMask(port, value);
        } else if (port == Pic::kMasterCommand || port == Pic::kSlaveCommand) {
            interrupts_.WriteCommand(port, value);
        } else if (port == Timer::kCommand) {
            timer_.WriteCommand(value, startOfProgram_ + Now());
        } else {
            for (const auto& board : boards_) {
                board->WritePort(port, value);
            }
        }
        ++port;
    }
    SampleIrqLines();
    Work(kPortAccessTime);
}

void Pc::ReadMemory(uint32_t address, std::span<uint8_t> bytes)
{
    if (address >= kBiosTickCount && address + bytes.size() <= kBiosTickCount + sizeof(uint32_t)) {
        const uint32_t ticks = Timer::BiosTicks(startOfProgram_ + Now());
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = ticks >> 8 * (address - kBiosTickCount + i);
        }
        Work(kSystemMemoryTime);
        return;
    }
    std::fill(bytes.begin(), bytes.end(), kAllOnes);
    for (const auto& board : boards_) {
        if (board->WindowReaches(address, bytes.size())) {
            board->AndMemoryInto(address, bytes);
        }
    }
    Work(std::ssize(bytes) * kBusByteTime);
}

void Pc::WriteMemory(uint32_t address, std::span<const uint8_t> bytes)
{
    for (const auto& board : boards_) {
        if (board->WindowReaches(address, bytes.size())) {
            board->WriteMemory(address, bytes);
        }
    }
    Work(std::ssize(bytes) * kBusByteTime);
}

void Pc::RunFrame()
{
    frameStart_ += kFrameTime;
    sinceFrame_ -= kFrameTime;
    for (const auto& board : boards_) {
        board->RunFrame();
    }
    SampleIrqLines();
}

void Pc::SampleIrqLines()
{
    uint16_t lines = 0;
    for (const auto& board : boards_) {
        lines |= board->IrqLines();
    }
    interrupts_.SetLines(lines);
}

} // namespace sim
