#include "core/interrupt_controller.h"

namespace ixora {
namespace {

constexpr uint16_t kMasterCommand = 0x20;
constexpr uint16_t kMasterMask = 0x21;
constexpr uint16_t kSlaveCommand = 0xA0;
constexpr uint16_t kSlaveMask = 0xA1;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kMasterVectors = 0x08;
constexpr uint8_t kSlaveVectors = 0x70;
constexpr int16_t kCascadeIrq = 2;
constexpr int16_t kFirstSlaveIrq = 8;

uint8_t IrqToVector(int16_t irq)
{
    return irq < kFirstSlaveIrq ? kMasterVectors + irq : kSlaveVectors + irq - kFirstSlaveIrq;
}

void SetMaskBit(uint16_t port, int line, bool masked)
{
    platform::PortOut(port, (platform::PortIn(port) & ~(1 << line)) | (masked ? 1 << line : 0));
}

void SetMasked(int16_t irq, bool masked)
{
    SetMaskBit(kMasterMask, irq < kFirstSlaveIrq ? irq : kCascadeIrq, masked);
    if (irq >= kFirstSlaveIrq) {
        SetMaskBit(kSlaveMask, irq - kFirstSlaveIrq, masked);
    }
}

void MaskIrq(int16_t irq) { SetMasked(irq, true); }
void UnmaskIrq(int16_t irq) { SetMasked(irq, false); }

platform::InterruptHandler SwapVector(uint8_t vector, platform::InterruptHandler handler)
{
    const platform::InterruptsOff guard;
    const platform::InterruptHandler old = platform::GetVector(vector);
    platform::SetVector(vector, handler);
    return old;
}

} // namespace

platform::InterruptHandler SetIrqVector(int16_t irq, platform::InterruptHandler handler)
{
    MaskIrq(irq);
    const platform::InterruptHandler old = SwapVector(IrqToVector(irq), handler);
    UnmaskIrq(irq);
    return old;
}

void SendEoi(int16_t irq)
{
    platform::PortOut(kMasterCommand, kEndOfInterrupt);
    if (irq >= kFirstSlaveIrq) {
        platform::PortOut(kSlaveCommand, kEndOfInterrupt);
    }
}

void PicEnableInterrupts() { platform::SetInterruptFlag(true); }

} // namespace ixora
