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
//
// It is built without sanitizers, whose runtime insists on coming first. Only the C library's stdio is
// known, and so only it can show a text.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <csignal>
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

long changesDone = 0;

// A change that is refused is not made; one that failed changed nothing.
template <typename Change>
int Counted(Change change, const char* path, const char* other = "")
{
    for (const char* each : {path, other}) {
        if (const int refused = Refusal(each)) {
            errno = refused;
            return -1;
        }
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
#define IXORA_COUNTED(name, parameters, arguments, ...)                                                      \
    extern "C" int name parameters noexcept                                                                  \
    {                                                                                                        \
        static auto* next = Next(&(name), #name);                                                            \
        return Counted([&] { return next arguments; }, __VA_ARGS__);                                         \
    }

IXORA_COUNTED(rename, (const char* from, const char* to), (from, to), from, to)
IXORA_COUNTED(renameat, (int fromAt, const char* from, int toAt, const char* to), (fromAt, from, toAt, to),
              from, to)
IXORA_COUNTED(renameat2, (int fromAt, const char* from, int toAt, const char* to, unsigned flags),
              (fromAt, from, toAt, to, flags), from, to)
IXORA_COUNTED(remove, (const char* path), (path), path)
IXORA_COUNTED(unlink, (const char* path), (path), path)
IXORA_COUNTED(unlinkat, (int at, const char* path, int flags), (at, path, flags), path)
IXORA_COUNTED(rmdir, (const char* path), (path), path)
IXORA_COUNTED(mkdir, (const char* path, mode_t mode), (path, mode), path)
IXORA_COUNTED(mkdirat, (int at, const char* path, mode_t mode), (at, path, mode), path)
IXORA_COUNTED(link, (const char* from, const char* to), (from, to), from, to)
IXORA_COUNTED(linkat, (int fromAt, const char* from, int toAt, const char* to, int flags),
              (fromAt, from, toAt, to, flags), from, to)
IXORA_COUNTED(symlink, (const char* target, const char* path), (target, path), path)
IXORA_COUNTED(symlinkat, (const char* target, int at, const char* path), (target, at, path), path)

#define IXORA_COUNTED_OPEN(name, parameters, arguments)                                                      \
    extern "C" int name parameters                                                                           \
    {                                                                                                        \
        static auto* next = Next(&(name), #name);                                                            \
        va_list rest;                                                                                        \
        va_start(rest, flags);                                                                               \
        const mode_t mode = ModeOf(flags, rest);                                                             \
        va_end(rest);                                                                                        \
        const auto open = [&] { return next arguments; };                                                    \
        return (flags & O_CREAT) != 0 ? Counted(open, path) : open();                                        \
    }

IXORA_COUNTED_OPEN(open, (const char* path, int flags, ...), (path, flags, mode))
IXORA_COUNTED_OPEN(open64, (const char* path, int flags, ...), (path, flags, mode))
IXORA_COUNTED_OPEN(openat, (int at, const char* path, int flags, ...), (at, path, flags, mode))
IXORA_COUNTED_OPEN(openat64, (int at, const char* path, int flags, ...), (at, path, flags, mode))
// NOLINTEND(readability-inconsistent-declaration-parameter-name)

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
