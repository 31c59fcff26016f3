/*
 * Runs a program as a child process with its output captured through a pipe, and makes temporary
 * folders that are removed with their object. The parent reads until end of file, an error or the
 * deadline, sending an optional signal once a given text has appeared, and then reaps the child
 * and reads its exit code.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace testsupport {

ProcessResult runProcess(const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env,
                         std::chrono::seconds limit, const std::optional<SignalWhen>& signalWhen) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from
        // the parent, which exit would run and flush a second time.
        _exit(127);
    }
    // A pipe reports end of file only when all its write ends are closed, so keeping this one open
    // would leave the loop waiting until the deadline.
    close(fds[1]);
    ProcessResult r;
    auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // A wait is cut to 1000 ms at most so the deadline is looked at again: 120000 ms left
        // waits 1000, 300 ms left waits 300.
        int n = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n < 0) break;
        if (n == 0) continue;
        ssize_t got = read(fds[0], buf, sizeof buf);
        if (got <= 0) break;
        r.output.append(buf, static_cast<std::size_t>(got));
        // The whole output is searched, not just the new bytes, so a text split over two reads is
        // still found.
        if (signalWhen && !r.signalled && r.output.find(signalWhen->after) != std::string::npos) {
            kill(pid, signalWhen->signal);
            r.signalled = true;
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code, so exitCode keeps its -1.
    if (!r.timedOut && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    return r;
}

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // real path afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "wijk-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace testsupport
