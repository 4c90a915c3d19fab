#include "pc.h"

#include "state_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

constexpr const char* kDraftEnding = ".new";
constexpr size_t kRecordingBuffer = size_t{1} << 16; // 2048 frames, 256 ms of the line

// Found without making the file or emptying it. One that is there is opened to write, which changes nothing;
// one that is not needs a directory in which it can be made.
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

// By name, as DOS compares names, which also covers a file not yet made; and then by the file itself, which
// covers links to it from anywhere.
bool OneFile(const std::filesystem::path& one, const std::filesystem::path& other)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path first = fs::weakly_canonical(one, ignored);
    const fs::path second = fs::weakly_canonical(other, ignored);
    return (!first.empty() && first.parent_path() == second.parent_path() &&
            strcasecmp(first.filename().c_str(), second.filename().c_str()) == 0) ||
           fs::equivalent(one, other, ignored);
}

bool IsOne(const ProgramFile& own, const std::filesystem::path& file)
{
    const std::optional<FileIdentity> identity = FileIdentity::Of(file);
    return (!own.name.empty() && OneFile(own.name, file)) || (own.identity && identity == own.identity);
}

SetUpError CannotWrite(const std::filesystem::path& record)
{
    return SetUpError("record: cannot write " + record.string());
}

} // namespace

std::optional<FileIdentity> FileIdentity::Of(int descriptor)
{
    struct stat found {};
    if (fstat(descriptor, &found) != 0) {
        return std::nullopt;
    }
    return FileIdentity{found.st_dev, found.st_ino};
}

std::optional<FileIdentity> FileIdentity::Of(const std::filesystem::path& file)
{
    struct stat found {};
    if (stat(file.c_str(), &found) != 0) {
        return std::nullopt;
    }
    return FileIdentity{found.st_dev, found.st_ino};
}

Pc::Pc(std::filesystem::path directory, const Settings& settings, Duration timeOfDay,
       std::vector<ProgramFile> programFiles)
    : directory_(std::move(directory)), startOfProgram_(timeOfDay), programFiles_(std::move(programFiles))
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
    roomHeld_ = true;
    if (!boards_.empty()) {
        try {
            OpenTaps(settings);
        } catch (const SetUpError&) {
            AbandonSave();
            throw;
        }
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
    struct Tap {
        const char* setting;
        std::filesystem::path path; // empty where there is none
        std::string shown;
    };
    for (const auto& [setting, path, shown] :
         {Tap{"record", record_.empty() ? "" : directory_ / record_, record_.string()},
          Tap{"record", Draft(), Shown(Draft())},
          Tap{"play", play_.empty() ? "" : directory_ / play_, play_.string()}}) {
        if (!path.empty() && OneFile(file, path)) {
            throw SetUpError(std::string(setting) + ": " + shown + " is a file that the program opens");
        }
    }
}

void Pc::Opened(const std::filesystem::path& name, int descriptor)
{
    const std::optional<FileIdentity> identity = FileIdentity::Of(descriptor);
    const auto known = [&](const ProgramFile& own) { return own.name == name && own.identity == identity; };
    if (std::none_of(programFiles_.begin(), programFiles_.end(), known)) {
        programFiles_.push_back({name, identity, "a file that the program opened"});
    }
}

// The recording is begun last, when nothing else can be found wrong, so that nothing is left to take away.
void Pc::OpenTaps(const Settings& settings)
{
    record_ = settings.record;
    play_ = settings.play;
    if (!play_.empty()) {
        const std::filesystem::path play = directory_ / play_;
        if (Holds(play)) {
            throw SetUpError("play: " + play_.string() + " is one of the PC's own files");
        }
        if (KindOf(play) == FileKind::kOther) {
            throw SetUpError("play: " + play_.string() + " is not an ordinary file");
        }
        Cable& cable = boards_[0]->cable;
        cable.play.open(play, std::ios::binary);
        if (!cable.play || is_directory(play)) {
            throw SetUpError("play: cannot read " + play_.string());
        }
    }
    if (!record_.empty()) {
        ProveRecordingMayLand(directory_ / record_, record_.string());
        draftPath_ = Recording() += kDraftEnding;
        ProveRecordingMayLand(draftPath_, Shown(draftPath_));
        BeginRecording();
    }
}

// What the recording or its draft may not be: as the start finds it, and as the end finds it once more, since
// names may lead elsewhere by then and the program has opened files.
void Pc::ProveRecordingMayLand(const std::filesystem::path& name, const std::string& shown) const
{
    const std::string refused = "record: " + shown;
    if (Holds(name)) {
        throw SetUpError(refused + " is one of the PC's own files");
    }
    if (KindOf(name) == FileKind::kOther) {
        throw SetUpError(refused + " is not an ordinary file");
    }
    if (!play_.empty() && OneFile(name, directory_ / play_)) {
        throw SetUpError("record and play name the same file");
    }
    for (const ProgramFile& own : programFiles_) {
        if (IsOne(own, name)) {
            throw SetUpError(refused + " is " + own.what);
        }
    }
    if (!CouldWrite(name)) {
        throw CannotWrite(record_);
    }
}

