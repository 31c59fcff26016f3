#pragma once
// A program run as a child of this process (posix_spawn, no shell between), stopped when the
// handle goes: SIGTERM, a bounded wait, then SIGKILL.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cloud {

class ChildProcess {
public:
    // Starts program with args (each passed as it stands; program itself is the first argument the
    // child sees). It inherits the environment and the standard streams, no other descriptor.
    // Throws std::runtime_error when it cannot be started.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args);
    ~ChildProcess();  // stop()
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Its exit status (as waitpid gives it) once it has ended; none while it runs.
    std::optional<int> ended();
    // Asks it to end (SIGTERM), waits up to grace, then ends it (SIGKILL) and waits for that.
    // Returns its exit status; at once when it has ended already. Idempotent.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    bool waitFor(std::chrono::milliseconds limit);  // true once it has ended within limit
    pid_t pid_ = -1;
    int pidfd_ = -1;  // to wait on it with a deadline
    std::optional<int> status_;
};

}  // namespace cloud
