/*
 * Reads a secret from its file and makes the file first when it is missing. An existing name goes
 * straight to readPrivate(); otherwise the content is written to a temporary file, synced and
 * linked to the final name. If another process was first, its file is read instead, so both end up
 * with the same secret.
 */
#include "private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "crypto.hpp"

namespace cloud {

namespace {

// Adds the text of the current errno, so it has to be called before another system call changes
// that.
std::runtime_error fileError(std::string_view what, const std::filesystem::path& file, std::string_view why) {
    return std::runtime_error(std::string(what) + " " + file.string() + ": " + std::string(why) + " (" +
                              std::strerror(errno) + ")");
}

// Owns a descriptor and closes it on each way out of the scope, thrown errors included. Copying is
// off because two owners would close it twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string readPrivate(const std::filesystem::path& file, std::string_view what, std::size_t maxBytes) {
    // O_NOFOLLOW refuses a symbolic link as the last part of the path. The checks below use the
    // descriptor, not the name, so they concern the very file that is read.
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) throw fileError(what, file, "cannot be opened");
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw fileError(what, file, "is not a regular file");
    // 077 covers the bits of group and others: 0640 leaves 040 and is narrowed, 0600 leaves 0.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0) throw fileError(what, file, "is readable by others");
    std::string content(maxBytes + 1, '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        ssize_t n = ::read(fd.get(), content.data() + got, content.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw fileError(what, file, "cannot be read");
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    content.resize(got);
    return content;
}

}  // namespace

std::string loadOrCreatePrivateFile(const std::filesystem::path& file, std::string_view what,
                                    std::size_t maxBytes, const std::function<std::string()>& make) {
    if (::access(file.c_str(), F_OK) == 0) return readPrivate(file, what, maxBytes);

    std::filesystem::path temp = file;
    // The temporary file lies in the same folder, as link() cannot cross file systems.
    temp += ".new-" + crypto::base64UrlEncode(crypto::randomBytes(6));
    std::string content = make();
    {
        Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.get() < 0) throw fileError(what, temp, "cannot be created");
        // A short write counts as a failure, and the sync comes before the link so that the final
        // name is given to complete content.
        bool ok = ::write(fd.get(), content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
                  ::fsync(fd.get()) == 0;
        if (!ok) {
            ::unlink(temp.c_str());
            throw fileError(what, temp, "cannot be written");
        }
    }
    // link() refuses to replace a file another process put in place meanwhile.
    int linked = ::link(temp.c_str(), file.c_str());
    // unlink() may overwrite errno, and the branch below depends on link()'s own.
    int linkErrno = errno;
    ::unlink(temp.c_str());
    if (linked != 0) {
        errno = linkErrno;
        if (linkErrno == EEXIST) return readPrivate(file, what, maxBytes);
        throw fileError(what, file, "cannot be created");
    }
    return content;
}

}  // namespace cloud
