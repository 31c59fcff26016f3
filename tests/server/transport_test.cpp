// The HTTP transport's deadlines, on a bare transport with short limits: what each deadline closes,
// and what it must leave open. Every wait is bounded.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "raw_http.hpp"
#include "server/lib/http_transport.hpp"

namespace cloudtest {
namespace {

using namespace std::chrono_literals;

class TransportDeadlines : public ::testing::Test {
protected:
    void SetUp() override {
        cloud::http::Limits limits;
        limits.headDeadline = 300ms;
        limits.bodyDeadline = 300ms;
        limits.idleTimeout = 800ms;
        limits.threads = 2;
        limits.blockingThreads = 2;
        auto handler = [](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/slow") std::this_thread::sleep_for(700ms);  // longer than any deadline
            if (req.path == "/none") return;                               // sets no status
            res.status = 200;
            res.set_content("ok:" + req.body, "text/plain");
        };
        auto dispatch = [](const httplib::Request& req) {
            return req.path == "/slow" ? cloud::http::Run::blockingPool : cloud::http::Run::loop;
        };
        transport_ = std::make_unique<cloud::http::Transport>(limits, handler, nullptr, dispatch);
        port_ = transport_->start("127.0.0.1", 0);
    }
    void TearDown() override { transport_->stop(); }

    int port_ = 0;
    std::unique_ptr<cloud::http::Transport> transport_;
};

TEST_F(TransportDeadlines, should_close_a_connection_that_stalls_while_idle_in_its_head_or_in_its_body) {
    struct Case {
        const char* what;
        std::string sent;
    };
    const Case cases[] = {
        {"nothing sent", ""},
        {"a head without its end", "GET /x HTTP/1.1\r\nHost: a\r\n"},
        {"a body shorter than its length", "PUT /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"},
        {"idle after an answer", "GET /x HTTP/1.1\r\nHost: a\r\n\r\n"},
    };
    for (const Case& c : cases) {
        RawConnection conn(port_);
        ASSERT_TRUE(conn.connected()) << c.what;
        if (!c.sent.empty()) conn.send(c.sent);
        EXPECT_TRUE(conn.closedByPeer(20s)) << c.what;
    }
}

TEST_F(TransportDeadlines, should_renew_the_deadline_with_each_request_and_not_run_it_while_a_handler_works) {
    // Requests closer together than the idle time keep one connection open past it.
    RawConnection conn(port_);
    for (int i = 0; i < 6; ++i) {
        conn.send("GET /x HTTP/1.1\r\nHost: a\r\n\r\n");
        ASSERT_EQ(statusesOf(conn.readAnswers(1)), std::vector<int>{200}) << "request " << i;
        std::this_thread::sleep_for(150ms);
    }
    // A handler that takes longer than any deadline still answers, on the same connection.
    conn.send("GET /slow HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(bodiesOf(conn.readAnswers(1)), std::vector<std::string>{"ok:"});
    conn.send("PUT /slow HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi");
    EXPECT_EQ(bodiesOf(conn.readAnswers(1)), std::vector<std::string>{"ok:hi"});
    conn.send("GET /x HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(statusesOf(conn.readAnswers(1)), std::vector<int>{200});
}

// A handler that sets no status is a fault of its own: answered 500, the transport goes on serving.
TEST_F(TransportDeadlines, should_answer_500_for_a_handler_that_sets_no_status) {
    RawConnection conn(port_);
    conn.send("GET /none HTTP/1.1\r\nHost: a\r\n\r\nGET /x HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_EQ(statusesOf(conn.readAnswers(2)), (std::vector<int>{500, 200}));
}

}  // namespace
}  // namespace cloudtest
