#include "state_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {
namespace {

namespace fs = std::filesystem;

// A file is the state as it lies in memory, then a checksum. Raise the version when a chip's state changes
// its meaning but not its size.
constexpr uint64_t kFormatVersion = 1;
static_assert(std::is_trivially_copyable_v<NonVolatileState> && std::is_trivially_copyable_v<VolatileState>);

// Every byte of a state is a field, so that every byte written is defined: where the compiler would pad, a
// chip has unused bytes of its own, which keep the place that the padding had.
static_assert(std::has_unique_object_representations_v<NonVolatileState> &&
              std::has_unique_object_representations_v<VolatileState>);

fs::path FileName(int number, const char* extension)
{
    return fs::path(kStateDirectory) / ("board" + std::to_string(number) + extension);
}

// FNV-1a, four bytes at a step.
uint64_t Checksum(std::span<const std::byte> bytes)
{
    uint64_t sum = 0xCBF29CE484222325 + kFormatVersion;
    for (size_t i = 0; i + sizeof(uint32_t) <= bytes.size(); i += sizeof(uint32_t)) {
        uint32_t word = 0;
        std::memcpy(&word, &bytes[i], sizeof word);
        sum = (sum ^ word) * 0x100000001B3;
    }
    return sum;
}

constexpr std::string_view kDraftExtension = ".new";

fs::path Draft(const fs::path& directory, const fs::path& name)
{
    return (directory / name).concat(kDraftExtension);
}

// An empty directory, made in one step once every draft of a save is whole, and taken away once they have all
// replaced their files: while it is there, the drafts that are left are the state.
const fs::path kCommitted = fs::path(kStateDirectory) / "committed";

// What stands in for the mark while the start proves that a save would have room for it. It commits nothing.
const fs::path kTrialMark = fs::path(kCommitted).concat(kDraftExtension);

// boardN.nv or boardN.ram, for any N.
bool IsStateFile(std::string_view name)
{
    constexpr std::string_view kPrefix = "board";
    if (!name.starts_with(kPrefix)) {
        return false;
    }
    name.remove_prefix(kPrefix.size());
    const size_t end = name.find_first_not_of("0123456789");
    return end > 0 && end != std::string_view::npos &&
           (name.substr(end) == ".nv" || name.substr(end) == ".ram");
}

SetUpError Cannot(const char* what, const fs::path& name, const std::error_code& error)
{
    return SetUpError("cannot " + std::string(what) + " " + name.string() + " (" + error.message() + ")");
}

SetUpError CannotWrite(const fs::path& name, const std::error_code& error)
{
    return Cannot("write", name, error);
}

struct StateFile {
    fs::path name;
    std::span<const std::byte> state;
};

// Each board's two files, in the order in which they are saved.
std::vector<StateFile> FilesOf(const std::vector<const Board*>& boards)
{
    std::vector<StateFile> files;
    for (size_t number = 0; number < boards.size(); ++number) {
        files.push_back({FileName(number, ".nv"), std::as_bytes(std::span(&boards[number]->kept, 1))});
        files.push_back({FileName(number, ".ram"), std::as_bytes(std::span(&boards[number]->state, 1))});
    }
    return files;
}

SetUpError Damaged(const fs::path& name)
{
    return SetUpError(name.string() + " is damaged, or from another version; delete it to start afresh");
}

// False if the file is missing.
bool Load(const fs::path& directory, const fs::path& name, std::span<std::byte> state)
{
    std::error_code error;
    if (fs::symlink_status(directory / name, error).type() == fs::file_type::not_found) {
        return false;
    }
    if (error) {
        throw SetUpError("cannot read " + name.string() + " (" + error.message() + ")");
    }
    // A link that leads nowhere is not a board fresh from the factory, and it would be replaced at the end.
    if (!fs::is_regular_file(directory / name, error)) {
        throw Damaged(name);
    }
    std::ifstream file(directory / name, std::ios::binary);
    if (!file) {
        throw SetUpError("cannot read " + name.string());
    }
    uint64_t checksum = 0;
    file.read(reinterpret_cast<char*>(state.data()), std::ssize(state));
    file.read(reinterpret_cast<char*>(&checksum), sizeof checksum);
    if (!file || file.peek() != EOF || checksum != Checksum(state)) {
        throw Damaged(name);
    }
    return true;
}

// A draft is written whole, or not left at all. The one that the start left is written over where it lies,
// so the save needs no room that the program's own files may have taken since. Any other that is there is
// replaced, and so is one that is not plainly the PC's own: were it a link or a FIFO, opening it would reach
// somewhere else, or wait for ever.
std::error_code WriteDraft(const fs::path& draft, std::span<const std::byte> state)
{
    const uint64_t checksum = Checksum(state);
    const auto size = static_cast<off_t>(state.size() + sizeof checksum);
    int file = open(draft.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat found {};
    if (file >= 0 && (fstat(file, &found) != 0 || !S_ISREG(found.st_mode) || found.st_nlink != 1 ||
                      found.st_size != size)) {
        close(file);
        file = -1;
    }
    std::error_code error;
    if (file < 0) {
        if (fs::remove(draft, error); error) {
            return error;
        }
        file = open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file < 0) {
            return {errno, std::generic_category()};
        }
    }
    for (std::span<const std::byte> rest : {state, std::as_bytes(std::span(&checksum, 1))}) {
        while (!rest.empty() && !error) {
            const ssize_t written = write(file, rest.data(), rest.size());
            if (written > 0) {
                rest = rest.subspan(written);
            } else if (written == 0 || errno != EINTR) {
                error.assign(written == 0 ? ENOSPC : errno, std::generic_category());
            }
        }
    }
    if (close(file) != 0 && !error) {
        error.assign(errno, std::generic_category());
    }
    if (error) {
        std::error_code ignored;
        fs::remove(draft, ignored);
    }
    return error;
}

// The two files change places in one step, so that the state file is never missing.
std::error_code Exchange(const fs::path& one, const fs::path& other)
{
    if (renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0) {
        return {errno, std::generic_category()};
    }
    return {};
}

std::error_code MakeDirectory(const fs::path& path)
{
    if (mkdir(path.c_str(), 0777) != 0) {
        return {errno, std::generic_category()};
    }
    return {};
}

// The stand-in that the start made becomes the mark in one step, which needs no room.
std::error_code MakeMark(const fs::path& directory)
{
    if (rename((directory / kTrialMark).c_str(), (directory / kCommitted).c_str()) == 0) {
        return {};
    }
    return errno == ENOENT ? MakeDirectory(directory / kCommitted)
                           : std::error_code(errno, std::generic_category());
}

// What a save that is given up leaves: no draft, and no stand-in for the mark.
void Discard(const fs::path& directory, const std::vector<StateFile>& files)
{
    std::error_code ignored;
    for (const StateFile& each : files) {
        fs::remove(Draft(directory, each.name), ignored);
    }
    fs::remove(directory / kTrialMark, ignored);
}

void MakeStateDirectory(const fs::path& directory)
{
    std::error_code error;
    fs::create_directory(directory / kStateDirectory, error);
    if (error) {
        throw CannotWrite(kStateDirectory, error);
    }
}

// Every draft at once, as a save holds them. What cannot be written leaves none.
void WriteDrafts(const fs::path& directory, const std::vector<StateFile>& files)
{
    for (const StateFile& file : files) {
        if (const std::error_code error = WriteDraft(Draft(directory, file.name), file.state)) {
            Discard(directory, files);
            throw CannotWrite(file.name, error);
        }
    }
}

// Every draft is written before any file is replaced, so that a disk that fills up replaces nothing. Then the
// save is committed in one step, and only then do the drafts replace their files, one by one. So a program
// killed at any point leaves either the old state whole or a committed save, which the next program finishes
// before it loads anything. A file that cannot be replaced after all leaves the old state whole if it is the
// first; after that, only the next program can finish the save.
void Replace(const fs::path& directory, const std::vector<StateFile>& files)
{
    const auto discard = [&] { Discard(directory, files); };
    WriteDrafts(directory, files);
    if (const std::error_code error = MakeMark(directory)) {
        discard();
        throw CannotWrite(kCommitted, error);
    }
    for (const StateFile& file : files) {
        std::error_code error;
        fs::rename(Draft(directory, file.name), directory / file.name, error);
        if (error) {
            std::error_code kept;
            if (&file == &files.front() && fs::remove(directory / kCommitted, kept)) {
                discard();
            }
            throw CannotWrite(file.name, error);
        }
    }
    std::error_code error;
    if (fs::remove(directory / kCommitted, error); error) {
        throw CannotWrite(kCommitted, error);
    }
}

} // namespace

