// ChildProcess: arguments passed as they stand, and a child stopped when its handle goes, by
// SIGTERM or, when it will not end, by SIGKILL after the grace time.

#include "server/lib/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/process.hpp"

namespace {

std::string waitForFile(const std::string& path) {
    for (int i = 0; i < 2000 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ChildProcess, should_pass_arguments_as_they_stand_without_a_shell) {
    testsupport::TempDir dir;
    const std::string out = dir.path() + "/args";
    // The script is the program; what it gets must be exactly the arguments given.
    cloud::ChildProcess child("/bin/sh", {"-c", "printf '%s|' \"$@\" > " + out + ".new && mv " + out + ".new " + out,
                                          "sh", "a b", "c'd", "$HOME", "*", ""});
    EXPECT_EQ(waitForFile(out), "a b|c'd|$HOME|*||");
    EXPECT_EQ(WEXITSTATUS(child.stop()), 0);
}

TEST(ChildProcess, should_stop_a_child_by_sigterm_and_one_that_ignores_it_by_sigkill) {
    testsupport::TempDir dir;
    pid_t pid = 0;
    {
        cloud::ChildProcess polite("/bin/sleep", {"60"});
        pid = polite.pid();
        EXPECT_FALSE(polite.ended());
    }
    EXPECT_NE(kill(pid, 0), 0);

    const std::string ready = dir.path() + "/ready";
    cloud::ChildProcess stubborn("/bin/sh", {"-c", "trap '' TERM; touch " + ready + "; while :; do sleep 1; done"});
    waitForFile(ready);  // its trap is set
    int status = stubborn.stop(std::chrono::milliseconds(100));
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(stubborn.stop(), status);  // once ended, stop() only tells
}

TEST(ChildProcess, should_refuse_a_program_that_cannot_be_started) {
    EXPECT_THROW(cloud::ChildProcess("/nonexistent/wijk-referee", {}), std::runtime_error);
}

}  // namespace
