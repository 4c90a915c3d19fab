// Preloaded into a program, this kills it with SIGKILL as soon as the Nth call that renames, removes or links
// a name, or makes a directory, has succeeded, N being KILL_AFTER_CHANGES. So a test can see what a kill
// leaves between any two such steps. A file made by opening it is not counted, and neither is anything done
// to a file's contents. Without the variable, or with 0, it changes nothing. It is built without sanitizers,
// whose runtime insists on coming first.
#include <cstdio>
#include <cstdlib>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

long StepsLeft()
{
    static long left = [] {
        const char* steps = std::getenv("KILL_AFTER_CHANGES");
        return steps != nullptr ? std::strtol(steps, nullptr, 10) : 0;
    }();
    return left;
}

// A call that failed changed nothing.
int Counted(int result)
{
    static long done = 0;
    if (result == 0 && StepsLeft() > 0 && ++done == StepsLeft()) {
        kill(getpid(), SIGKILL);
    }
    return result;
}

template <typename Function>
Function* Next(Function* /*wrapper*/, const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

} // namespace

// Each wrapper calls the C library's own function of that name.
#define IXORA_COUNTED(name, parameters, arguments)                                                           \
    extern "C" int name parameters noexcept                                                                  \
    {                                                                                                        \
        static auto* next = Next(&name, #name);                                                              \
        return Counted(next arguments);                                                                      \
    }

IXORA_COUNTED(rename, (const char* from, const char* to), (from, to))
IXORA_COUNTED(renameat, (int fromAt, const char* from, int toAt, const char* to), (fromAt, from, toAt, to))
IXORA_COUNTED(renameat2, (int fromAt, const char* from, int toAt, const char* to, unsigned flags),
              (fromAt, from, toAt, to, flags))
IXORA_COUNTED(remove, (const char* path), (path))
IXORA_COUNTED(unlink, (const char* path), (path))
IXORA_COUNTED(unlinkat, (int at, const char* path, int flags), (at, path, flags))
IXORA_COUNTED(rmdir, (const char* path), (path))
IXORA_COUNTED(mkdir, (const char* path, mode_t mode), (path, mode))
IXORA_COUNTED(mkdirat, (int at, const char* path, mode_t mode), (at, path, mode))
IXORA_COUNTED(link, (const char* from, const char* to), (from, to))
IXORA_COUNTED(linkat, (int fromAt, const char* from, int toAt, const char* to, int flags),
              (fromAt, from, toAt, to, flags))
IXORA_COUNTED(symlink, (const char* target, const char* path), (target, path))
IXORA_COUNTED(symlinkat, (const char* target, int at, const char* path), (target, at, path))
