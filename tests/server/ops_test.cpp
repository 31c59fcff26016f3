// The operator's and the protocol's corners of wijk-cloud, in process: increments, print and
// format parameters, the export form, CORS, a refused body read to its end, health and metrics.

#include <algorithm>
#include <fstream>
#include <thread>
#include <vector>

#include "cloud_fixture.hpp"
#include "raw_http.hpp"

namespace cloudtest {
namespace {

using nlohmann::json;

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class CloudValues : public CloudServerTest {};

TEST_F(CloudValues, should_add_an_increment_to_the_number_stored_and_put_it_in_place_of_anything_else) {
    // One value of each kind to add to. big is the largest signed 64-bit integer, so adding 1 to
    // it has to leave the whole numbers.
    ASSERT_EQ(client().put("/v.json", R"({"int":5,"float":1.5,"text":"x","obj":{"a":1},"big":9223372036854775807})")
                  .status,
              200);
    // The cases run in order on the same store: int goes from 5 to 7 and then from 7 to -3. Text,
    // an object or a missing value counts as nothing to add to, so the increment itself is stored.
    struct Case {
        std::string at, by, expected;
    } cases[] = {
        {"int", "2", "7"},           {"int", "-10", "-3"},        {"float", "1", "2.5"},
        {"missing", "3", "3"},       {"text", "4", "4"},          {"obj", "0.5", "0.5"},
        {"big", "1", "9.223372036854776e+18"},  // leaves 64 bits: no longer whole
    };
    for (const Case& c : cases) {
        Answer a = client().put("/v/" + c.at + ".json", R"({".sv":{"increment":)" + c.by + "}}");
        EXPECT_EQ(a.status, 200) << c.at;
        EXPECT_EQ(a.body, c.expected) << c.at;  // the answer carries the value stored
        EXPECT_EQ(client().get("/v/" + c.at + ".json").body, c.expected) << c.at;
    }
    // Inside a larger value, in a multi-path update beside a timestamp, and in a new child.
    Answer patched = client().patch("/v.json", R"({"int":{".sv":{"increment":1}},"n/at":{".sv":"timestamp"}})");
    ASSERT_EQ(patched.status, 200) << patched.body;
    // The table left int at -3, so one more makes -2. The answer to a multi-path update keeps n/at
    // as a single key, the way it was sent.
    EXPECT_EQ(patched.json()["int"], -2);
    EXPECT_TRUE(patched.json()["n/at"].is_number_integer());
    EXPECT_EQ(client().post("/list.json", R"({"n":{".sv":{"increment":4}}})").status, 200);
    // The key of a posted child is made by the server, so the test takes the first child whatever
    // it is called.
    EXPECT_EQ(client().get("/list.json").json().begin().value(), json::parse(R"({"n":4})"));

    // Spelt with escapes, it is still an increment (and goes the way that plans it again when needed).
    EXPECT_EQ(client().put("/v/int.json", R"({".sv":{"incr\u0065ment":1}})").body, "-1");
    // An amount that is text, an amount that is null, and an operation that does not exist.
    for (const char* bad : {R"({".sv":{"increment":"1"}})", R"({".sv":{"increment":null}})", R"({".sv":{"decrement":1}})"})
        EXPECT_EQ(client().put("/v/int.json", bad).status, 400) << bad;
    EXPECT_EQ(client().get("/v/int.json").body, "-1");  // a refused increment changes nothing
}

TEST_F(CloudValues, should_count_every_increment_of_concurrent_writers) {
    constexpr int kWriters = 8, kEach = 25;
    std::vector<std::thread> writers;
    // Each thread writes only its own element and the vector never changes size, so no lock is
    // needed. Failures are counted here and judged after the join.
    std::vector<int> failures(kWriters, 0);
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([this, w, &failures] {
            // Every writer has a client of its own, so the requests really reach the server side
            // by side.
            CloudClient c(port());
            for (int i = 0; i < kEach; ++i) {
                // Half of them a multi-path update that also counts a second value.
                Answer a = w % 2 == 0 ? c.put("/counter/n.json", R"({".sv":{"increment":1}})")
                                      : c.patch("/counter.json", R"({"n":{".sv":{"increment":1}},"m":{".sv":{"increment":2}}})");
                if (a.status != 200) ++failures[w];
            }
        });
    for (auto& t : writers) t.join();
    EXPECT_EQ(std::count(failures.begin(), failures.end(), 0), kWriters);
    // n gets 8 × 25 = 200 single steps. m is raised by the 4 odd writers only, 25 times by 2,
    // which is 200 as well. Two writers starting from the same old number would leave a smaller
    // sum.
    EXPECT_EQ(client().get("/counter.json").json(), json({{"n", kWriters * kEach}, {"m", kWriters / 2 * kEach * 2}}));
}

class CloudValuesUnderRules : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override {
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before its path goes into the options.
        std::ofstream(rules_.path() + "/rules.json")
            << R"({"rules": {".read": true, "n": {".write": true, ".validate": "newData.val() <= 3"}}})";
        o.rulesFile = rules_.path() + "/rules.json";
    }
    testsupport::TempDir rules_;
};

TEST_F(CloudValuesUnderRules, should_judge_an_increment_by_the_value_it_makes) {
    // The rule looks at newData, the sum, and not at the 1 that was sent, so the steps to 1, 2 and
    // 3 pass and only the fourth is refused.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(client().put("/n.json", R"({".sv":{"increment":1}})").body, std::to_string(i));
    EXPECT_EQ(client().put("/n.json", R"({".sv":{"increment":1}})").status, 401);  // 4 > 3
    // 3 - 3 = 0 also shows that the refused step left 3 in place; had 4 been stored, the answer
    // would be 1.
    EXPECT_EQ(client().put("/n.json", R"({".sv":{"increment":-3}})").body, "0");
}

TEST_F(CloudValues, should_answer_print_pretty_laid_out_and_print_silent_with_204_and_no_body) {
    ASSERT_EQ(client().put("/p.json", R"({"b":{"c":[1,2]},"a":"x"})").status, 200);
    Answer pretty = client().get("/p.json?print=pretty");
    EXPECT_EQ(pretty.status, 200);
    // Keys come out in order, a before b although b was sent first, with two spaces for each level
    // and no line end after the last brace.
    EXPECT_EQ(pretty.body, "{\n  \"a\": \"x\",\n  \"b\": {\n    \"c\": [\n      1,\n      2\n    ]\n  }\n}");
    EXPECT_EQ(json::parse(pretty.body), client().get("/p.json").json());
    for (const char* method : {"GET", "PUT", "PATCH", "POST", "DELETE"}) {
        // PATCH needs an object of children, while a plain 1 does for the other methods. The first
        // GET finds nothing at the path and must still be a 204.
        Answer silent = client().send(method, std::string("/s.json?print=silent"), method == std::string("PATCH") ? R"({"a":1})" : "1");
        EXPECT_EQ(silent.status, 204) << method;
        EXPECT_EQ(silent.body, "") << method;
    }
    EXPECT_EQ(client().put("/q.json?print=pretty", R"({"a":1})").body, "{\n  \"a\": 1\n}");
}

TEST_F(CloudValues, should_take_the_export_form_with_priorities_and_give_it_back_as_the_values) {
    // Priorities appear in three places: beside ordinary children (p1), beside a plain .value
    // (hats) and beside a .value that is itself an object (p2). All are dropped and each .value
    // takes the place of its wrapper.
    const std::string exported =
        R"({"players":{"p1":{".priority":3,"name":"Ann","hats":{".value":30,".priority":1}},"p2":{".value":{"name":"Bob"},".priority":"b"}},"n":7})";
    ASSERT_EQ(client().put("/.json", exported).status, 200);
    const json values = json::parse(R"({"players":{"p1":{"name":"Ann","hats":30},"p2":{"name":"Bob"}},"n":7})");
    EXPECT_EQ(client().get("/.json?format=export").json(), values);
    EXPECT_EQ(client().get("/.json").json(), values);
    EXPECT_EQ(client().patch("/players.json", R"({"p3":{".value":1,".priority":2}})").json(), json({{"p3", 1}}));

    // Another cloud takes the export of this one as it stands.
    testsupport::TempDir other;
    cloud::ServerOptions o;
    o.dataDir = other.path();
    o.dataSeedDir = "";
    // A whole second server with a folder of its own. It is declared after the folder and so is
    // gone before the folder is removed.
    cloud::Server second(o);
    second.start();
    CloudClient secondClient(second.port());
    ASSERT_EQ(secondClient.put("/.json", client().get("/.json?format=export").body).status, 200);
    // The texts are compared, not the parsed values, so the order of the keys has to agree too.
    EXPECT_EQ(secondClient.get("/.json?format=export").body, client().get("/.json?format=export").body);

    struct Refused {
        // In turn: a priority with no value, a .value beside an ordinary child, and a .value whose
        // sibling carries nothing but a priority.
        std::string body;
    } refused[] = {{R"({"a":{".priority":1}})"}, {R"({".value":1,"b":2})"}, {R"({"a":{".value":1,"x":{".priority":1}}})"}};
    for (const Refused& r : refused) EXPECT_EQ(client().put("/r.json", r.body).status, 400) << r.body;
    EXPECT_EQ(client().get("/.json?format=xml").status, 400);
}

class CloudCors : public CloudServerTest {
protected:
    // Just one origin is allowed, so the tests can tell a match of the whole text from a match of
    // its beginning.
    void adjust(cloud::ServerOptions& o) override { o.corsOrigins = {"https://console.example"}; }
};

// The header fields of the first answer in text, names lowered.
std::map<std::string, std::string> headersOf(const std::string& text) {
    std::map<std::string, std::string> out;
    // The empty line bounds the search, so a body or a second answer further on is not read as
    // header fields.
    std::size_t end = text.find("\r\n\r\n");
    std::size_t pos = text.find("\r\n");
    // pos stands on the line end before the next field. Starting at the first one skips the status
    // line, and reaching the empty line ends the loop.
    while (pos != std::string::npos && pos < end) {
        std::size_t next = text.find("\r\n", pos + 2);
        std::string line = text.substr(pos + 2, next - pos - 2);
        if (auto colon = line.find(':'); colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            // Expects a colon and one space before the value. If a name comes twice, the last
            // value stays.
            out[name] = line.substr(colon + 2);
        }
        pos = next;
    }
    return out;
}

std::string exchange(int port, const std::string& request) {
    RawConnection c(port);
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // nothing.
    EXPECT_TRUE(c.send(request));
    return c.readAnswers(1);
}

TEST_F(CloudCors, should_answer_a_preflight_of_an_allowed_origin_and_refuse_others) {
    auto preflight = [](const std::string& origin) {
        // An empty origin leaves the whole header field out, which makes the request an ordinary
        // OPTIONS.
        return "OPTIONS /a.json HTTP/1.1\r\nHost: x\r\n" + (origin.empty() ? "" : "Origin: " + origin + "\r\n") +
               "Access-Control-Request-Method: PUT\r\nAccess-Control-Request-Headers: content-type\r\n\r\n";
    };
    std::string allowed = exchange(port(), preflight("https://console.example"));
    EXPECT_EQ(statusesOf(allowed), std::vector<int>{204});
    auto h = headersOf(allowed);
    EXPECT_EQ(h["access-control-allow-origin"], "https://console.example");
    EXPECT_NE(h["access-control-allow-methods"].find("PUT"), std::string::npos);
    EXPECT_NE(h["access-control-allow-headers"].find("Content-Type"), std::string::npos);

    // The second origin begins with the allowed one, so comparing only the start would let it in.
    // The text null is what browsers send when a page has no origin to name.
    for (const char* origin : {"https://evil.example", "https://console.example.evil", "null"}) {
        std::string refused = exchange(port(), preflight(origin));
        EXPECT_EQ(statusesOf(refused), std::vector<int>{403}) << origin;
        EXPECT_EQ(headersOf(refused).count("access-control-allow-origin"), 0u) << origin;
    }
    std::string plain = exchange(port(), preflight(""));  // no Origin: not a preflight
    EXPECT_EQ(statusesOf(plain), std::vector<int>{204});
    EXPECT_NE(headersOf(plain)["allow"].find("PATCH"), std::string::npos);

    // The requests themselves: the allowed origin may read the answer (and its ETag), others not.
    auto get = [](const std::string& origin) {
        // The extra field asks for an ETag, so the answer has one that the allowed origin must be
        // able to read.
        return "GET /a.json HTTP/1.1\r\nHost: x\r\nOrigin: " + origin + "\r\nX-Firebase-ETag: true\r\n\r\n";
    };
    auto ok = headersOf(exchange(port(), get("https://console.example")));
    EXPECT_EQ(ok["access-control-allow-origin"], "https://console.example");
    // A script sees an ETag from another origin only if the answer names it here, and Vary keeps a
    // cache from handing one origin's answer to another.
    EXPECT_EQ(ok["access-control-expose-headers"], "ETag");
    EXPECT_EQ(ok["vary"], "Origin");
    EXPECT_EQ(headersOf(exchange(port(), get("https://evil.example"))).count("access-control-allow-origin"), 0u);
}

// Uses the base fixture directly, so the list of allowed origins is the one the server has without
// being told.
TEST_F(CloudServerTest, should_allow_no_origin_by_default) {
    std::string answer = exchange(port(), "OPTIONS /a.json HTTP/1.1\r\nHost: x\r\nOrigin: https://a.example\r\n"
                                          "Access-Control-Request-Method: GET\r\n\r\n");
    EXPECT_EQ(statusesOf(answer), std::vector<int>{403});
    EXPECT_EQ(headersOf(answer).count("access-control-allow-origin"), 0u);
}

class CloudSmallBodies : public CloudServerTest {
protected:
    // A limit of 1 KiB makes the body below about 8000 times too large.
    void adjust(cloud::ServerOptions& o) override { o.maxBodyBytes = 1024; }
};

TEST_F(CloudSmallBodies, should_let_a_client_that_sends_its_whole_body_first_read_the_413) {
    // Far more than the socket buffers hold: without reading it, the server would close on unread
    // bytes and the connection would be reset before the client reads.
    const std::string body = json(std::string(8 << 20, 'x')).dump();
    // With a length the head alone shows that the body is too large; with chunks the server has to
    // count as it reads. Both must end in the same answer.
    for (const char* framing : {"length", "chunked"}) {
        RawConnection c(port());
        std::string head = "PUT /big.json HTTP/1.1\r\nHost: x\r\n";
        std::string request = framing == std::string("length")
                                  ? head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body
                                  : head + "Transfer-Encoding: chunked\r\n\r\n" + [&] {
                                        char size[32];
                                        // The body goes as one chunk: 8 MiB and its two quotation
                                        // marks, 800002 in hex.
                                        std::snprintf(size, sizeof size, "%zx\r\n", body.size());
                                        return std::string(size) + body + "\r\n0\r\n\r\n";
                                    }();
        // Nothing is read until the whole body is out, the way a simple client behaves.
        ASSERT_TRUE(c.send(request)) << framing << ": the server closed while the body was sent";
        std::string answer = c.readAnswers(1);
        EXPECT_EQ(statusesOf(answer), std::vector<int>{413}) << framing;
    }
    EXPECT_EQ(client().get("/big.json").body, "null");
}

class CloudOperator : public CloudServerTest {};

TEST_F(CloudOperator, should_answer_healthz_to_anyone_and_metrics_to_the_admin_credential_only) {
    Answer health = client().get("/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");

    ASSERT_EQ(client().put("/m.json", "1").status, 200);
    ASSERT_EQ(client().get("/m.json").status, 200);
    std::string admin = readFile(dataDir() + "/admin-token");
    // Cuts the line end off the token read from the file; left on, it would break both the query
    // and the header field.
    admin.erase(admin.find_last_not_of("\n") + 1);
    // No credential gives 401 and a wrong one 403. This is also the one GET with 401 that the
    // metrics below must show.
    EXPECT_EQ(client().get("/metrics").status, 401);
    EXPECT_EQ(client().get("/metrics?auth=not-the-token").status, 403);
    httplib::Client bearer("127.0.0.1", port());
    auto byHeader = bearer.Get("/metrics", {{"Authorization", "Bearer " + admin}});
    ASSERT_TRUE(byHeader);
    EXPECT_EQ(byHeader->status, 200);

    Answer m = client().get("/metrics?auth=" + admin);
    ASSERT_EQ(m.status, 200);
    // The figures are exact, so they depend on the requests made above: one PUT, and one GET
    // refused with 401. Another request of either kind in this test changes the lines.
    for (const char* line : {"wijk_cloud_requests_total{method=\"PUT\",status=\"200\"} 1\n",
                             "wijk_cloud_requests_total{method=\"GET\",status=\"401\"} 1\n",
                             "# TYPE wijk_cloud_request_seconds histogram\n",
                             "wijk_cloud_request_seconds_bucket{method=\"PUT\",le=\"+Inf\"} 1\n",
                             "wijk_cloud_open_streams 0\n", "wijk_cloud_writer_queue 0\n"})
        EXPECT_NE(m.body.find(line), std::string::npos) << line << "\n" << m.body;
    auto figure = [&m](const std::string& name) {
        // The line end before the name and the space after it make the whole name match at the
        // start of a line, so TYPE lines and longer names are passed over. A figure that is absent
        // gives -1, which fails each of the checks below.
        auto at = m.body.find("\n" + name + " ");
        return at == std::string::npos ? -1.0 : std::stod(m.body.substr(at + name.size() + 2));
    };
    EXPECT_GE(figure("wijk_cloud_commit_seconds_count"), 2);  // the PUT and the health check's write
    EXPECT_GE(figure("wijk_cloud_fsync_seconds_count"), 1);
    EXPECT_GT(figure("wijk_cloud_database_bytes"), 0);
    EXPECT_EQ(m.body.find(admin), std::string::npos);  // the page never shows a token
}

}  // namespace
}  // namespace cloudtest
