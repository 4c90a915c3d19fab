# STAND-IN for the vendor's ROM-DOS kernel: the right size, in the form of an option ROM that halts.

        .code16
        .set    SIZE, 45794

        .text
        .byte   0x55, 0xAA                      # the option-ROM signature
        .byte   (SIZE + 511) / 512              # the length, in blocks
halt:   hlt
        jmp     halt
        .asciz  "Ixora-2 stand-in for ROM-DOS"
        .org    SIZE, 0xFF
