#pragma once
// The referee beside a test's own cloud: `wijk-referee` as a child process, signed in with the cloud's
// admin credential, judging every battle and collection until the test ends (then stopped).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/lib/server.hpp"

extern char** environ;

namespace apptest {

class RefereeBeside {
public:
    // logFile: where its output goes, for a failing test to show.
    RefereeBeside(const cloud::Server& cloud, std::string logFile) : log_(std::move(logFile)) {
        std::vector<std::string> args{std::string(WIJK_BINARY_DIR) + "/wijk-referee", "--cloud", cloud.baseUrl(),
                                      "--admin-token-file", cloud.adminTokenFile().string(), "--name",
                                      "test-referee"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    ~RefereeBeside() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    RefereeBeside(const RefereeBeside&) = delete;
    RefereeBeside& operator=(const RefereeBeside&) = delete;

    bool started() const { return pid_ > 0; }
    std::string output() const {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string log_;
    pid_t pid_ = -1;
};

}  // namespace apptest
