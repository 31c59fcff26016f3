/*
 * Runs a child program by fork and exec, with its standard output on a pipe. What readSome takes
 * from the pipe gathers in buffer_, where firstLine looks for a newline without removing anything.
 * wait drains the same pipe until it closes, then reaps the child and sets exited_; without that
 * the destructor kills and reaps it.
 */
#include "cloud_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace cloudtest {

CloudProcess::CloudProcess(const std::vector<std::string>& args, const std::string& stderrFile,
                           long fileSizeLimit) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(fds[1], 1);
        int err = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (err >= 0) dup2(err, 2);
        close(fds[0]);
        close(fds[1]);
        // Resource limits survive exec, so the limit set here binds the program itself.
        if (fileSizeLimit >= 0) {
            rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<std::string> all{WIJK_CLOUD_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffers copied from the
        // test process.
        _exit(127);
    }
    // While the parent held this end open, reading would not see the end of output after the child
    // is gone.
    close(fds[1]);
    out_ = fds[0];
}

CloudProcess::~CloudProcess() {
    if (!exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    close(out_);
}

bool CloudProcess::readSome(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait without end.
    if (left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    ssize_t got = read(out_, chunk, sizeof chunk);
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
}

std::string CloudProcess::firstLine(std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (buffer_.find('\n') == std::string::npos)
        if (!readSome(deadline)) return "";
    return buffer_.substr(0, buffer_.find('\n'));
}

void CloudProcess::signal(int sig) {
    kill(pid_, sig);
}

int CloudProcess::wait(std::chrono::seconds limit) {
    // The output pipe closes when the program ends; read until then, bounded by the deadline.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (readSome(deadline)) {
    }
    // readSome gives false for both the end of output and the deadline; the clock tells them
    // apart. exited_ stays false here, so the destructor still kills the child.
    if (std::chrono::steady_clock::now() >= deadline) return -2;
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace cloudtest
