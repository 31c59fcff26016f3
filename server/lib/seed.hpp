#pragma once
// First-start content of the database, read from the shipped data folder.

#include <filesystem>

#include "tree_db.hpp"

namespace cloud {

// Writes <seedDir>/GameStats.json to "GameStats" when nothing is stored there. Throws
// std::runtime_error when the file is missing or not a JSON object.
void seedGameStats(TreeDb& db, const std::filesystem::path& seedDir);

// Writes the rival players of <seedDir>/demo-seed.json: each rival whose <uid>/playerData is absent
// gets all of its records, in one transaction. Returns how many rivals were written. Throws
// std::runtime_error when the file is missing or malformed.
int seedDemo(TreeDb& db, const std::filesystem::path& seedDir);

}  // namespace cloud
