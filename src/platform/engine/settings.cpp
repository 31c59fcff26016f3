/*
 * Keeps typed values in an in-memory map that answers every read, with SQLite behind it as the
 * saved copy. The constructor opens the file and fills the map; if either step fails, the file is
 * moved aside and opening is tried once more. Setters and deletes change the map and note the key
 * in dirty_, and save() replays those keys against the table in one transaction. With no open
 * database, the same calls work on the map alone.
 */
#include "platform/engine/settings.hpp"

#include <sqlite3.h>

#include <charconv>
#include <mutex>
#include <system_error>

#include "platform/engine/log.hpp"

// On disk: one table, settings(key TEXT PRIMARY KEY, kind INTEGER, value TEXT). Numbers are text
// written by std::to_chars, which never looks at the locale, so the decimal point is always ".".

namespace engine {

namespace {

// These numbers are stored in the kind column, so renumbering them would make values in existing
// files load with the wrong type.
enum Kind : int { kIntKind = 0, kFloatKind = 1, kStringKind = 2 };

std::string numberText(int v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string numberText(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);  // shortest text that reads back to the same float
    return std::string(buf, r.ptr);
}

template <class T>
bool parseNumber(std::string_view text, T& out) {
    // from_chars stops at the first character it cannot use, so the end pointer is compared as
    // well: "12x" parses as 12 but is refused because r.ptr stands at the x. Empty and
    // out-of-range text fail through r.ec.
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    return r.ec == std::errc{} && r.ptr == text.data() + text.size();
}

// A prepared statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return ok_; }
    sqlite3_stmt* get() { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = false;
};

bool exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string dbError(sqlite3* db) {
    return db ? sqlite3_errmsg(db) : "out of memory";
}

}  // namespace

Settings::Settings(std::filesystem::path file) : file_(std::move(file)) {
    if (file_.empty()) return;
    if (open() && load()) return;
    log::errorf("settings: cannot read {} ({}); moving it aside and starting empty", file_.string(),
                dbError(db_));
    // The connection is closed before the file is renamed, and values_ is cleared because load()
    // may have filled part of it before failing.
    closeDb();
    values_.clear();
    moveAside();
    if (!open()) {
        log::errorf("settings: cannot create {} ({}); values are kept in memory only", file_.string(),
                    dbError(db_));
        closeDb();
    }
}

Settings::~Settings() {
    // save() must come first: once db_ is null it discards the pending changes.
    save();
    closeDb();
}

bool Settings::open() {
    std::error_code ec;
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    // SQLite usually hands back a handle even when opening fails; the constructor reads its error
    // text and then releases it with closeDb().
    if (sqlite3_open_v2(file_.c_str(), &db_, flags, nullptr) != SQLITE_OK) return false;
    sqlite3_busy_timeout(db_, 2000);  // another process may be saving the same profile
    // journal_mode answers with a row; a file that is no database fails right here.
    if (!exec(db_, "PRAGMA journal_mode=WAL")) return false;
    return exec(db_,
                "CREATE TABLE IF NOT EXISTS settings ("
                "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value TEXT NOT NULL)");
}

bool Settings::load() {
    {
        // quick_check answers with the single row "ok" for a sound database; other text describes
        // damage and makes the constructor start over.
        Statement check(db_, "PRAGMA quick_check");
        if (!check.ok() || sqlite3_step(check.get()) != SQLITE_ROW) return false;
        auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
        if (!verdict || std::string_view(verdict) != "ok") return false;
    }
    Statement select(db_, "SELECT key, kind, value FROM settings");
    if (!select.ok()) return false;
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
        auto* valueText = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 2));
        if (!keyText || !valueText) continue;
        // The byte count keeps text with embedded NULs whole. It is asked for after
        // sqlite3_column_text, so that it refers to the converted text.
        std::string key(keyText, sqlite3_column_bytes(select.get(), 0));
        std::string text(valueText, sqlite3_column_bytes(select.get(), 2));
        int kind = sqlite3_column_int(select.get(), 1);
        bool good = true;
        if (kind == kIntKind) {
            int v = 0;
            good = parseNumber(text, v);
            if (good) values_[key] = v;
        } else if (kind == kFloatKind) {
            float v = 0;
            good = parseNumber(text, v);
            if (good) values_[key] = v;
        } else if (kind == kStringKind) {
            values_[key] = std::move(text);
        } else {
            good = false;
        }
        if (!good) log::warnf("settings: skipping unreadable value of '{}' in {}", key, file_.string());
    }
    // Leaving the loop on another code means the read broke off, so a partly filled map counts as
    // a failure.
    return rc == SQLITE_DONE;
}

