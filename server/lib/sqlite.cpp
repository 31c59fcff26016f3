/*
 * Wraps the SQLite C API so that failing result codes surface as exceptions. A Statement borrows
 * the raw handle of its Connection, is bound, stepped, read column by column, then reset before
 * its next run. Transaction is built from three such statements and resets each through
 * ResetGuard, so they can be used again even after a throw.
 */
#include "sqlite.hpp"

#include <sqlite3.h>

namespace cloud::sql {

namespace {

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    throw Error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

Connection::Connection(const std::filesystem::path& file, bool create, int busyMs) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close. A throwing
        // constructor never reaches the destructor, which is why the handle is closed here.
        std::string message =
            "cannot open " + file.string() + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyMs);
}

Connection::~Connection() {
    // With statements still unfinalized, close_v2 defers the real close until the last one goes,
    // where sqlite3_close would refuse with SQLITE_BUSY.
    sqlite3_close_v2(db_);
}

void Connection::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(db_);
        // SQLite allocated this text, so it is freed here, after the copy and before the throw.
        sqlite3_free(message);
        throw Error(text);
    }
}

Statement::Statement(Connection& db, const char* sql) : db_(db.handle()) {
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
        fail(db_, "cannot prepare a statement");
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
    // A zero-length blob needs a non-null pointer, or SQLite binds NULL.
    const char* data = bytes.empty() ? "" : bytes.data();
    if (sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(db_, "cannot bind a value");
    return *this;
}

Statement& Statement::bindText(int index, std::string_view text) {
    if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
        SQLITE_OK)
        fail(db_, "cannot bind a value");
    return *this;
}

Statement& Statement::bindInt(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "cannot bind a value");
    return *this;
}

// Any code other than a row or the end throws, including a lock still held after the busy timeout
// or a violated constraint.
bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "statement failed");
}

std::string_view Statement::blobColumn(int index) const {
    const void* data = sqlite3_column_blob(stmt_, index);
    // Asked after the blob call, since fetching the value may convert it and change its length.
    int size = sqlite3_column_bytes(stmt_, index);
    return data ? std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size))
                : std::string_view();
}

std::string_view Statement::textColumn(int index) const {
    const unsigned char* data = sqlite3_column_text(stmt_, index);
    int size = sqlite3_column_bytes(stmt_, index);
    return data ? std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size))
                : std::string_view();
}

std::int64_t Statement::intColumn(int index) const {
    return sqlite3_column_int64(stmt_, index);
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    // sqlite3_reset alone keeps the bound values, which would carry over into the next run.
    sqlite3_clear_bindings(stmt_);
}

Transaction::Transaction(Connection& db)
    : ownBegin_(std::make_unique<Statement>(db, "BEGIN IMMEDIATE")),
      ownCommit_(std::make_unique<Statement>(db, "COMMIT")),
      ownRollback_(std::make_unique<Statement>(db, "ROLLBACK")),
      begin_(*ownBegin_),
      commit_(*ownCommit_),
      rollback_(*ownRollback_) {
    // If BEGIN throws, the destructor does not run, so no ROLLBACK is tried without a transaction.
    ResetGuard guard(begin_);
    begin_.step();
}

Transaction::Transaction(Statement& begin, Statement& commit, Statement& rollback)
    : begin_(begin), commit_(commit), rollback_(rollback) {
    ResetGuard guard(begin_);
    begin_.step();
}

Transaction::~Transaction() {
    if (done_) return;
    try {
        ResetGuard guard(rollback_);
        rollback_.step();
    } catch (const Error&) {
        // Nothing more can be done: SQLite has rolled back by itself when the failure was that hard.
    }
}

void Transaction::commit() {
    ResetGuard guard(commit_);
    commit_.step();
    // Reached only when COMMIT succeeded; after a throw the destructor still rolls back.
    done_ = true;
}

}  // namespace cloud::sql