void FinishSave(const fs::path& directory)
{
    // What is not a directory is left for the loading to report.
    std::error_code error;
    const fs::file_type type = fs::status(directory / kStateDirectory, error).type();
    if (type == fs::file_type::not_found || (!error && type != fs::file_type::directory)) {
        return;
    }
    if (error) {
        throw Cannot("read", kStateDirectory, error);
    }
    std::vector<fs::path> drafts;
    for (fs::directory_iterator entry(directory / kStateDirectory, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename();
        if (name.ends_with(kDraftExtension) &&
            IsStateFile(name.substr(0, name.size() - kDraftExtension.size()))) {
            drafts.push_back(fs::path(kStateDirectory) / name);
        }
    }
    if (error) {
        throw Cannot("read", kStateDirectory, error);
    }
    if (fs::remove(directory / kTrialMark, error); error) {
        throw Cannot("remove", kTrialMark, error);
    }
    std::ranges::sort(drafts);
    const bool committed =
        fs::symlink_status(directory / kCommitted, error).type() != fs::file_type::not_found;
    if (committed && error) {
        throw Cannot("read", kCommitted, error);
    }
    for (const fs::path& draft : drafts) {
        const fs::path file = fs::path(draft).replace_extension();
        if (committed) {
            fs::rename(directory / draft, directory / file, error);
        } else {
            fs::remove(directory / draft, error);
        }
        if (error) {
            throw committed ? CannotWrite(file, error) : Cannot("remove", draft, error);
        }
    }
    if (committed && (fs::remove(directory / kCommitted, error), error)) {
        throw Cannot("remove", kCommitted, error);
    }
}

void LoadBoard(const fs::path& directory, int number, Board& board)
{
    // Found only at the end, it would cost the program's whole run and leave its other files changed.
    if (fs::exists(directory / kStateDirectory) && !fs::is_directory(directory / kStateDirectory)) {
        throw SetUpError(std::string(kStateDirectory) + " is not a directory; move it away to start afresh");
    }
    // A check value shows only that a file is as it was written, not who wrote it. What the chips could never
    // hold is damage as well.
    const fs::path flash = FileName(number, ".nv");
    if (Load(directory, flash, std::as_writable_bytes(std::span(&board.kept, 1))) && !board.kept.Intact()) {
        throw Damaged(flash);
    }
    const fs::path ram = FileName(number, ".ram");
    if (Load(directory, ram, std::as_writable_bytes(std::span(&board.state, 1))) && !board.state.Intact()) {
        throw Damaged(ram);
    }
}

void SaveBoards(const fs::path& directory, const std::vector<const Board*>& boards)
{
    if (boards.empty()) {
        return;
    }
    MakeStateDirectory(directory);
    Replace(directory, FilesOf(boards));
}

// Every draft of every board is written, and the mark's stand-in made, so that the disk holds all that a save
// holds at once beside the old state: that proves room for the whole save, in bytes and in names. Then each
// file that is there changes places with its draft, of the same contents, and back again. That proves that it
// can be replaced, and leaves it as it was, links and all. Where the file system cannot exchange two files,
// the draft replaces it. The drafts and the stand-in stay, holding the room until the save writes over them,
// so that what the program writes meanwhile, its log or its recording, cannot take it. No step commits
// anything, so a kill leaves at worst a copy of a file in its place, and the original as a draft, which the
// next program takes away with the stand-in as it takes away any draft of a save that was not committed.
void ProveSavable(const fs::path& directory, const std::vector<const Board*>& boards)
{
    if (boards.empty()) {
        return;
    }
    MakeStateDirectory(directory);
    const std::vector<StateFile> files = FilesOf(boards);
    const auto discard = [&] { Discard(directory, files); };
    WriteDrafts(directory, files);
    std::error_code error;
    if (error = MakeDirectory(directory / kTrialMark); error) {
        discard();
        throw CannotWrite(kCommitted, error);
    }
    for (const StateFile& file : files) {
        const fs::path draft = Draft(directory, file.name);
        const fs::path path = directory / file.name;
        if (fs::symlink_status(path, error).type() == fs::file_type::not_found) {
            continue;
        }
        error = Exchange(draft, path);
        if (error == std::errc::invalid_argument) {
            fs::rename(draft, path, error);
        } else if (!error) {
            error = Exchange(draft, path);
        }
        if (error) {
            discard();
            throw CannotWrite(file.name, error);
        }
    }
}

void ReleaseRoom(const fs::path& directory, const std::vector<const Board*>& boards)
{
    Discard(directory, FilesOf(boards));
}

} // namespace sim
