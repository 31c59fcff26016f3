#pragma once
// Backups of a data folder, taken while a cloud serves it, and their restoring.
//
// A backup is one SQLite file (mode 0600: it holds the players' data and secrets): the store as
// it stood at one commit, copied with SQLite's online backup while the writer goes on, plus a table
// `backup_files` with what else a restored cloud needs to be the same cloud: the token secret (so
// the players' sign-ins stay valid) and the admin credential's file, when it lies in the folder.

#include <filesystem>
#include <string>

namespace cloud {

// Copies dataDir's store and secrets into file (which must not exist yet; written under a temporary
// name and then moved into place). Throws std::runtime_error saying why when it cannot.
void backupDataDir(const std::filesystem::path& dataDir, const std::filesystem::path& file);

// Makes dataDir (created when missing) hold what file holds, replacing the store and secrets there.
// Refuses, changing nothing, while a cloud holds the folder (its cloud.lock) and when file is no
// backup or is damaged. Throws std::runtime_error saying why.
void restoreDataDir(const std::filesystem::path& dataDir, const std::filesystem::path& file);

}  // namespace cloud
