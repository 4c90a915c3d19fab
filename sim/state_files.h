// ixora-pc/boardN.nv and boardN.ram: a board between two programs.
#pragma once

#include "board.h"

#include <vector>

namespace sim {

constexpr const char* kStateDirectory = "ixora-pc";

// A file that is missing leaves its part of the board as it is. Throws SetUpError.
void LoadBoard(const std::filesystem::path& directory, int number, Board& board);

// Boards are numbered by their place. What cannot be saved throws SetUpError, and leaves each file whole and
// no draft behind.
void SaveBoards(const std::filesystem::path& directory, const std::vector<const Board*>& boards);

// Finds at the start what would otherwise be found only at the end, when the boards could not be saved: a
// directory that cannot be written, a disk without room, a file that cannot be replaced. Changes no file's
// contents. Throws SetUpError.
void ProveSavable(const std::filesystem::path& directory, const std::vector<const Board*>& boards);

} // namespace sim
