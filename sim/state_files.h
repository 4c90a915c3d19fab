// ixora-pc/boardN.nv and boardN.ram: a board between two programs. A save replaces the files of every board
// as one: a program killed at any point leaves the old state, or a save that the next program finishes.
#pragma once

#include "board.h"

#include <vector>

namespace sim {

constexpr const char* kStateDirectory = "ixora-pc";

// What a save that did not end left behind: finished, if it was committed, and otherwise its drafts taken
// away. Comes before any board is loaded, under the lock of the directory. A program killed in here leaves
// what the next one can finish in the same way. Throws SetUpError.
void FinishSave(const std::filesystem::path& directory);

// A file that is missing leaves its part of the board as it is. Throws SetUpError.
void LoadBoard(const std::filesystem::path& directory, int number, Board& board);

// Boards are numbered by their place. What cannot be saved throws SetUpError. It leaves the old state whole
// and no draft behind, unless the save was committed and a file other than the first could not be replaced:
// then the next program finishes it.
void SaveBoards(const std::filesystem::path& directory, const std::vector<const Board*>& boards);

// Finds at the start what would otherwise be found only at the end, when the boards could not be saved: a
// directory that cannot be written, a disk without room for the whole save, a file that cannot be replaced.
// Changes no file's contents, and leaves drafts that hold the save's room until SaveBoards writes over them,
// or ReleaseRoom takes them away; a program killed in between leaves them for the next program to take away.
// Throws SetUpError.
void ProveSavable(const std::filesystem::path& directory, const std::vector<const Board*>& boards);

// For a program that ends without saving: takes away what ProveSavable left.
void ReleaseRoom(const std::filesystem::path& directory, const std::vector<const Board*>& boards);

} // namespace sim
