// Preloaded into a program, this kills it with SIGKILL as soon as the Nth call that changes a name in a
// directory called ixora-pc, the PC's state, has succeeded, N being KILL_AFTER_CHANGES. A call that renames,
// removes or links a name counts, and so does one that makes a directory or opens a file that it may create;
// what is done to a file's contents does not. So a test can see what a kill leaves between any two such
// steps. Names elsewhere are not counted, so neither is the shell that starts the program and opens its
// output. Without the variable, or with 0, it changes nothing. It is built without sanitizers, whose runtime
// insists on coming first.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long KillAfter()
{
    static const long steps = [] {
        const char* given = std::getenv("KILL_AFTER_CHANGES");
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

// A call that failed changed nothing.
int Counted(bool succeeded, int result, const char* path, const char* other = "")
{
    static long done = 0;
    if (succeeded && KillAfter() > 0 && (InState(path) || InState(other)) && ++done == KillAfter()) {
        kill(getpid(), SIGKILL);
    }
    return result;
}

// The C library's own function of the wrapper's name.
template <typename Function>
Function* Next(Function* /*wrapper*/, const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(arguments, mode_t) : 0;
}

} // namespace

// The C library names the parameters otherwise.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
#define IXORA_COUNTED(name, parameters, arguments, ...)                                                      \
    extern "C" int name parameters noexcept                                                                  \
    {                                                                                                        \
        static auto* next = Next(&(name), #name);                                                            \
        const int result = next arguments;                                                                   \
        return Counted(result == 0, result, __VA_ARGS__);                                                    \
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
        const int file = next arguments;                                                                     \
        return (flags & O_CREAT) != 0 ? Counted(file >= 0, file, path) : file;                               \
    }

IXORA_COUNTED_OPEN(open, (const char* path, int flags, ...), (path, flags, mode))
IXORA_COUNTED_OPEN(open64, (const char* path, int flags, ...), (path, flags, mode))
IXORA_COUNTED_OPEN(openat, (int at, const char* path, int flags, ...), (at, path, flags, mode))
IXORA_COUNTED_OPEN(openat64, (int at, const char* path, int flags, ...), (at, path, flags, mode))
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
