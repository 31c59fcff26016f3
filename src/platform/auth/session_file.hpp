#pragma once
// The kept sign-in session of a device profile: the file session.json in the profile folder, holding
// the user id and the refresh token. The refresh token is a secret: it is never logged, and the file
// is written with mode 0600, atomically (a temporary file renamed into place).

#include <filesystem>
#include <string>
#include <string_view>

namespace auth {

struct Session {
    std::string userId;
    std::string refreshToken;  // secret
};

struct LoadedSession {
    enum class State {
        Absent,      // no file: nobody has signed in on this profile yet
        Loaded,      // session holds the kept user id and refresh token
        Unreadable,  // the file exists but is not a session; problem says why (no secrets)
    };
    State state = State::Absent;
    Session session;
    std::string problem;
};

LoadedSession loadSession(const std::filesystem::path& file);

// Writes session to file: a temporary file with mode 0600 in the same folder, flushed to disk, then
// renamed over file. Throws std::runtime_error (naming the file, never the token) when it cannot.
void saveSession(const std::filesystem::path& file, const Session& session);

// Renames file to file + suffix (replacing an older one of that name) and returns the new path.
// Throws std::runtime_error when it cannot.
std::filesystem::path setSessionAside(const std::filesystem::path& file, std::string_view suffix);

}  // namespace auth
