/*
 * Checks where the engine puts its data and which profile names it accepts. The paths depend on
 * HOME and XDG_DATA_HOME, so the fixture points HOME at a fresh temporary folder, clears the other
 * variable, and puts both back afterwards. Environment variables belong to the whole process, so
 * these tests must not run beside others in the same process that read them.
 */
#include "platform/engine/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace fs = std::filesystem;
namespace paths = engine::paths;

namespace {

// Points HOME at a temporary folder and restores HOME and XDG_DATA_HOME afterwards.
class DataPaths : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto& [name, value] : saved_)
            if (const char* v = std::getenv(name)) value = v;
        std::string pattern = (fs::temp_directory_path() / "wijk-paths-XXXXXX").string();
        // mkdtemp writes the name it chose over the X characters, so pattern has to be a string of
        // its own that can be changed, and root_ is taken from it afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        setenv("HOME", root_.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        fs::remove_all(root_);
    }
    // An empty optional means the variable was not set, which differs from set to an empty string;
    // TearDown unsets the first and restores the second.
    std::pair<const char*, std::optional<std::string>> saved_[2] = {{"HOME", {}}, {"XDG_DATA_HOME", {}}};
    fs::path root_;
};

}  // namespace

TEST_F(DataPaths, should_follow_the_xdg_data_home_rules) {
    fs::path fallback = root_ / ".local/share/wijk";
    EXPECT_EQ(paths::dataHome(), fallback);  // unset
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(paths::dataHome(), fs::path("/srv/data/wijk"));
    setenv("XDG_DATA_HOME", "", 1);  // empty: as if unset
    EXPECT_EQ(paths::dataHome(), fallback);
    setenv("XDG_DATA_HOME", "relative/data", 1);  // relative: ignored
    EXPECT_EQ(paths::dataHome(), fallback);
    EXPECT_EQ(paths::cloudDir(), fallback / "cloud");
    unsetenv("HOME");  // the password database still knows a home
    // The home found this way depends on the user running the tests, so just its form can be
    // checked.
    EXPECT_TRUE(paths::dataHome().is_absolute());
}

TEST_F(DataPaths, should_refuse_profile_names_that_are_not_a_plain_segment) {
    // The longest name allowed is 64 characters, so 65 is the first length refused. The last entry
    // gives its length, since without it the string would end at the zero byte and become the
    // valid name "a".
    const std::string bad[] = {"",
                               "../x",
                               "a/b",
                               "..",
                               ".",
                               "a b",
                               "a\\b",
                               "naïve",
                               "x\n",
                               std::string(65, 'p'),
                               std::string("a\0b", 3)};
    for (const std::string& name : bad) {
        EXPECT_FALSE(paths::validProfileName(name)) << name;
        // Catches the exception by hand because the message is checked too: it has to say that the
        // profile name is at fault.
        try {
            paths::profileDir(name);
            ADD_FAILURE() << "accepted '" << name << "'";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("profile name"), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(fs::exists(root_ / ".local"));  // nothing was created for a refused name
    for (const std::string& name : {std::string("default"), std::string("Player_2-b"), std::string(64, 'p')})
        EXPECT_TRUE(paths::validProfileName(name)) << name;
}

TEST_F(DataPaths, should_create_a_private_profile_folder_on_demand) {
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    fs::path dir = paths::profileDir("second-phone");
    EXPECT_EQ(dir, root_ / "data/wijk/profiles/second-phone");
    ASSERT_TRUE(fs::is_directory(dir));
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. 0700 gives access to the owner
    // and none to group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(paths::profileDir("second-phone"), dir);  // again: the same folder, no error
}
