/*
 * Reads, writes and renames the JSON file that holds a sign-in session. Loading reports a bad file
 * through state and problem, while saving and renaming throw. Saving goes through a temporary
 * file, so a reader sees either the old session or the whole new one.
 */
#include "platform/auth/session_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace auth {

namespace {

// 65536 bytes; a larger file is reported as Unreadable without being read.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

std::runtime_error fileError(std::string_view what, const std::filesystem::path& file, int error) {
    return std::runtime_error(std::string(what) + " " + file.string() + ": " + std::strerror(error));
}

void writeAll(int fd, const std::string& text, const std::filesystem::path& file) {
    std::size_t done = 0;
    // write() may take only part: if 60 of 100 bytes go out, the next round starts at offset 60
    // with 40 left.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw fileError("cannot write", file, errno);
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

LoadedSession loadSession(const std::filesystem::path& file) {
    LoadedSession out;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return out;
    // Set ahead of the checks, so each early return below reports Unreadable; only passing them
    // all changes it to Loaded.
    out.state = LoadedSession::State::Unreadable;
    auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxFileBytes) {
        out.problem = ec ? ec.message() : "the file is too large";
        return out;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        out.problem = std::strerror(errno);
        return out;
    }
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, malformed text gives a discarded value, which is not an object and
    // fails the next check.
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (!json.is_object()) {
        out.problem = "the file is not a JSON object";
        return out;
    }
    auto userId = json.find("userId");
    auto token = json.find("refreshToken");
    if (userId == json.end() || !userId->is_string() || token == json.end() || !token->is_string() ||
        token->get_ref<const std::string&>().empty()) {
        out.problem = "the file has no user id and refresh token";
        return out;
    }
    out.state = LoadedSession::State::Loaded;
    out.session = Session{userId->get<std::string>(), token->get<std::string>()};
    return out;
}

void saveSession(const std::filesystem::path& file, const Session& session) {
    // The replace handler substitutes invalid UTF-8, where the default one would throw.
    std::string text =
        nlohmann::json{{"userId", session.userId}, {"refreshToken", session.refreshToken}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    // The process id keeps two running games from writing the same temporary file.
    std::filesystem::path temp = file;
    temp += ".tmp." + std::to_string(::getpid());

    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw fileError("cannot create", temp, errno);
    try {
        // The mode given to open() counts only when it creates the file; this also covers a
        // leftover one.
        if (::fchmod(fd, 0600) != 0) throw fileError("cannot protect", temp, errno);
        writeAll(fd, text, temp);
        // Flushed before the rename, or a crash could leave the final name on incomplete data.
        if (::fsync(fd) != 0) throw fileError("cannot flush", temp, errno);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        // Saved first, because unlink() may change errno.
        int error = errno;
        ::unlink(temp.c_str());
        throw fileError("cannot write", temp, error);
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        throw fileError("cannot replace", file, error);
    }
    // Make the rename itself survive a crash.
    int dir = ::open(file.parent_path().empty() ? "." : file.parent_path().c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure from here on is ignored: the new file is already in place.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::filesystem::path setSessionAside(const std::filesystem::path& file, std::string_view suffix) {
    std::filesystem::path aside = file;
    // += appends to the file name itself, where / would add a folder level.
    aside += std::string(suffix);
    if (::rename(file.c_str(), aside.c_str()) != 0) throw fileError("cannot rename", file, errno);
    return aside;
}

}  // namespace auth
