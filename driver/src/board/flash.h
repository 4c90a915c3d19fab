// The board's 512 KB of flash.
#pragma once

#include "core/state.h"

namespace ixora {

IxoraRc ReadLpuInfoBlock(int16_t board, LpuInfoBlock& block);

// The flash answers to whole words only.
void ReadFlashWords(int16_t board, BoardAddress address, std::span<uint8_t> bytes);

// Makes a record the only contents of its sector. `stillBlank` is the result if the sector then reads erased.
IxoraRc ReplaceSector(int16_t board, int16_t sector, BoardAddress address, std::span<const uint8_t> record,
                      IxoraRc stillBlank);

} // namespace ixora
