#include "state_files.h"

#include <type_traits>

namespace sim {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDirectory = "ixora-pc";

// A file is the state as it lies in memory, then a checksum. Raise the version when a chip's state changes
// its meaning but not its size.
constexpr uint64_t kFormatVersion = 1;
static_assert(std::is_trivially_copyable_v<NonVolatileState> && std::is_trivially_copyable_v<VolatileState>);

fs::path FileName(int number, const char* extension)
{
    return fs::path(kDirectory) / ("board" + std::to_string(number) + extension);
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

void Load(const fs::path& directory, const fs::path& name, std::span<std::byte> state)
{
    if (!fs::exists(directory / name)) {
        return;
    }
    std::ifstream file(directory / name, std::ios::binary);
    if (!file) {
        throw SetUpError("cannot read " + name.string());
    }
    uint64_t checksum = 0;
    file.read(reinterpret_cast<char*>(state.data()), std::ssize(state));
    file.read(reinterpret_cast<char*>(&checksum), sizeof checksum);
    if (!file || file.peek() != EOF || checksum != Checksum(state)) {
        throw SetUpError(name.string() + " is damaged, or from another version; delete it to start afresh");
    }
}

// The new file takes the old one's place in one step, so a program that is killed leaves one or the other.
void Save(const fs::path& directory, const fs::path& name, std::span<const std::byte> state)
{
    const fs::path draft = (directory / name).concat(".new");
    const uint64_t checksum = Checksum(state);
    std::ofstream file(draft, std::ios::binary);
    file.write(reinterpret_cast<const char*>(state.data()), std::ssize(state));
    file.write(reinterpret_cast<const char*>(&checksum), sizeof checksum);
    file.close();
    if (!file) {
        throw SetUpError("cannot write " + name.string());
    }
    fs::rename(draft, directory / name);
}

} // namespace

void LoadBoard(const fs::path& directory, int number, Board& board)
{
    // Found only at the end, it would cost the program's whole run and leave its other files changed.
    if (fs::exists(directory / kDirectory) && !fs::is_directory(directory / kDirectory)) {
        throw SetUpError(std::string(kDirectory) + " is not a directory; move it away to start afresh");
    }
    Load(directory, FileName(number, ".nv"), std::as_writable_bytes(std::span(&board.kept, 1)));
    Load(directory, FileName(number, ".ram"), std::as_writable_bytes(std::span(&board.state, 1)));
}

void SaveBoard(const fs::path& directory, int number, const Board& board)
{
    fs::create_directory(directory / kDirectory);
    Save(directory, FileName(number, ".nv"), std::as_bytes(std::span(&board.kept, 1)));
    Save(directory, FileName(number, ".ram"), std::as_bytes(std::span(&board.state, 1)));
}

} // namespace sim
