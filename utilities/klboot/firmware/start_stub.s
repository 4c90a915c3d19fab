# The start-up stub: takes the on-board processor from its bootstrap to the miniBIOS, and never returns.
# KLBOOT places it at 1000:0000. Assemble with COM_PORT set to 1 for a processor with a serial port, else 0.

        .include "lpu.inc"

        .set    BIOS_SEGMENT, 0xA000
        .set    BIOS_ENTRY, 0x1FF0
        .set    BIOS_DATA_SEGMENT, 0x40
        .set    BIOS_COM1_BASE, 0               # in the BIOS data area; 0 means that there is no port
        .set    STACK_TOP, 0x7C00

        .set    COM1, 0x3F8
        .set    DIVISOR_LOW, COM1
        .set    DIVISOR_HIGH, COM1 + 1
        .set    INTERRUPT_ENABLE, COM1 + 1
        .set    LINE_CONTROL, COM1 + 3
        .set    MODEM_CONTROL, COM1 + 4
        .set    SHOW_DIVISOR, 0x80
        .set    DIVISOR_9600, 12
        .set    EIGHT_N_1, 0x03
        .set    DTR_AND_RTS, 0x03

        .text
        cli
        cld

# The interrupted code is never resumed, so its stack is dropped and its interrupt ended here.
        mov     ax, 0
        mov     es, ax
        mov     ss, ax
        mov     sp, STACK_TOP
        end_of_interrupt

        .if     COM_PORT
        write_port LINE_CONTROL, SHOW_DIVISOR
        write_port DIVISOR_LOW, DIVISOR_9600
        write_port DIVISOR_HIGH, 0
        write_port LINE_CONTROL, EIGHT_N_1
        write_port INTERRUPT_ENABLE, 0
        write_port MODEM_CONTROL, DTR_AND_RTS
        .endif

        mov     ax, BIOS_DATA_SEGMENT
        mov     ds, ax
        mov     ax, COM1 * COM_PORT
        mov     ds:[BIOS_COM1_BASE], ax

        jmp     BIOS_SEGMENT:BIOS_ENTRY
