#pragma once
// Thin RAII layer over SQLite for the cloud store: a connection, prepared statements and a write
// transaction. A connection and its statements are used by one thread at a time. Every failure
// throws sql::Error carrying SQLite's message.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace cloud::sql {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Connection {
public:
    // Opens (creating when asked) the database file; a busy database is waited on up to busyMs.
    Connection(const std::filesystem::path& file, bool create, int busyMs = 5000);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(const char* sql);  // runs one or more statements without results
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(Connection& db, const char* sql);  // prepared once, reused through reset()
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1; SQLite copies the bytes.
    Statement& bindBlob(int index, std::string_view bytes);
    Statement& bindText(int index, std::string_view text);
    Statement& bindInt(int index, std::int64_t value);

    bool step();                                   // true while a row is ready; false when done
    std::string_view blobColumn(int index) const;  // valid until the next step() or reset()
    std::string_view textColumn(int index) const;  // valid until the next step() or reset()
    std::int64_t intColumn(int index) const;
    void reset();  // ready to run again, parameters cleared

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement when the scope ends, so a throw never leaves it half-run.
class ResetGuard {
public:
    explicit ResetGuard(Statement& s) : s_(s) {}
    ~ResetGuard() { s_.reset(); }
    ResetGuard(const ResetGuard&) = delete;
    ResetGuard& operator=(const ResetGuard&) = delete;

private:
    Statement& s_;
};

// BEGIN IMMEDIATE on construction; rolls back in the destructor unless commit() ran.
class Transaction {
public:
    explicit Transaction(Connection& db);
    // The same with statements prepared once by the caller (BEGIN IMMEDIATE, COMMIT, ROLLBACK).
    Transaction(Statement& begin, Statement& commit, Statement& rollback);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    std::unique_ptr<Statement> ownBegin_, ownCommit_, ownRollback_;
    Statement& begin_;
    Statement& commit_;
    Statement& rollback_;
    bool done_ = false;
};

}  // namespace cloud::sql
