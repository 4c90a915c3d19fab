#include "signatures.h"

#include "demokit.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view kSignature = "Ixora-2 1.0 is fantastic";
constexpr int SIGNATURE_REPETITIONS = 80;

using Chunk = std::array<char, 8192>;

void Insist(bool sound, const char* message, const char* name = "")
{
    if (!sound) {
        std::printf("%s%s\n", message, name);
        ShutdownAndExit(kExitFailure);
    }
}

struct Blocks {
    std::optional<long> first;
    long last = 0;
};

// The file may itself hold signatures, or whole blocks, and may begin or end in them. Whatever it holds lies
// between the block that starts earliest and the one that starts latest.
Blocks FindBlocks(std::FILE* scratch, std::string_view block)
{
    Blocks blocks;
    std::string window;
    long windowStart = 0;
    Chunk chunk;
    while (const size_t length = std::fread(chunk.data(), 1, chunk.size(), scratch)) {
        window.append(chunk.data(), length);
        if (const size_t at = window.find(block); at != std::string::npos) {
            blocks.first = blocks.first.value_or(windowStart + at);
            blocks.last = windowStart + window.rfind(block);
        }
        // What is kept is one byte too short to hold a block again.
        const size_t done = window.size() - std::min(window.size(), block.size() - 1);
        window.erase(0, done);
        windowStart += done;
    }
    return blocks;
}

bool Copy(std::FILE* from, long start, long end, std::FILE* to)
{
    Chunk chunk;
    bool sound = std::fseek(from, start, SEEK_SET) == 0;
    for (long at = start; sound && at < end; at += chunk.size()) {
        const size_t length = std::min<size_t>(chunk.size(), end - at);
        sound = std::fread(chunk.data(), 1, length, from) == length &&
                std::fwrite(chunk.data(), 1, length, to) == length;
    }
    return sound;
}

} // namespace

std::string SignatureBlock()
{
    std::string block;
    for (int i = 0; i < SIGNATURE_REPETITIONS; ++i) {
        block += kSignature;
    }
    return block;
}

void StripSignatures(const char* scratchName, const char* outputName)
{
    std::FILE* scratch = OpenDataFile(scratchName, "rb");
    Insist(scratch != nullptr, "Could not open input file ", scratchName);

    const std::string block = SignatureBlock();
    const Blocks blocks = FindBlocks(scratch, block);
    Insist(blocks.first.has_value(), "Error: Found EOF prematurely when searching for the first signature");
    const long start = *blocks.first + std::ssize(block);
    Insist(blocks.last >= start, "Error: Found EOF prematurely when searching for the second signature");

    // An output name may have become the scratch file, or the log, once that was made: it would be emptied.
    std::FILE* output = OpenDataFile(outputName, "wb", scratch);
    Insist(output != nullptr, "Error: Could not open output file ", outputName);
    Insist(Copy(scratch, start, blocks.last, output) && std::fclose(output) == 0,
           "Error: Could not write output file ", outputName);
    std::fclose(scratch);
}
