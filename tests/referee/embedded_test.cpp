// The embedded cloud of wijk runs with its referee beside it, as a child process that goes with it.

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <regex>

#include "support/process.hpp"

namespace {

TEST(EmbeddedReferee, should_start_with_the_embedded_cloud_and_end_with_the_game_unless_asked_not_to) {
    for (bool referee : {true, false}) {
        SCOPED_TRACE(referee ? "with" : "--no-referee");
        testsupport::TempDir home;
        std::vector<std::string> args{WIJK_GAME_EXE, "--headless", "--seconds", "1"};
        if (!referee) args.push_back("--no-referee");
        testsupport::ProcessResult r = testsupport::runProcess(args, {{"XDG_DATA_HOME", home.path()}});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::smatch started;
        const bool found = std::regex_search(r.output, started, std::regex("referee started \\(pid ([0-9]+)\\)"));
        ASSERT_EQ(found, referee) << r.output;
        if (!found) continue;
        // Stopped and waited for by the game: no such process any more.
        errno = 0;
        EXPECT_EQ(kill(std::stoi(started[1]), 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
}

}  // namespace
