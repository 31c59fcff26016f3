#pragma once
// Runs a program for a test: arguments, extra environment, a bounded wait; collects its output.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exitCode = -1;   // -1 when it had to be killed at the deadline
    std::string output;  // standard output and standard error, interleaved
    bool timedOut = false;
    bool signalled = false;  // the SignalWhen signal was sent
};

// A signal sent to the program once, as soon as its output holds `after`.
struct SignalWhen {
    int signal;
    std::string after;
};

// Runs args[0] with args, the current environment plus env, and waits at most `limit`.
ProcessResult runProcess(const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env = {},
                         std::chrono::seconds limit = std::chrono::seconds(120),
                         const std::optional<SignalWhen>& signalWhen = std::nullopt);

// A fresh temporary folder, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace testsupport
