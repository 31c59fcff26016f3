/*
 * Checks the settings store against a real SQLite file in a temporary directory made afresh for
 * each test. Values are set in one Settings object, saved, and read back through a second one, so
 * what is compared has been through the disk. Crashes are imitated by a child process that exits
 * without running destructors. The tests also cover value kinds, deletions, locales, damaged
 * files, and the in-memory store that serves as fallback for Settings::current().
 */
#include "platform/engine/settings.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>

#include "platform/engine/log.hpp"

using engine::Settings;
namespace fs = std::filesystem;

namespace {

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place with a unique suffix, so it needs a
        // writable buffer, and pattern holds the real path only after the call.
        std::string pattern = (fs::temp_directory_path() / "wijk-settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "settings.db";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs body in a child process. body ends the process with die(), which skips every destructor,
    // as a crash or a kill would. Returns the child's exit status (2 when body returned instead).
    static int inChildProcess(const std::function<void()>& body) {
        // The child gets a copy of the parent's memory but shares its files, so all that passes
        // back is the exit status and what was written to disk. A failed EXPECT inside body would
        // not reach the parent's test result.
        pid_t pid = fork();
        if (pid == 0) {
            body();
            _exit(2);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        // A child killed by a signal has no exit status and gives -1, so it cannot be mistaken for
        // the 0 of die().
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    [[noreturn]] static void die() { _exit(0); }

    // The value column of key as written in the file, read through SQLite directly.
    std::string textOnDisk(const std::string& key) {
        sqlite3* db = nullptr;
        // Stays in place when the file cannot be opened or the key has no row, which keeps those
        // cases apart from a stored empty string.
        std::string text = "<missing>";
        if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?1", -1, &s, nullptr);
            sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(s) == SQLITE_ROW)
                text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            // The statement must be finalized first: sqlite3_close refuses to close a connection
            // that still has one. The close itself stands outside the if because a failed open can
            // still leave a handle to release.
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return text;
    }

    fs::path dir_, file_;
};

// The quote would end a string literal if the key were pasted into the SQL text, and the rest
// would then run as a statement. It reads back intact only if the store passes keys as data.
const std::string kTrickyKey = "x'); DROP TABLE settings; --";
const std::string kTrickyValue = "it's \"quoted\", ünïcode, and\nnew lines";

}  // namespace

TEST_F(SettingsStore, should_keep_values_across_a_restart_of_the_process) {
    int status = inChildProcess([&] {
        Settings s(file_);
        s.setInt("coins", 1250);
        s.setInt("negative", -7);
        s.setFloat("volume", 0.3f);
        s.setString("name", "Bas");
        s.setString(kTrickyKey, kTrickyValue);
        s.setString("empty", "");
        s.save();
        die();
    });
    ASSERT_EQ(status, 0);
    Settings s(file_);
    EXPECT_EQ(s.getInt("coins"), 1250);
    EXPECT_EQ(s.getInt("negative"), -7);
    EXPECT_EQ(s.getFloat("volume"), 0.3f);  // exact: the text reads back to the same float
    EXPECT_EQ(s.getString("name"), "Bas");
    EXPECT_EQ(s.getString(kTrickyKey), kTrickyValue);
    // An empty string is a stored value, not an absent one, so the default given below must not be
    // used.
    EXPECT_TRUE(s.hasKey("empty"));
    EXPECT_EQ(s.getString("empty", "default"), "");
    EXPECT_TRUE(s.persistent());
}

TEST_F(SettingsStore, should_lose_changes_made_after_the_last_save_when_the_process_dies) {
    int status = inChildProcess([&] {
        Settings s(file_);
        s.setInt("saved", 1);
        s.save();
        s.setInt("unsaved", 2);
        // Overwrites a key that is already on disk, so the test covers a lost update as well as a
        // lost new key.
        s.setInt("saved", 99);
        die();  // no save, no destructor
    });
    ASSERT_EQ(status, 0);
    Settings s(file_);
    EXPECT_EQ(s.getInt("saved"), 1);
    EXPECT_FALSE(s.hasKey("unsaved"));
}

TEST_F(SettingsStore, should_write_nothing_to_disk_before_save) {
    Settings writer(file_);
    writer.setInt("level", 4);
    // Set, delete and set again on one key leaves three pending changes, of which the last must
    // win both in memory and after save().
    writer.deleteKey("level");
    writer.setInt("level", 5);
    EXPECT_EQ(writer.getInt("level"), 5);
    // A second store opened on the same file sees only what is on disk, while writer still holds
    // the change in memory.
    EXPECT_FALSE(Settings(file_).hasKey("level"));
    writer.save();
    EXPECT_EQ(Settings(file_).getInt("level"), 5);
}

TEST_F(SettingsStore, should_keep_the_kind_of_each_value) {
    {
        Settings s(file_);
        s.setInt("i", 3);
        s.setFloat("f", 2.5f);
        s.setString("s", "7");
        s.save();
    }
    Settings s(file_);
    // Asked for another kind, a value reads as the default, as it did before the restart.
    EXPECT_EQ(s.getInt("f", -1), -1);
    EXPECT_EQ(s.getInt("s", -1), -1);
    EXPECT_EQ(s.getFloat("i", -1), -1);
    EXPECT_EQ(s.getString("i", "def"), "def");
    EXPECT_EQ(s.getInt("i"), 3);
    EXPECT_EQ(s.getFloat("f"), 2.5f);
    EXPECT_EQ(s.getInt("missing", 42), 42);
    // Setting a key replaces its kind along with its value, so the int that was there no longer
    // answers getInt.
    s.setString("i", "now text");
    EXPECT_EQ(s.getInt("i", -1), -1);
    EXPECT_EQ(s.getString("i"), "now text");
}

TEST_F(SettingsStore, should_persist_deletions) {
    {
        Settings s(file_);
        s.setInt("a", 1);
        s.setInt("b", 2);
        s.setInt("c", 3);
        s.save();
        // The key was saved before, so this second save has to remove an existing row, not just
        // drop a pending change.
        s.deleteKey("a");
        s.save();
    }
    {
        Settings s(file_);
        EXPECT_FALSE(s.hasKey("a"));
        EXPECT_EQ(s.getInt("b"), 2);
        // Removes b and c, which came from the file and were not set through this object.
        s.deleteAll();
        s.setInt("d", 4);  // set after deleteAll in the same save survives it
        EXPECT_FALSE(s.hasKey("b"));
        s.save();
    }
    Settings s(file_);
    EXPECT_FALSE(s.hasKey("b"));
    EXPECT_FALSE(s.hasKey("c"));
    EXPECT_EQ(s.getInt("d"), 4);
}

TEST_F(SettingsStore, should_write_numbers_with_a_point_whatever_the_locale) {
    // A C++ global locale with a decimal comma (always possible) and, when installed, a C locale with one.
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // Under this locale a stream would write 0.75 as "0,75" and 1234567 as "1.234.567". The locale
    // object owns the facet and deletes it, so the new needs no matching delete.
    std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    // Passing nullptr only queries the current locale. The result is copied because a later
    // setlocale call may overwrite the buffer it points to.
    std::string cBefore = std::setlocale(LC_ALL, nullptr);
    bool cComma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    {
        Settings s(file_);
        s.setFloat("volume", 0.75f);
        s.setFloat("big", -12345.5f);
        s.setInt("coins", 1234567);
        s.save();
    }
    EXPECT_EQ(textOnDisk("volume"), "0.75");
    EXPECT_EQ(textOnDisk("big"), "-12345.5");
    EXPECT_EQ(textOnDisk("coins"), "1234567");
    Settings s(file_);
    EXPECT_EQ(s.getFloat("volume"), 0.75f);
    EXPECT_EQ(s.getFloat("big"), -12345.5f);
    // Both locales belong to the whole process and would leak into later tests. The checks above
    // are EXPECT, not ASSERT, so a mismatch does not return before this point.
    std::setlocale(LC_ALL, cBefore.c_str());
    std::locale::global(before);
    if (!cComma) GTEST_SKIP() << "de_DE.UTF-8 is not installed; checked under a comma C++ locale only";
}

TEST_F(SettingsStore, should_move_a_broken_file_aside_and_start_empty) {
    // Two kinds of damage: not a database at all, and a database header followed by garbage.
    std::string notADatabase(4096, 'x');
    // The explicit length keeps the zero byte that ends the 16-byte header; built from the literal
    // alone, the string would stop after 15 characters.
    std::string brokenDatabase = std::string("SQLite format 3\0", 16) + std::string(8192, '\xee');
    int round = 0;
    for (const std::string& bytes : {notADatabase, brokenDatabase}) {
        // The extra braces hold a temporary stream that closes at the end of the statement, so all
        // bytes are in the file before Settings opens it.
        SCOPED_TRACE(round);
        { std::ofstream(file_, std::ios::binary) << bytes; }
        engine::log::Capture capture;
        Settings s(file_);
        EXPECT_FALSE(s.hasKey("anything"));
        EXPECT_TRUE(capture.contains("error: settings: cannot read"));
        // The broken file is kept, byte for byte, and an earlier broken copy is not overwritten.
        fs::path aside =
            round == 0 ? fs::path(file_.string() + ".corrupt") : fs::path(file_.string() + ".corrupt.1");
        std::ifstream in(aside, std::ios::binary);
        std::stringstream kept;
        kept << in.rdbuf();
        EXPECT_EQ(kept.str(), bytes);
        // The new store works.
        s.setInt("fresh", round);
        s.save();
        EXPECT_TRUE(s.persistent());
        EXPECT_EQ(Settings(file_).getInt("fresh", -1), round);
        ++round;
    }
}

TEST_F(SettingsStore, should_keep_values_in_memory_without_a_file) {
    Settings memory{fs::path{}};
    memory.setInt("a", 1);
    memory.save();
    EXPECT_EQ(memory.getInt("a"), 1);
    EXPECT_FALSE(memory.persistent());

    Settings profile(file_);
    // Opening a store on a file does not make it current; until setCurrent is called, current()
    // gives the in-memory fallback.
    Settings& fallback = Settings::current();
    EXPECT_NE(&fallback, &profile);
    EXPECT_FALSE(fallback.persistent());
    Settings::setCurrent(&profile);
    EXPECT_EQ(&Settings::current(), &profile);
    // profile is a local object, so current() would be left pointing at a dead store without this
    // reset. Passing nullptr brings back the very same fallback object.
    Settings::setCurrent(nullptr);
    EXPECT_EQ(&Settings::current(), &fallback);
}
