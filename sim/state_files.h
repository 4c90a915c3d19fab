// ixora-pc/boardN.nv and boardN.ram: a board between two programs.
#pragma once

#include "board.h"

namespace sim {

constexpr const char* kStateDirectory = "ixora-pc";

// A file that is missing leaves its part of the board as it is. Both throw SetUpError.
void LoadBoard(const std::filesystem::path& directory, int number, Board& board);
void SaveBoard(const std::filesystem::path& directory, int number, const Board& board);

// Finds at the start what would otherwise be found only at the end, when a board could not be saved. Changes
// nothing. Throws SetUpError.
void ProveSavable(const std::filesystem::path& directory, int boards);

} // namespace sim
