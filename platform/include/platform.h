// What DOS and the PC give a program. The driver and the programs use this and the standard library, nothing
// else; a port to another machine supplies these functions.
//
// An interrupt can be taken after any call here, unless the processor's interrupt flag is clear.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// Has the compiler check a printf-style format, which is the function's argument number `position`.
#define PLATFORM_PRINTF(position) __attribute__((format(printf, position, (position) + 1)))
#define PLATFORM_VPRINTF(position) __attribute__((format(printf, position, 0)))

namespace platform {

// Ports and host memory. Where nothing answers, reads give all ones.

using HostAddress = uint32_t; // linear, as segment × 16 + offset

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);
void PortOut16(uint16_t port, uint16_t value);
void ReadHostMemory(HostAddress address, std::span<uint8_t> bytes);
void WriteHostMemory(HostAddress address, std::span<const uint8_t> bytes);

// Interrupts.

// Sets or clears the processor's interrupt flag, and returns what it was.
bool SetInterruptFlag(bool enabled);

// Keeps interrupts off for a scope, then puts the flag back as it was.
class InterruptsOff {
public:
    InterruptsOff() : wasEnabled_(SetInterruptFlag(false)) {}
    ~InterruptsOff() { SetInterruptFlag(wasEnabled_); }
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;

private:
    bool wasEnabled_;
};

// Ends the program with a message that names `data`, unless interrupts are off or an interrupt handler is
// running. Code that changes data which it shares with an interrupt handler says so with it, since a missing
// guard shows only when an interrupt happens to fall inside. The simulated PC checks it in the test builds;
// elsewhere it is empty, unless a port chooses to check.
#ifdef PLATFORM_CHECKS_INTERRUPTS_OFF
void AssertInterruptsOff(const char* data);
#else
inline void AssertInterruptsOff(const char* /*data*/) {}
#endif

// Entered with interrupts off. The platform saves and restores the interrupted program's state.
using InterruptHandler = void (*)();

InterruptHandler GetVector(uint8_t vector);
void SetVector(uint8_t vector, InterruptHandler handler);

// Time.

// The BIOS's 32-bit count of timer ticks: about 18.2 a second, and back to 0 at midnight.
constexpr HostAddress kBiosTickCount = 0x46C;

void Delay(uint32_t milliseconds);
uint32_t ElapsedMilliseconds(); // since the program began

// Keyboard.

bool KeyWaiting();
char ReadKey(); // waits for a key, and does not echo it

// An echoed line, without its end. What is typed beyond kLongestLine characters is dropped.
constexpr size_t kLongestLine = 1024;
std::string ReadLine();

// Files.

// As std::fopen under DOS, with the modes "rb", "wb", "rt", "wt" and "at". Names match in any case. A text
// file is written with CR LF, and read with either line end, up to a Ctrl-Z. Only an ordinary file opens: not
// a directory or a device, nor any of the PC's own, nor one that is open already as one of `others` (a null
// one stands for none), however each is named or linked; nor does a null name. A file that does not open is
// left as it was.
std::FILE* OpenFile(const char* name, const char* mode, std::span<std::FILE* const> others = {});

// Whether two names lead to one file, however each is written or linked. Two names of files that are not
// there yet are one file if making the first would make the second. Names can be led elsewhere once they are
// compared; what must not be another file is opened with that one among the `others`.
bool SameFile(const char* first, const char* second);

// Numbers as text, read as the DOS run-time's string-to-long conversion reads them: blanks, an optional sign,
// then, with base 0, "0x" or "0X" for hexadecimal, a leading 0 for octal, or else decimal, up to the first
// character that is no digit of that base. Text without digits gives 0. A long has 32 bits there, and the
// conversion saturates at its limits.
struct Long {
    int64_t value = 0;   // the sign applied to the digits' value, which stops at 2^32
    bool digits = false; // whether there were any

    // As strtol: from INT32_MIN to INT32_MAX.
    int32_t Signed() const { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }
    // As strtoul: a minus sign negates in 32 bits, and a value beyond them is all ones.
    uint32_t Unsigned() const
    {
        return value > UINT32_MAX || value < -int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(value);
    }
    // A signed field takes the signed reading and an unsigned one the other; one narrower than 32 bits keeps
    // its low bits.
    template <typename Field>
    void Into(Field& field) const
    {
        field = static_cast<Field>(std::is_signed_v<Field> ? int64_t{Signed()} : int64_t{Unsigned()});
    }
};
Long ParseLong(std::string_view text, int base = 0);

// A long has 32 bits under DOS: this is the argument for a "%lX" or "%lu".
constexpr unsigned long AsLong(uint32_t value) { return value; }

} // namespace platform