// A draft that a kill left behind is replaced, and so is whatever else stands at its name: only the name
// goes, so a link there takes nothing with it.
void Pc::BeginRecording()
{
    unlink(Draft().c_str());
    const int descriptor = open(Draft().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        throw CannotWrite(record_);
    }
    draft_.reset(fdopen(descriptor, "wb"));
    draftIsTheRecording_ = true;
    draftBuffer_.resize(kRecordingBuffer);
    if (!draft_ || setvbuf(draft_.get(), draftBuffer_.data(), _IOFBF, draftBuffer_.size()) != 0) {
        if (!draft_) {
            close(descriptor);
        }
        AbandonRecording();
        throw CannotWrite(record_);
    }
    draftIdentity_ = FileIdentity::Of(descriptor).value_or(FileIdentity{});
    boards_[0]->cable.recording = draft_.get();
}

// Where the name leads, so that the recording takes the place of a file that a link leads to, and the link
// stays.
std::filesystem::path Pc::Recording() const
{
    std::error_code ignored;
    const std::filesystem::path place = std::filesystem::weakly_canonical(directory_ / record_, ignored);
    return place.empty() ? directory_ / record_ : place;
}

std::string Pc::Shown(const std::filesystem::path& file) const
{
    return file.lexically_proximate(directory_).string();
}

void Pc::FlushRecording() const
{
    Cable& cable = boards_[0]->cable;
    if (draft_ && std::fflush(draft_.get()) != 0 && cable.recordingFailure == 0) {
        cable.recordingFailure = errno != 0 ? errno : EIO;
    }
}

void Pc::AbandonSave()
{
    if (std::exchange(roomHeld_, false)) {
        ReleaseRoom(directory_, Fitted());
    }
}

void Pc::AbandonRecording()
{
    if (draft_) {
        boards_[0]->cable.recording = nullptr;
        draft_.reset();
    }
    if (std::exchange(draftIsTheRecording_, false)) {
        unlink(Draft().c_str());
    }
}

// In one step, so that the name holds the old file or the whole recording, and never a part. Where something
// stands at the name, it is exchanged with the draft, and so can be put back.
Pc::Placed Pc::PutRecordingInPlace(const std::filesystem::path& place)
{
    std::error_code ignored;
    if (std::filesystem::symlink_status(place, ignored).type() != std::filesystem::file_type::not_found) {
        if (renameat2(AT_FDCWD, Draft().c_str(), AT_FDCWD, place.c_str(), RENAME_EXCHANGE) == 0) {
            draftIsTheRecording_ = false;
            return Placed::kInExchange;
        }
        if (errno != EINVAL) {
            throw CannotWrite(record_);
        }
    }
    // A file system that cannot exchange two files leaves the old one nowhere to go.
    const bool free =
        std::filesystem::symlink_status(place, ignored).type() == std::filesystem::file_type::not_found;
    if (rename(Draft().c_str(), place.c_str()) != 0) {
        throw CannotWrite(record_);
    }
    draftIsTheRecording_ = false;
    return free ? Placed::kAtAFreeName : Placed::kOverTheFile;
}

// The recording goes back to its draft, and what stood at its name returns there.
void Pc::TakeBackRecording(const std::filesystem::path& place, Placed placed)
{
    if (placed == Placed::kInExchange) {
        draftIsTheRecording_ =
            renameat2(AT_FDCWD, Draft().c_str(), AT_FDCWD, place.c_str(), RENAME_EXCHANGE) == 0;
    } else if (placed == Placed::kAtAFreeName) {
        draftIsTheRecording_ = rename(place.c_str(), Draft().c_str()) == 0;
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

// The boards are saved whatever becomes of the recording, so that no program loses its work to it. A
// recording that the disk could not hold whole keeps what it holds; one that may not take its file's place
// after all, since its name has come to lead to a file that it must never be, stays in its draft. Each is
// said.
std::optional<std::string> Pc::EndProgram()
{
    Wait(kRunOnTime);
    // From here the save has the drafts: what a failed save leaves of them may be for the next program.
    roomHeld_ = false;
    if (!draft_) {
        SaveBoards(directory_, Fitted());
        return std::nullopt;
    }
    std::optional<std::string> notice = FinishRecording();
    std::optional<Placed> placed;
    const std::filesystem::path place = Recording();
    if (draftIsTheRecording_) {
        try {
            ProveRecordingMayLand(directory_ / record_, record_.string());
            placed = PutRecordingInPlace(place);
        } catch (const SetUpError& refused) {
            notice = std::string(refused.what()) + ", so the recording is left in " + Shown(Draft());
        }
    }
    try {
        SaveBoards(directory_, Fitted());
    } catch (const SetUpError&) {
        if (placed) {
            TakeBackRecording(place, *placed);
        }
        throw;
    }
    if (placed == Placed::kInExchange) {
        unlink(Draft().c_str()); // what stood at the name
    }
    return notice;
}

// The draft is closed, and holds whole frames. What stopped it early is the notice.
std::optional<std::string> Pc::FinishRecording()
{
    Cable& cable = boards_[0]->cable;
    cable.recording = nullptr;
    FlushRecording();
    std::fclose(draft_.release());
    struct stat draft {};
    if (lstat(Draft().c_str(), &draft) != 0 || FileIdentity{draft.st_dev, draft.st_ino} != draftIdentity_) {
        draftIsTheRecording_ = false;
        return "record: " + Shown(Draft()) + " was replaced while the recording was made, so it is lost";
    }
    if (cable.recordingFailure == 0) {
        return std::nullopt;
    }
    const off_t whole = draft.st_size - draft.st_size % static_cast<off_t>(kSlotsPerFrame);
    if (whole != draft.st_size) {
        truncate(Draft().c_str(), whole);
    }
    return "record: the recording stops after " + std::to_string(whole / kSlotsPerFrame) + " frames (" +
           std::strerror(cable.recordingFailure) + ")";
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
