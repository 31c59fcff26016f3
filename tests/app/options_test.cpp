#include <gtest/gtest.h>

#include "support/process.hpp"

using testsupport::runProcess;
using testsupport::TempDir;

TEST(WijkProgram, should_run_headless_for_the_given_game_seconds_and_exit_zero) {
    TempDir home;
    auto r = runProcess({WIJK_GAME_EXE, "--headless", "--seconds", "2", "--no-demo"},
                        {{"XDG_DATA_HOME", home.path()}});
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(WijkProgram, should_refuse_a_wrong_option_with_one_line_and_exit_two) {
    TempDir home;
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"--bogus"}}, {{"--dt", "abc"}}, {{"--profile", "../elsewhere"}}, {{"--log-level", "loud"}}};
    for (auto& c : cases) {
        std::vector<std::string> args{WIJK_GAME_EXE};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = runProcess(args, {{"XDG_DATA_HOME", home.path()}});
        EXPECT_EQ(r.exitCode, 2) << c.args[0];
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
    }
}

TEST(WijkProgram, should_say_why_and_exit_non_zero_when_the_embedded_cloud_cannot_start) {
    TempDir home;
    // The cloud's data folder is a plain file, so the embedded cloud cannot keep its store there.
    ASSERT_EQ(runProcess({"/bin/mkdir", "-p", home.path() + "/wijk"}).exitCode, 0);
    ASSERT_EQ(runProcess({"/usr/bin/touch", home.path() + "/wijk/cloud"}).exitCode, 0);
    auto r = runProcess({WIJK_GAME_EXE, "--headless", "--seconds", "1"}, {{"XDG_DATA_HOME", home.path()}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("wijk: the embedded cloud could not start"), std::string::npos) << r.output;
}
