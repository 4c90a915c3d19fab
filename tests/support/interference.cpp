// Preloaded into a program, this lets a test act on it from outside at a step that the program cannot pass on
// its own, as a user or the system might, and changes nothing that it is not asked to through the
// environment:
//
// - KILL_AFTER_CHANGES=N kills it with SIGKILL as soon as the Nth change of a name in a directory called
//   ixora-pc, the PC's state, has succeeded. A call that renames, removes or links a name counts, and so does
//   one that makes a directory or opens a file that it may create; what is done to a file's contents does
//   not. So a test can see what a kill leaves between any two such steps. Names elsewhere are not counted,
//   so neither is the shell that starts the program and opens its output. 0 counts nothing.
// - STOP_ONCE_SHOWN=text stops it with SIGSTOP once it has flushed the text to standard output, as a program
//   does before it waits, and leaves it stopped until it is continued.
// - REFUSE_CHANGES=file: while the file holds an errno and a name, such as "1 ixora-pc/board0.nv", every
//   change of that name fails with that errno and changes nothing, as a change of a file that belongs to
//   another user in a directory open to all does for anyone but root. The file is read at each change, so
//   that a test can begin to refuse once the program runs.
// - STATE_DISK_ROOM="bytes names": the state lies on a disk that is nearly full, so that the files in each
//   ixora-pc/ may hold that many bytes between them, and the directory that many names. A write that would
//   take the files past it writes nothing, and a file or directory that would be one name too many is not
//   made; both fail with ENOSPC, as they do on a full disk. An ordinary user can make no small file system.
//
// It is built without sanitizers, whose runtime insists on coming first. Only the C library's stdio is
// known, and so only it can show a text.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <csignal>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* Setting(const char* name)
{
    const char* given = std::getenv(name);
    return given != nullptr && *given != '\0' ? given : nullptr;
}

long KillAfter()
{
    static const long steps = [] {
        const char* given = Setting("KILL_AFTER_CHANGES");
        return given != nullptr ? std::strtol(given, nullptr, 10) : 0;
    }();
    return steps;
}

bool InState(const char* path)
{
    constexpr const char* kState = "ixora-pc";
    const size_t length = std::strlen(kState);
    for (const char* at = std::strstr(path, kState); at != nullptr; at = std::strstr(at + 1, kState)) {
        if ((at == path || at[-1] == '/') && (at[length] == '\0' || at[length] == '/')) {
            return true;
        }
    }
    return false;
}

// The errno with which a change of the path is refused, or 0.
int Refusal(const char* path)
{
    static const char* const refusals = Setting("REFUSE_CHANGES");
    if (refusals == nullptr || !InState(path)) {
        return 0;
    }
    std::FILE* const file = std::fopen(refusals, "r");
    if (file == nullptr) {
        return 0;
    }
    int refused = 0;
    char name[256] = {};
    const bool read = std::fscanf(file, "%d %255s", &refused, name) == 2;
    std::fclose(file);
    const std::string_view whole = path;
    return read && whole.ends_with(name) &&
                   (whole.size() == std::strlen(name) || whole[whole.size() - std::strlen(name) - 1] == '/')
               ? refused
               : 0;
}

struct Room {
    long long bytes = -1; // none: no bound
    long long names = -1;
};

const Room& RoomOnDisk()
{
    static const Room room = [] {
        Room given;
        const char* setting = Setting("STATE_DISK_ROOM");
        if (setting != nullptr && std::sscanf(setting, "%lld %lld", &given.bytes, &given.names) != 2) {
            given = {};
        }
        return given;
    }();
    return room;
}

// The names in a state directory, and the bytes that its files hold.
Room Used(const char* directory)
{
    Room used{0, 0};
    DIR* const entries = opendir(directory);
    if (entries == nullptr) {
        return used;
    }
    for (const dirent* entry = readdir(entries); entry != nullptr; entry = readdir(entries)) {
        struct stat file {};
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        ++used.names;
        if (fstatat(dirfd(entries), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(file.st_mode)) {
            used.bytes += file.st_size;
        }
    }
    closedir(entries);
    return used;
}

std::string_view DirectoryOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Whether a new name at the path would be one too many for its state directory.
bool NoRoomForName(const char* path)
{
    struct stat there {};
    if (RoomOnDisk().names < 0 || !InState(path) ||
        fstatat(AT_FDCWD, path, &there, AT_SYMLINK_NOFOLLOW) == 0) {
        return false;
    }
    const std::string directory(DirectoryOf(path));
    return InState(directory.c_str()) && Used(directory.c_str()).names >= RoomOnDisk().names;
}

long changesDone = 0;

// A change that is refused is not made; one that failed changed nothing. One that makes a name at the path
// needs room for it.
template <typename Change>
int Counted(Change change, bool makes, const char* path, const char* other = "")
{
    for (const char* each : {path, other}) {
        if (const int refused = Refusal(each)) {
            errno = refused;
            return -1;
        }
    }
    if (makes && NoRoomForName(path)) {
        errno = ENOSPC;
        return -1;
    }
    const int result = change();
    if (result >= 0 && KillAfter() > 0 && (InState(path) || InState(other)) && ++changesDone == KillAfter()) {
        kill(getpid(), SIGKILL);
    }
    return result;
}

// The C library's own function of the wrapper's name. Without it the program could not go on.
template <typename Function>
Function* Next(Function* /*wrapper*/, const char* name)
{
    void* const next = dlsym(RTLD_NEXT, name);
    if (next == nullptr) {
        std::fprintf(stderr, "interference: no %s to call (%s)\n", name, dlerror());
        std::abort();
    }
    return reinterpret_cast<Function*>(next);
}

// O_TMPFILE includes O_DIRECTORY, so that bit alone is no sign of a mode.
mode_t ModeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

} // namespace

