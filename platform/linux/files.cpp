// Files as DOS has them: names in any case, and text with CR LF.
#include "machine.h"

#include <fstream>
#include <iterator>
#include <map>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Each text stream, and the binary one under it, which alone can say what file it is.
std::map<const std::FILE*, std::FILE*> textStreams;

int CloseText(void* cookie)
{
    auto* file = static_cast<std::FILE*>(cookie);
    std::erase_if(textStreams, [file](const auto& stream) { return stream.second == file; });
    return std::fclose(file);
}

bool IsOneOf(const struct stat& found, std::span<std::FILE* const> others)
{
    return std::any_of(others.begin(), others.end(), [&found](std::FILE* other) {
        if (const auto text = textStreams.find(other); text != textStreams.end()) {
            other = text->second;
        }
        struct stat open {};
        return other != nullptr && fstat(fileno(other), &open) == 0 && open.st_dev == found.st_dev &&
               open.st_ino == found.st_ino;
    });
}

// A DOS file is a regular file. Anything else, such as a FIFO or a device, would hang the program or never
// end, so it is refused as a missing file is; so is a link that leads nowhere, which would make its target.
// The open does not wait even so, and what it opened is looked at once more. Whether it is one of `others` is
// judged on the file that is open, however it was reached, and before it is emptied: a name that was linked
// to a file in use, before the program began or since, destroys nothing.
std::FILE* OpenRegular(const fs::path& path, char access, std::span<std::FILE* const> others)
{
    std::error_code ignored;
    if (fs::symlink_status(path, ignored).type() != fs::file_type::not_found &&
        !fs::is_regular_file(path, ignored)) {
        return nullptr;
    }
    constexpr int kAlways = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int flags = access == 'r'   ? O_RDONLY
                      : access == 'w' ? O_WRONLY | O_CREAT
                                      : O_WRONLY | O_CREAT | O_APPEND;
    const int descriptor = open(path.c_str(), flags | kAlways, 0666);
    if (descriptor < 0) {
        return nullptr;
    }
    const char modeText[] = {access, '\0'};
    struct stat found {};
    std::FILE* file = nullptr;
    if (fstat(descriptor, &found) == 0 && S_ISREG(found.st_mode) && !IsOneOf(found, others) &&
        (access != 'w' || ftruncate(descriptor, 0) == 0) &&
        fcntl(descriptor, F_SETFL, flags & O_APPEND) == 0) {
        file = fdopen(descriptor, modeText);
    }
    if (file == nullptr) {
        close(descriptor);
    }
    return file;
}

// Where a command line may name a file: the whole of an argument, what follows its first '=', as in
// DI=romdisk.img, and what follows a switch, as in /Lmy.log. A number or a word taken for a name leads to no
// file, or to one that the recording is as well kept off.
std::vector<std::string> NamesIn(const std::string& argument)
{
    std::vector<std::string> names = {argument};
    if (const size_t equals = argument.find('='); equals != std::string::npos) {
        names.push_back(argument.substr(equals + 1));
    }
    if (argument.size() > 2 && (argument[0] == '/' || argument[0] == '-')) {
        names.push_back(argument.substr(2));
    }
    std::erase(names, "");
    return names;
}

} // namespace

std::vector<sim::ProgramFile> FilesOfTheProgram()
{
    std::vector<sim::ProgramFile> files;
    for (const auto& [descriptor, what] : {std::pair{STDOUT_FILENO, "the program's standard output"},
                                           {STDERR_FILENO, "the program's standard error"}}) {
        files.push_back({{}, sim::FileIdentity::Of(descriptor), what});
    }
    std::ifstream commandLine("/proc/self/cmdline", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(commandLine), {}};
    // The program's own name comes first, and is no file that it works on.
    for (size_t at = text.find('\0'); at != std::string::npos && at + 1 < text.size();) {
        const size_t end = text.find('\0', at + 1);
        for (const std::string& name : NamesIn(text.substr(at + 1, end - at - 1))) {
            files.push_back({Resolve(name), std::nullopt, "named on the program's command line"});
        }
        at = end;
    }
    return files;
}

std::FILE* OpenFile(const char* name, const char* mode, std::span<std::FILE* const> others)
{
    // A program that cannot have the PC must not get as far as truncating another's log.
    Machine& machine = TheMachine();
    if (name == nullptr) {
        return nullptr;
    }

    const fs::path path = Resolve(name);
    if (machine.pc.Holds(path)) {
        return nullptr;
    }
    try {
        machine.pc.ProveNotATap(path);
    } catch (const sim::SetUpError& error) {
        GiveUp(error.what());
    }
    std::FILE* file = OpenRegular(path, mode[0], others);
    if (file == nullptr) {
        return nullptr;
    }
    machine.pc.Opened(path, fileno(file));
    if (mode[1] != 't') {
        return file;
    }
    const char access[] = {mode[0], '\0'};
    std::FILE* text = fopencookie(file, access, {ReadText, WriteText, nullptr, CloseText});
    if (text == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    textStreams[text] = file;
    return text;
}

bool SameFile(const char* first, const char* second)
{
    TheMachine();
    const fs::path one = Resolve(first);
    const fs::path other = Resolve(second);
    std::error_code ignored;
    if (fs::exists(one, ignored) || fs::exists(other, ignored)) {
        return fs::equivalent(one, other, ignored);
    }
    // Neither is there yet: the first of the two to be made would be found again under the other name.
    return fs::equivalent(one.parent_path(), other.parent_path(), ignored) &&
           strcasecmp(one.filename().c_str(), other.filename().c_str()) == 0;
}

} // namespace platform
