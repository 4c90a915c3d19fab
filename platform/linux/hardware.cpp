// Ports, memory, interrupts and time, on the simulated PC.
#include "machine.h"

#include <cstdlib>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Even the calls that stay off the bus take time, so that every busy-wait ends.
constexpr sim::Duration kInstructionTime = 100ns;
constexpr sim::Duration kDosCallTime = 10us;

void Spend(sim::Duration time)
{
    Machine& machine = TheMachine();
    machine.pc.Work(time);
    machine.EndCall();
}

void WritePort(uint16_t port, std::span<const uint8_t> bytes)
{
    Machine& machine = TheMachine();
    machine.pc.WritePort(port, bytes);
    machine.EndCall();
}

} // namespace

uint8_t PortIn(uint16_t port)
{
    Machine& machine = TheMachine();
    // Read before EndCall, because a handler that runs there may use the same port.
    const uint8_t value = machine.pc.ReadPort(port);
    machine.EndCall();
    return value;
}

void PortOut(uint16_t port, uint8_t value) { WritePort(port, {&value, 1}); }

void PortOut16(uint16_t port, uint16_t value)
{
    // On a little-endian host the low byte comes first: 0x1234 is passed on as 0x34, 0x12.
    WritePort(port, std::bit_cast<std::array<uint8_t, 2>>(value));
}

void ReadHostMemory(HostAddress address, std::span<uint8_t> bytes)
{
    Machine& machine = TheMachine();
    machine.pc.ReadMemory(address, bytes);
    machine.EndCall();
}

void WriteHostMemory(HostAddress address, std::span<const uint8_t> bytes)
{
    Machine& machine = TheMachine();
    machine.pc.WriteMemory(address, bytes);
    machine.EndCall();
}

bool SetInterruptFlag(bool enabled)
{
    // The flag changes before the time is spent, so a pending interrupt is taken within the call
    // that turns interrupts on, and none comes in the call that turns them off.
    const bool wasEnabled = std::exchange(TheMachine().interruptsEnabled, enabled);
    Spend(kInstructionTime);
    return wasEnabled;
}

#ifdef PLATFORM_CHECKS_INTERRUPTS_OFF
// Costs no time, so that a test build runs as any other.
void AssertInterruptsOff(const char* data)
{
    const Machine& machine = TheMachine();
    if (machine.interruptsEnabled && machine.handlersRunning == 0) {
        std::fflush(nullptr);
        std::fprintf(stderr, "ixora-pc: interrupts are on where the program changes %s\n", data);
        std::abort();
    }
}
#endif

InterruptHandler GetVector(uint8_t vector)
{
    // Time first, then the read: a handler that runs meanwhile may change the vector.
    Spend(kDosCallTime);
    return TheMachine().vectors[vector];
}

void SetVector(uint8_t vector, InterruptHandler handler)
{
    // Stored first, so that an interrupt taken at the end of this call already reaches the new
    // handler.
    TheMachine().vectors[vector] = handler;
    Spend(kDosCallTime);
}

void Delay(uint32_t milliseconds)
{
    Machine& machine = TheMachine();
    // The added instruction time makes even a delay of 0 move the clock.
    machine.WaitUntil(machine.pc.Now() + kInstructionTime + milliseconds * 1ms);
}

uint32_t ElapsedMilliseconds()
{
    Spend(kDosCallTime);
    // Wraps to 0 after 2^32 ms, about 49.7 days; differences taken in uint32_t stay right across
    // that.
    return TheMachine().pc.Now() / 1ms;
}

} // namespace platform