void Settings::moveAside() {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file_, ec))) return;
    // Never overwrite an earlier broken copy: pick the first free name.
    fs::path target = file_;
    target += ".corrupt";
    for (int n = 1; fs::exists(fs::symlink_status(target, ec)); ++n) {
        target = file_;
        target += ".corrupt." + std::to_string(n);
    }
    fs::rename(file_, target, ec);
    if (ec) {
        log::errorf("settings: cannot move {} aside: {}", file_.string(), ec.message());
        return;
    }
    // The journal files belong to the broken database; keep them next to it so it can be examined.
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::path side = file_;
        side += suffix;
        // The suffix goes after the whole new name, as in x.db.corrupt-wal, because SQLite looks
        // for the journal under the database name plus -wal.
        fs::path sideTarget = target;
        sideTarget += suffix;
        if (fs::exists(fs::symlink_status(side, ec))) fs::rename(side, sideTarget, ec);
    }
    log::errorf("settings: the broken file is kept as {}", target.string());
}

void Settings::closeDb() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

// No conversion takes place: a key stored by setFloat as 2.0 gives def here, not 2.
int Settings::getInt(std::string_view key, int def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : def;
}

float Settings::getFloat(std::string_view key, float def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : def;
}

std::vector<std::string> Settings::keysStartingWith(std::string_view prefix) const {
    std::vector<std::string> keys;
    // In a sorted map the matches are contiguous: with keys a, b.1, b.2, c and prefix "b." the
    // walk starts at b.1 and stops at c. An empty prefix returns every key.
    for (auto it = values_.lower_bound(prefix); it != values_.end() && it->first.starts_with(prefix); ++it)
        keys.push_back(it->first);
    return keys;
}

std::string Settings::getString(std::string_view key, std::string def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : def;
}

void Settings::set(std::string_view key, Value value) {
    auto it = values_.find(key);
    if (it == values_.end()) it = values_.emplace(std::string(key), Value{}).first;
    it->second = std::move(value);
    dirty_.emplace(key);
}

void Settings::setInt(std::string_view key, int value) {
    set(key, value);
}

void Settings::setFloat(std::string_view key, float value) {
    set(key, value);
}

void Settings::setString(std::string_view key, std::string value) {
    set(key, std::move(value));
}

bool Settings::hasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void Settings::deleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    // The key is now in dirty_ but not in values_, which is how writeDirty() recognises a
    // deletion.
    dirty_.emplace(key);
}

void Settings::deleteAll() {
    values_.clear();
    // Earlier changes no longer matter because save() empties the table first; keys set after this
    // call are marked afresh and written after that.
    dirty_.clear();
    clearAll_ = true;
}

bool Settings::writeDirty() {
    Statement put(db_, "INSERT OR REPLACE INTO settings (key, kind, value) VALUES (?1, ?2, ?3)");
    Statement drop(db_, "DELETE FROM settings WHERE key = ?1");
    if (!put.ok() || !drop.ok()) return false;
    for (const std::string& key : dirty_) {
        auto it = values_.find(key);
        sqlite3_stmt* s = it == values_.end() ? drop.get() : put.get();
        // A statement that has been stepped must be reset before it can be bound again; on its
        // first use this is harmless.
        sqlite3_reset(s);
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (it != values_.end()) {
            std::string text;
            int kind;
            if (const int* i = std::get_if<int>(&it->second)) {
                kind = kIntKind;
                text = numberText(*i);
            } else if (const float* f = std::get_if<float>(&it->second)) {
                kind = kFloatKind;
                text = numberText(*f);
            } else {
                kind = kStringKind;
                text = std::get<std::string>(it->second);
            }
            sqlite3_bind_int(s, 2, kind);
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is required here because text
            // goes out of scope before sqlite3_step runs.
            sqlite3_bind_text(s, 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(s) != SQLITE_DONE) return false;
    }
    return true;
}

void Settings::save() {
    if (!db_) {
        dirty_.clear();
        clearAll_ = false;
        return;
    }
    if (dirty_.empty() && !clearAll_) return;
    // IMMEDIATE takes the write lock at the start, so waiting for another process happens here and
    // not halfway through the writes.
    bool ok = exec(db_, "BEGIN IMMEDIATE");
    // Emptying the table has to precede writeDirty(), or it would remove the rows just written.
    if (ok && clearAll_) ok = exec(db_, "DELETE FROM settings");
    if (ok) ok = writeDirty();
    if (ok) ok = exec(db_, "COMMIT");
    if (!ok) {
        // Keep the changes pending, so a later save can still write them.
        log::errorf("settings: saving {} failed: {}", file_.string(), dbError(db_));
        exec(db_, "ROLLBACK");
        return;
    }
    dirty_.clear();
    clearAll_ = false;
}

namespace {
// Not owned: whoever installs a store must uninstall it before destroying it, or current() returns
// a dangling reference.
Settings* installed = nullptr;
}

Settings& Settings::current() {
    if (installed) return *installed;
    static Settings memoryOnly{std::filesystem::path{}};
    static std::once_flag warned;
    std::call_once(warned,
                   [] { log::warn("settings: no profile store installed; values are kept in memory only"); });
    return memoryOnly;
}

void Settings::setCurrent(Settings* settings) {
    installed = settings;
}

}  // namespace engine
