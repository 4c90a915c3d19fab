# STAND-IN for the vendor's miniBIOS: the right size, and an entry point that halts.
# Assemble with COM_PORT set to 1 or 0.

        .code16
        .set    SIZE, 8192
        .set    ENTRY, 0x1FF0

        .text
        .ascii  "Ixora-2 stand-in for the miniBIOS, "
        .if     COM_PORT
        .asciz  "with COM port"
        .else
        .asciz  "without COM port"
        .endif

        .org    ENTRY, 0xFF
halt:   hlt
        jmp     halt
        .org    SIZE, 0xFF
