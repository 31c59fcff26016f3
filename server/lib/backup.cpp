#include "backup.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "data_lock.hpp"
#include "sqlite.hpp"

namespace cloud {

namespace {

namespace fs = std::filesystem;

// The files besides the store that a backup carries, by their names in the data folder.
constexpr const char* kCarried[] = {"token-secret", "admin-token"};

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

// Copies every page of from's main database into to's, in one step: one read transaction on from,
// so the copy is of one committed state (in WAL mode the writer goes on meanwhile).
void copyDatabase(sql::Connection& from, sql::Connection& to, const std::string& what) {
    sqlite3_backup* b = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (!b) fail(what + ": " + sqlite3_errmsg(to.handle()));
    int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) fail(what + ": " + sqlite3_errstr(rc));
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    if (!in && !in.eof()) fail("cannot read " + file.string());
    return out.str();
}

// Writes bytes to file, mode 0600 from the start, under a temporary name moved into place once on disk.
void writePrivate(const fs::path& file, std::string_view bytes) {
    fs::path partial = file;
    partial += ".partial";
    int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot write " + partial.string() + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            fail("cannot write " + partial.string() + ": " + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    fs::rename(partial, file);
}

void syncFile(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

void backupDataDir(const fs::path& dataDir, const fs::path& file) {
    const fs::path store = dataDir / "cloud.sqlite";
    std::error_code ec;
    if (!fs::is_regular_file(store, ec)) fail("no store to back up: " + store.string() + " is missing");
    if (fs::exists(file, ec)) fail(file.string() + " exists already: name a new file");
    fs::path partial = file;
    partial += ".partial";
    fs::remove(partial, ec);
    {
        // Made empty with mode 0600 before SQLite opens it, so the copy is never readable to others.
        int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) fail("cannot write " + partial.string() + ": " + std::strerror(errno));
        ::close(fd);
    }
    try {
        sql::Connection from(store, false);
        sql::Connection to(partial, false);
        copyDatabase(from, to, "copying the store");
        to.exec("PRAGMA journal_mode = DELETE");  // one file, whatever the store's mode
        to.exec("CREATE TABLE backup_files (name TEXT PRIMARY KEY, content BLOB NOT NULL)");
        sql::Statement insert(to, "INSERT INTO backup_files (name, content) VALUES (?1, ?2)");
        for (const char* name : kCarried) {
            if (!fs::is_regular_file(dataDir / name, ec)) continue;
            insert.bindText(1, name).bindBlob(2, readFile(dataDir / name)).step();
            insert.reset();
        }
    } catch (const std::exception& e) {
        fs::remove(partial, ec);
        fail(std::string("backup failed: ") + e.what());
    }
    syncFile(partial);
    fs::rename(partial, file);
}

void restoreDataDir(const fs::path& dataDir, const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) fail("no backup at " + file.string());
    fs::create_directories(dataDir, ec);
    if (!fs::is_directory(dataDir, ec)) fail("data folder " + dataDir.string() + " cannot be used");
    fs::permissions(dataDir, fs::perms::owner_all, ec);
    DataDirLock lock(dataDir);  // throws while a cloud holds the folder; held until the restore is done

    const fs::path store = dataDir / "cloud.sqlite";
    fs::path partial = store;
    partial += ".restoring";
    fs::remove(partial, ec);
    std::vector<std::pair<std::string, std::string>> carried;
    try {
        sql::Connection from(file, false);
        {
            sql::Statement check(from, "PRAGMA quick_check");
            if (!check.step() || check.textColumn(0) != "ok") fail(file.string() + " is damaged");
        }
        {
            sql::Statement tables(from,
                                  "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                  "('nodes', 'users', 'backup_files')");
            if (!tables.step() || tables.intColumn(0) != 3) fail(file.string() + " is no backup of a wijk-cloud");
        }
        sql::Statement files(from, "SELECT name, content FROM backup_files");
        while (files.step()) carried.emplace_back(std::string(files.textColumn(0)), std::string(files.blobColumn(1)));

        int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) fail("cannot write " + partial.string() + ": " + std::strerror(errno));
        ::close(fd);
        sql::Connection to(partial, false);
        copyDatabase(from, to, "copying the backup");
        to.exec("DROP TABLE backup_files");
        to.exec("PRAGMA journal_mode = DELETE");
    } catch (const std::exception& e) {
        fs::remove(partial, ec);
        fail(std::string("restore failed: ") + e.what());
    }
    syncFile(partial);
    // A log left by the store being replaced would be replayed into the restored one: it goes first.
    for (const char* name : {"cloud.sqlite-wal", "cloud.sqlite-shm", "cloud.sqlite-journal"}) fs::remove(dataDir / name, ec);
    fs::rename(partial, store);
    for (const auto& [name, content] : carried)
        for (const char* known : kCarried)
            if (name == known) writePrivate(dataDir / name, content);
    syncFile(dataDir);
}

}  // namespace cloud
