// Files as DOS has them: names in any case, and text with CR LF.
#include "machine.h"

#include <strings.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr int kEndOfText = 0x1A; // Ctrl-Z

// The entry of that very name if there is one, else the first that differs in case alone, else a new one.
fs::path Match(const fs::path& directory, const fs::path& name)
{
    std::error_code ignored;
    if (fs::exists(directory / name, ignored)) {
        return directory / name;
    }
    std::optional<fs::path> match;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory, ignored)) {
        if (strcasecmp(entry.path().filename().c_str(), name.c_str()) == 0 &&
            (!match || entry.path() < *match)) {
            match = entry.path();
        }
    }
    return match.value_or(directory / name);
}

fs::path Resolve(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    fs::path resolved = ".";
    for (const fs::path& component : fs::path(name)) {
        resolved = Match(resolved, component);
    }
    return resolved;
}

// A text stream lies over a binary one.

ssize_t ReadText(void* cookie, char* text, size_t size)
{
    auto* file = static_cast<std::FILE*>(cookie);
    size_t length = 0;
    while (length < size) {
        int character = std::getc(file);
        if (character == EOF || character == kEndOfText) {
            std::ungetc(character, file);
            break;
        }
        if (character == '\r') {
            const int next = std::getc(file);
            if (next == '\n') {
                character = next;
            } else {
                std::ungetc(next, file);
            }
        }
        text[length++] = static_cast<char>(character);
    }
    return static_cast<ssize_t>(length);
}

ssize_t WriteText(void* cookie, const char* text, size_t size)
{
    std::string translated;
    for (const char character : std::string_view(text, size)) {
        if (character == '\n') {
            translated += '\r';
        }
        translated += character;
    }
    auto* file = static_cast<std::FILE*>(cookie);
    const bool written = std::fwrite(translated.data(), 1, translated.size(), file) == translated.size();
    return written && std::fflush(file) == 0 ? static_cast<ssize_t>(size) : 0;
}

int CloseText(void* cookie) { return std::fclose(static_cast<std::FILE*>(cookie)); }

} // namespace

std::FILE* OpenFile(const char* name, const char* mode)
{
    // A program that cannot have the PC must not get as far as truncating another's log.
    TheMachine();

    const fs::path path = Resolve(name);
    std::error_code ignored;
    if (fs::is_directory(path, ignored)) {
        return nullptr;
    }
    const char access[] = {mode[0], '\0'};
    std::FILE* file = std::fopen(path.c_str(), access);
    if (file == nullptr || mode[1] != 't') {
        return file;
    }
    return fopencookie(file, access, {ReadText, WriteText, nullptr, CloseText});
}

} // namespace platform
