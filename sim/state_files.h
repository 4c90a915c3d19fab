// ixora-pc/boardN.nv and boardN.ram: a board between two programs.
#pragma once

#include "board.h"

namespace sim {

// A file that is missing leaves its part of the board as it is. Both throw SetUpError.
void LoadBoard(const std::filesystem::path& directory, int number, Board& board);
void SaveBoard(const std::filesystem::path& directory, int number, const Board& board);

} // namespace sim
