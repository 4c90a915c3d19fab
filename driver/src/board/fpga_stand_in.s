# STAND-IN for an FPGA's configuration bit-stream: the right header and length, and no logic.
# Never load it into a real board. Assemble with FPGA set to the FPGA's number.

        .set    SIZE, 3854
        .set    LENGTH_COUNT, 30830

# Shifted high bit first: eight ones, the preamble 0010, the 24-bit length count, four ones.
        .set    HEADER, 0b0010 << 28 | LENGTH_COUNT << 4 | 0b1111

        .text
        .byte   0xFF
        .byte   HEADER >> 24, HEADER >> 16 & 0xFF, HEADER >> 8 & 0xFF, HEADER & 0xFF
        .ascii  "Ixora-2 stand-in for FPGA "
        .byte   '0' + FPGA
        .org    SIZE, 0xA5
