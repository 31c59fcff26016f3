#pragma once
// Runs the real wijk-cloud program for process-level tests: reads its standard output, sends it
// signals, waits for its exit with a deadline. Standard error goes to a file.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace cloudtest {

class CloudProcess {
public:
    // Starts WIJK_CLOUD_EXE with args; its standard error is written to stderrFile. A fileSizeLimit
    // (bytes) is set as the program's RLIMIT_FSIZE, as `ulimit -f` would.
    CloudProcess(const std::vector<std::string>& args, const std::string& stderrFile,
                 long fileSizeLimit = -1);
    ~CloudProcess();  // kills it if it still runs
    CloudProcess(const CloudProcess&) = delete;
    CloudProcess& operator=(const CloudProcess&) = delete;

    // The first line of standard output (without the newline); "" when none came before the deadline
    // or the program ended first.
    std::string firstLine(std::chrono::seconds limit = std::chrono::seconds(20));
    void signal(int sig);
    pid_t pid() const { return pid_; }
    // Exit code after it ends; -1 when it was ended by a signal, -2 when the deadline passed.
    int wait(std::chrono::seconds limit = std::chrono::seconds(20));

private:
    bool readSome(std::chrono::steady_clock::time_point deadline);  // false at end of output or deadline
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    bool exited_ = false;
};

}  // namespace cloudtest
