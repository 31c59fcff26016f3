#pragma once
// Device settings store: int, float and string values by key, kept in a SQLite file in the profile
// folder. Changes stay in memory until save(), which writes them all in one transaction.
// Main thread only.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace engine {

class Settings {
public:
    // Opens or creates the file (WAL mode) and loads every value. An empty path keeps values in
    // memory only. A corrupt or unreadable file is logged, moved aside as <file>.corrupt (or
    // <file>.corrupt.N when that exists) and the store starts empty; it never throws.
    explicit Settings(std::filesystem::path file);
    ~Settings();  // writes pending changes, as the quit step does
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // A value keeps the kind it was set with: asking for another kind gives def.
    int getInt(std::string_view key, int def = 0) const;
    float getFloat(std::string_view key, float def = 0) const;
    std::string getString(std::string_view key, std::string def = "") const;

    void setInt(std::string_view key, int value);
    void setFloat(std::string_view key, float value);
    void setString(std::string_view key, std::string value);

    bool hasKey(std::string_view key) const;
    std::vector<std::string> keysStartingWith(std::string_view prefix) const;  // in key order
    void deleteKey(std::string_view key);
    void deleteAll();

    void save();  // writes every change since the last save in one transaction
    bool persistent() const { return db_ != nullptr; }  // false for memory-only (or when the file failed)
    const std::filesystem::path& file() const { return file_; }

    // The profile's store, installed by the app (not owned). Without one, current() is a process-wide
    // memory-only store and a warning is logged once.
    static Settings& current();
    static void setCurrent(Settings* settings);  // nullptr uninstalls

private:
    using Value = std::variant<int, float, std::string>;
    bool open();  // false when the file is unusable
    bool load();
    bool writeDirty();  // inside save()'s transaction
    void moveAside();
    void closeDb();
    void set(std::string_view key, Value value);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    std::map<std::string, Value, std::less<>> values_;
    std::set<std::string, std::less<>> dirty_;  // keys set or deleted since the last save
    bool clearAll_ = false;                     // deleteAll() since the last save
};

}  // namespace engine
