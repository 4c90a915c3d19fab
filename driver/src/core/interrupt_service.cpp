#include "core/interrupt_service.h"

#include "board/lpu.h"
#include "core/host_registers.h"
#include "core/interrupt_controller.h"
#include "core/windows.h"
#include "hdlc/interrupt_queue.h"
#include "line/events.h"
#include "voice/dtmf.h"

namespace ixora {
namespace {

struct Source {
    uint8_t statusBit;
    void (*service)(int16_t board);
};

constexpr Source kSources[] = {
    {IXORA_INT_WATCHDOG, ServiceLpuWatchdog},
    {IXORA_INT_HDLC, ServiceHdlcQueue},
    {IXORA_INT_LI0, [](int16_t board) { ServiceLineInterface(board, 0); }},
    {IXORA_INT_LI1, [](int16_t board) { ServiceLineInterface(board, 1); }},
    {IXORA_INT_DT0, [](int16_t board) { ServiceDtmf(board, 0); }},
    {IXORA_INT_DT1, [](int16_t board) { ServiceDtmf(board, 1); }},
};

// The interrupted code may be between paging a window and using it.
void ServiceBoard(int16_t board, uint8_t status)
{
    const AccessWindow saved = windows[board];
    for (const Source& source : kSources) {
        if ((status & source.statusBit) != 0) {
            source.service(board);
        }
    }
    RestorePages(board, saved);
}

// True if any board had something to report.
bool ServiceEveryBoard()
{
    bool any = false;
    for (int16_t board = 0; board < driver.numBoards; ++board) {
        if (const uint8_t status = ReadHostRegister(board, kInterrupts); status != 0) {
            ServiceBoard(board, status);
            any = true;
        }
    }
    return any;
}

void ServiceInterrupts()
{
    if (!driver.interruptMode) {
        ServiceEveryBoard();
        return;
    }
    // The board's own line stays blocked at the 8259 until the end-of-interrupt, so this is never re-entered.
    PicEnableInterrupts();

    // The line is shared and edge-triggered: no new interrupt can come until every board has let go of it.
    while (ServiceEveryBoard()) {
    }
    platform::SetInterruptFlag(false);
    SendEoi(driver.irq);
}

} // namespace

void InterruptEntry() { ServiceInterrupts(); }

void ServiceIfPolled()
{
    if (!driver.interruptMode) {
        ServiceInterrupts();
    }
}

} // namespace ixora