// The C library names the parameters otherwise.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
#define IXORA_COUNTED(name, makes, parameters, arguments, ...)                                               \
    extern "C" int name parameters noexcept                                                                  \
    {                                                                                                        \
        static auto* next = Next(&(name), #name);                                                            \
        return Counted([&] { return next arguments; }, makes, __VA_ARGS__);                                  \
    }

IXORA_COUNTED(rename, false, (const char* from, const char* to), (from, to), from, to)
IXORA_COUNTED(renameat, false, (int fromAt, const char* from, int toAt, const char* to),
              (fromAt, from, toAt, to), from, to)
IXORA_COUNTED(renameat2, false, (int fromAt, const char* from, int toAt, const char* to, unsigned flags),
              (fromAt, from, toAt, to, flags), from, to)
IXORA_COUNTED(remove, false, (const char* path), (path), path)
IXORA_COUNTED(unlink, false, (const char* path), (path), path)
IXORA_COUNTED(unlinkat, false, (int at, const char* path, int flags), (at, path, flags), path)
IXORA_COUNTED(rmdir, false, (const char* path), (path), path)
IXORA_COUNTED(mkdir, true, (const char* path, mode_t mode), (path, mode), path)
IXORA_COUNTED(mkdirat, true, (int at, const char* path, mode_t mode), (at, path, mode), path)
IXORA_COUNTED(link, true, (const char* from, const char* to), (from, to), to, from)
IXORA_COUNTED(linkat, true, (int fromAt, const char* from, int toAt, const char* to, int flags),
              (fromAt, from, toAt, to, flags), to, from)
IXORA_COUNTED(symlink, true, (const char* target, const char* path), (target, path), path)
IXORA_COUNTED(symlinkat, true, (const char* target, int at, const char* path), (target, at, path), path)

#define IXORA_COUNTED_OPEN(name, parameters, arguments)                                                      \
    extern "C" int name parameters                                                                           \
    {                                                                                                        \
        static auto* next = Next(&(name), #name);                                                            \
        va_list rest;                                                                                        \
        va_start(rest, flags);                                                                               \
        const mode_t mode = ModeOf(flags, rest);                                                             \
        va_end(rest);                                                                                        \
        const auto open = [&] { return next arguments; };                                                    \
        return (flags & O_CREAT) != 0 ? Counted(open, true, path) : open();                                  \
    }

IXORA_COUNTED_OPEN(open, (const char* path, int flags, ...), (path, flags, mode))
IXORA_COUNTED_OPEN(open64, (const char* path, int flags, ...), (path, flags, mode))
IXORA_COUNTED_OPEN(openat, (int at, const char* path, int flags, ...), (at, path, flags, mode))
IXORA_COUNTED_OPEN(openat64, (int at, const char* path, int flags, ...), (at, path, flags, mode))

// What a write would take the files of a state directory to.
extern "C" ssize_t write(int file, const void* bytes, size_t size)
{
    static auto* next = Next(&write, "write");
    if (RoomOnDisk().bytes >= 0) {
        char path[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(file);
        const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
        const std::string directory(DirectoryOf(std::string_view(path, std::max<ssize_t>(length, 0))));
        // A write over what a file holds already takes no more room.
        struct stat opened {};
        const off_t at = lseek(file, 0, SEEK_CUR);
        const long long grows =
            at >= 0 && fstat(file, &opened) == 0
                ? std::max<long long>(0, at + static_cast<long long>(size) - opened.st_size)
                : static_cast<long long>(size);
        if (length > 0 && InState(path) && InState(directory.c_str()) &&
            Used(directory.c_str()).bytes + grows > RoomOnDisk().bytes) {
            errno = ENOSPC;
            return -1;
        }
    }
    return next(file, bytes, size);
}

// What is waiting to be shown is looked at before it goes, and the program stops once it has gone.
extern "C" int fflush(std::FILE* stream)
{
    static auto* next = Next(&fflush, "fflush");
    static const char* const text = Setting("STOP_ONCE_SHOWN");
    static bool stopped = false;
    const bool showing =
        text != nullptr && !stopped && (stream == nullptr || stream == stdout) &&
        std::string_view(stdout->_IO_write_base, stdout->_IO_write_ptr).find(text) != std::string_view::npos;
    const int result = next(stream);
    if (showing && result == 0) {
        stopped = true;
        kill(getpid(), SIGSTOP);
    }
    return result;
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
