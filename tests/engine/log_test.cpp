/*
 * Checks that log lines lose their secrets before they are shown or stored, that captures record
 * lines independently of the console level, and that the level filters the console. Captures
 * collect formatted lines in memory, while the helper class diverts the process's stderr to a
 * temporary file to see what was really printed. The console level is shared by the whole process,
 * so tests that change it set it to "info" again. Reading the diverted text also ends the
 * diversion.
 */
#include "platform/engine/log.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

using namespace engine;

namespace {

// Sends stderr to a temporary file while alive, so a test can read what the console got.
class StderrToFile {
public:
    StderrToFile() : file_(std::tmpfile()), saved_(dup(2)) {
        // Buffered output is pushed out first, so that it still reaches the real stderr and not
        // the file.
        std::fflush(stderr);
        dup2(fileno(file_), 2);
    }
    ~StderrToFile() {
        restore();
        std::fclose(file_);
    }
    // Restores stderr before reading, so the file is complete and later failure messages reach the
    // console. Output written after the first call is not collected.
    std::string text() {
        restore();
        std::string out;
        // The duplicated descriptor shares its offset with the file, so the position stands at the
        // end of what was written and must go back to the start.
        std::rewind(file_);
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) out.append(buf, n);
        return out;
    }

private:
    // Runs from both text() and the destructor; the -1 makes the second run do nothing. The logger
    // is flushed first, then stdio, and only then is the descriptor switched, or late lines would
    // escape to the console.
    void restore() {
        if (saved_ < 0) return;
        spdlog::default_logger()->flush();
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    // Keeps the real stderr open while descriptor 2 points at the file; -1 once it has been put
    // back.
    int saved_;
};

}  // namespace

TEST(LogRedaction, should_hide_secret_values_in_query_strings_and_json) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"GET /users/u1.json?auth=eyJhbGci.abc.def&print=silent", "GET /users/u1.json?auth=***&print=silent"},
        {"POST /v1/accounts:signUp?key=AIzaSy-123_x", "POST /v1/accounts:signUp?key=***"},
        {"grant_type=refresh_token&refresh_token=AMf-vBx", "grant_type=refresh_token&refresh_token=***"},
        {"a?idToken=t1&refreshToken=t2&id_token=t3&access_token=t4",
         "a?idToken=***&refreshToken=***&id_token=***&access_token=***"},
        {R"({"idToken": "abc.def", "refreshToken":"r1", "expiresIn":"3600"})",
         R"({"idToken": "***", "refreshToken":"***", "expiresIn":"3600"})"},
        {R"({"id_token":"a","refresh_token":"b","access_token":"c","user_id":"u"})",
         R"({"id_token":"***","refresh_token":"***","access_token":"***","user_id":"u"})"},
        {R"(body="{\"idToken\":\"abc\",\"x\":1}")", R"(body="{\"idToken\":\"***\",\"x\":1}")"},
        {R"({"idToken":"a\"b\\","x":1})", R"({"idToken":"***","x":1})"},
        {R"({"refreshToken":"cut off)", R"({"refreshToken":"***)"},
        {"Authorization: Bearer abc.def.ghi", "Authorization: Bearer ***"},
        // Not secrets: other names that merely end the same way, empty values, plain text.
        {"monkey=5&oauth=2&keys=3", "monkey=5&oauth=2&keys=3"},
        {"auth=&x=1", "auth=&x=1"},
        {R"({"key":"Building_12","idToken":null})", R"({"key":"Building_12","idToken":null})"},
        {"coins changed from 10 to 20", "coins changed from 10 to 20"},
        {"", ""},
    };
    // Prints the input on failure, since the shared loop would not show which row went wrong.
    for (const Case& c : cases) EXPECT_EQ(log::redact(c.in), c.out) << c.in;
}

TEST(LogRedaction, should_redact_every_line_before_any_sink_sees_it) {
    log::Capture capture;
    StderrToFile console;
    log::error("request ?auth=SECRET1&x=1 failed");
    log::warnf("answer {}", R"({"idToken":"SECRET2"})");
    spdlog::info("direct spdlog call with refresh_token=SECRET3");  // code that skips our functions
    // Here the secret is a format argument, so redaction has to work on the finished line and not
    // on the format string.
    spdlog::default_logger()->error("sign-in: {}", R"({"refreshToken": "SECRET4"})");
    std::string printed = console.text();
    EXPECT_EQ(printed.find("SECRET"), std::string::npos) << printed;
    EXPECT_NE(printed.find("auth=***"), std::string::npos) << printed;
    // Four calls give four lines, so the two that go straight to spdlog are captured as well.
    ASSERT_EQ(capture.lines().size(), 4u);
    for (const std::string& line : capture.lines()) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
    EXPECT_TRUE(capture.contains("error: request ?auth=***&x=1 failed"));
    EXPECT_TRUE(capture.contains("info: direct spdlog call with refresh_token=***"));
}

TEST(LogCapture, should_record_every_level_while_alive_whatever_the_console_level) {
    // Set before the captures exist, so that the debug lines below can only have been recorded
    // independently of the console level.
    log::setLevel("off");
    StderrToFile console;
    {
        log::Capture outer;
        log::debug("quiet detail");
        {
            log::Capture inner;
            log::debugf("step {}", 2);
            // The inner capture holds only what was logged during its own life, while the outer
            // one also receives that line.
            EXPECT_EQ(inner.lines(), std::vector<std::string>{"debug: step 2"});
        }
        log::error("after inner");
        EXPECT_EQ(outer.lines(),
                  (std::vector<std::string>{"debug: quiet detail", "debug: step 2", "error: after inner"}));
        outer.clear();
        EXPECT_TRUE(outer.lines().empty());
    }
    log::Capture later;
    EXPECT_FALSE(later.contains("quiet detail"));  // a new capture starts empty
    EXPECT_EQ(console.text(), "");                 // "off" silenced the console
    log::setLevel("info");
}

TEST(LogCapture, should_filter_the_console_by_level) {
    log::setLevel("warn");
    StderrToFile console;
    log::info("an info line");
    log::warn("a warning line");
    std::string printed = console.text();
    // Put back before the checks, once the console text is already in hand.
    log::setLevel("info");
    EXPECT_EQ(printed.find("an info line"), std::string::npos);
    EXPECT_NE(printed.find("a warning line"), std::string::npos);
}

TEST(LogCapture, should_take_lines_from_several_threads) {
    // Silences the console so that the thousand lines go to the capture alone.
    log::setLevel("off");
    log::Capture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 250; ++i) log::debugf("thread {} line {}", t, i);
        });
    // Joining first means that all writers are done when the lines are counted: 4 threads of 250
    // make 1000, with none lost.
    for (auto& th : threads) th.join();
    log::setLevel("info");
    EXPECT_EQ(capture.lines().size(), 1000u);
    EXPECT_TRUE(capture.contains("thread 3 line 249"));
}

TEST(LogLevel, should_refuse_unknown_level_names) {
    // Names must match exactly: upper case, longer or shorter forms and a trailing space are all
    // refused.
    for (const char* bad : {"verbose", "", "WARN", "warning", "err", "info "})
        EXPECT_THROW(log::setLevel(bad), std::invalid_argument) << bad;
    // The list ends with "info", which is therefore the level left behind.
    for (const char* good : {"trace", "debug", "warn", "error", "off", "info"})
        EXPECT_NO_THROW(log::setLevel(good));
}
