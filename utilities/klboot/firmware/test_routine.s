# The diagnostics' test routine: shows that the on-board processor runs, and reaches both the board's
# registers and its memory. KLBOOT places it at 1000:0000 and afterwards looks at what it has left.

        .include "lpu.inc"

        .set    SIZE, 84
        .set    RESULT_SEGMENT, 0x2000
        .set    RESULTS, 0x34                   # five words, four bytes apart
        .set    FINISHED, 0x67

# Writes a register and stores what it reads back. AH is 0.
        .macro  test_register port, value, index
        write_port \port, \value
        in      al, dx
        mov     ds:[RESULTS + 4 * \index], ax
        .endm

        .text
        push    ax
        push    dx
        push    ds
        mov     ax, RESULT_SEGMENT
        mov     ds, ax
        mov     ah, 0

        test_register 0x124, 0x7D, 0            # Li0's three pulse-shape registers
        test_register 0x125, 0x2B, 1
        test_register 0x126, 0x01, 2
        test_register 0x201, 0x23, 3            # the switch's address-low register
        mov     ax, FINISHED
        mov     ds:[RESULTS + 4 * 4], ax

        end_of_interrupt
        pop     ds
        pop     dx
        pop     ax
        iret

        .org    SIZE, 0x90
