/*
 * Works out where the game's files live for the current user and checks profile names before they
 * become folder names. The paths all start from dataHome(), which takes an absolute XDG_DATA_HOME
 * first and falls back on the home folder; profileDir() is the one function here that creates
 * anything on disk.
 */
#include "platform/engine/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace engine::paths {

namespace fs = std::filesystem;

namespace {

// An environment variable that holds an absolute path, or empty. Relative values are ignored, as the
// XDG base directory rules say.
fs::path absoluteFromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return {};
    fs::path p(value);
    return p.is_absolute() ? p : fs::path{};
}

fs::path homeDir() {
    fs::path home = absoluteFromEnv("HOME");
    if (!home.empty()) return home;
    // getpwuid() gives null when the user has no entry, so both the entry and its folder are
    // tested before use.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    throw std::runtime_error("cannot find the home folder: HOME is not set and the user has no home entry");
}

}  // namespace

fs::path dataHome() {
    fs::path xdg = absoluteFromEnv("XDG_DATA_HOME");
    if (!xdg.empty()) return xdg / "wijk";
    return homeDir() / ".local" / "share" / "wijk";
}

// Neither '.' nor '/' passes, so a name such as "../x" cannot lead out of the profiles folder.
bool validProfileName(std::string_view profile) {
    if (profile.empty() || profile.size() > 64) return false;
    for (char c : profile) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-';
        if (!ok) return false;
    }
    return true;
}

fs::path profileDir(std::string_view profile) {
    if (!validProfileName(profile))
        throw std::invalid_argument("invalid profile name '" + std::string(profile) +
                                    "': use 1 to 64 letters, digits, '_' or '-'");
    fs::path dir = dataHome() / "profiles" / std::string(profile);
    // The mode is set on creation; a folder that already exists keeps the one it has.
    if (!fs::exists(dir)) {
        fs::create_directories(dir);
        // The profile keeps the sign-in session: only its owner may read it.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
    }
    return dir;
}

fs::path cloudDir() {
    return dataHome() / "cloud";
}

}  // namespace engine::paths
