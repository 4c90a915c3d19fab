#include "state_files.h"

#include <cerrno>
#include <system_error>
#include <type_traits>

#include <fcntl.h>
#include <unistd.h>

namespace sim {
namespace {

namespace fs = std::filesystem;

// A file is the state as it lies in memory, then a checksum. Raise the version when a chip's state changes
// its meaning but not its size.
constexpr uint64_t kFormatVersion = 1;
static_assert(std::is_trivially_copyable_v<NonVolatileState> && std::is_trivially_copyable_v<VolatileState>);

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

fs::path Draft(const fs::path& directory, const fs::path& name) { return (directory / name).concat(".new"); }

SetUpError CannotWrite(const fs::path& name, const std::error_code& error)
{
    return SetUpError("cannot write " + name.string() + " (" + error.message() + ")");
}

void Load(const fs::path& directory, const fs::path& name, std::span<std::byte> state)
{
    const SetUpError damaged(name.string() +
                             " is damaged, or from another version; delete it to start afresh");
    std::error_code error;
    if (fs::symlink_status(directory / name, error).type() == fs::file_type::not_found) {
        return;
    }
    if (error) {
        throw SetUpError("cannot read " + name.string() + " (" + error.message() + ")");
    }
    // A link that leads nowhere is not a board fresh from the factory, and it would be replaced at the end.
    if (!fs::is_regular_file(directory / name, error)) {
        throw damaged;
    }
    std::ifstream file(directory / name, std::ios::binary);
    if (!file) {
        throw SetUpError("cannot read " + name.string());
    }
    uint64_t checksum = 0;
    file.read(reinterpret_cast<char*>(state.data()), std::ssize(state));
    file.read(reinterpret_cast<char*>(&checksum), sizeof checksum);
    if (!file || file.peek() != EOF || checksum != Checksum(state)) {
        throw damaged;
    }
}

// The new file takes the old one's place in one step, so a program that is killed leaves one or the other.
void Save(const fs::path& directory, const fs::path& name, std::span<const std::byte> state)
{
    const fs::path draft = Draft(directory, name);
    const uint64_t checksum = Checksum(state);
    std::error_code stale;
    fs::remove(draft, stale); // as when the PC was proved savable
    std::ofstream file(draft, std::ios::binary);
    file.write(reinterpret_cast<const char*>(state.data()), std::ssize(state));
    file.write(reinterpret_cast<const char*>(&checksum), sizeof checksum);
    file.close();
    if (!file) {
        throw CannotWrite(name, std::error_code(errno, std::generic_category()));
    }
    std::error_code error;
    fs::rename(draft, directory / name, error);
    if (error) {
        throw CannotWrite(name, error);
    }
}

} // namespace

void LoadBoard(const fs::path& directory, int number, Board& board)
{
    // Found only at the end, it would cost the program's whole run and leave its other files changed.
    if (fs::exists(directory / kStateDirectory) && !fs::is_directory(directory / kStateDirectory)) {
        throw SetUpError(std::string(kStateDirectory) + " is not a directory; move it away to start afresh");
    }
    Load(directory, FileName(number, ".nv"), std::as_writable_bytes(std::span(&board.kept, 1)));
    Load(directory, FileName(number, ".ram"), std::as_writable_bytes(std::span(&board.state, 1)));
}

void SaveBoard(const fs::path& directory, int number, const Board& board)
{
    std::error_code error;
    fs::create_directory(directory / kStateDirectory, error);
    if (error) {
        throw CannotWrite(kStateDirectory, error);
    }
    Save(directory, FileName(number, ".nv"), std::as_bytes(std::span(&board.kept, 1)));
    Save(directory, FileName(number, ".ram"), std::as_bytes(std::span(&board.state, 1)));
}

// Each draft is made as the save would make it, then taken away again, and so is a directory made for them.
void ProveSavable(const fs::path& directory, int boards)
{
    if (boards == 0) {
        return;
    }
    std::error_code error;
    const bool made = fs::create_directory(directory / kStateDirectory, error);
    if (error) {
        throw CannotWrite(kStateDirectory, error);
    }
    for (int number = 0; number < boards && !error; ++number) {
        for (const char* extension : {".nv", ".ram"}) {
            // A stale draft is the PC's own. Were it a link or a FIFO, opening it would reach somewhere else,
            // or wait for ever.
            const fs::path draft = Draft(directory, FileName(number, extension));
            if (fs::remove(draft, error); error) {
                break;
            }
            const int file = open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (file < 0) {
                error.assign(errno, std::generic_category());
                break;
            }
            close(file);
            fs::remove(draft, error);
        }
    }
    if (made) {
        std::error_code ignored;
        fs::remove(directory / kStateDirectory, ignored);
    }
    if (error) {
        throw CannotWrite(kStateDirectory, error);
    }
}

} // namespace sim
