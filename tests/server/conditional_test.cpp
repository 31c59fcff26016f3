// Conditional requests: a GET that asks for an ETag gets the value's, and PUT or DELETE with
// if-match lands only while the value there still has that ETag (else 412 with the current value).

#include <fstream>
#include <latch>
#include <thread>

#include "cloud_fixture.hpp"

namespace cloudtest {
namespace {

using nlohmann::json;

// The status stays -1 when no HTTP answer came, so a check against an expected status fails
// plainly instead of reading an empty result.
struct Reply {
    int status = -1;
    std::string body, etag;
    // Kept beside the text because a header that is absent and one that is empty both read as "".
    bool hasEtag = false;
};

class CloudConditional : public CloudServerTest {
protected:
    // Each call opens a client of its own, so the writer threads below can call this at the same
    // time without sharing a connection. The request is built by hand because the tests need free
    // choice of method and headers.
    Reply send(const std::string& method, const std::string& path, const std::string& body = "",
               httplib::Headers headers = {}) {
        httplib::Client http("127.0.0.1", port());
        http.set_read_timeout(10);
        httplib::Request req;
        req.method = method;
        req.path = path;
        req.body = body;
        req.headers = std::move(headers);
        if (!body.empty()) req.set_header("Content-Type", "application/json");
        auto r = http.send(req);
        if (!r) return {};
        return {r->status, r->body, r->get_header_value("ETag"), r->has_header("ETag")};
    }
    // Uses EXPECT because ASSERT macros return without a value and cannot stand in a method that
    // returns one. After a failed check the caller goes on with whatever tag came, possibly "".
    std::string etag(const std::string& path) {
        Reply r = send("GET", path, "", {{"X-Firebase-ETag", "true"}});
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.hasEtag) << path;
        return r.etag;
    }
    Reply putIf(const std::string& path, const std::string& tag, const std::string& body) {
        return send("PUT", path, body, {{"if-match", tag}});
    }
};

TEST_F(CloudConditional, should_give_one_etag_per_value_and_one_of_its_own_for_null) {
    // Without the asking header the answer carries no ETag, even where a tag exists.
    EXPECT_FALSE(send("GET", "/a.json").hasEtag);
    const std::string null = etag("/missing.json");
    EXPECT_EQ(etag("/also/missing.json"), null);

    client().put("/a.json", R"({"b": 1, "a": [true, "x"]})");
    const std::string first = etag("/a.json");
    EXPECT_NE(first, null);
    // An object with keys "0" and "1" is the same value as the array [true, "x"], and the order of
    // "a" and "b" does not count. The tag thus depends on neither the request's text nor the path.
    client().put("/c.json", R"({"a": {"1": "x", "0": true}, "b": 1})");  // the same value, written otherwise
    EXPECT_EQ(etag("/c.json"), first);
    // A write to a child must change the tag of its parent: b goes from 1 to 2 inside /a.
    client().put("/a/b.json", "2");
    EXPECT_NE(etag("/a.json"), first);
    client().put("/empty.json", R"({"x": {}})");  // stored as nothing
    EXPECT_EQ(etag("/empty.json"), null);
}

TEST_F(CloudConditional, should_write_only_while_the_etag_holds_and_answer_412_with_the_current_value) {
    client().put("/v.json", R"({"n": 1})");
    const std::string one = etag("/v.json");

    Reply ok = putIf("/v.json", one, R"({"n": 2})");
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, R"({"n":2})");
    EXPECT_EQ(ok.etag, etag("/v.json"));  // the new value's

    // Stale now: refused with what is there, its ETag, and nothing changed (PUT and DELETE alike).
    for (std::string method : {"PUT", "DELETE"}) {
        // The tag in one belongs to {"n":1}, while {"n":2} is stored by now. If the PUT landed in
        // spite of that, the next round and the read after the loop would see 3.
        Reply stale = send(method, "/v.json", method == "PUT" ? R"({"n": 3})" : "", {{"if-match", one}});
        EXPECT_EQ(stale.status, 412) << method;
        EXPECT_EQ(stale.body, R"({"n":2})");
        EXPECT_EQ(stale.etag, ok.etag);
    }
    // Read again on its own, since a refusal could report the right value and still have written.
    EXPECT_EQ(client().get("/v.json").body, R"({"n":2})");

    // Quoted as HTTP quotes ETags: taken too.
    EXPECT_EQ(send("DELETE", "/v.json", "", {{"if-match", "\"" + ok.etag + "\""}}).status, 200);
    EXPECT_EQ(client().get("/v.json").body, "null");
}

TEST_F(CloudConditional, should_let_exactly_one_of_many_create_only_writes_win) {
    // The tag of null as if-match means "write only if nothing is there", so the first write to
    // land makes the condition false for the others.
    const std::string null = etag("/race.json");
    // Small bodies are queued from the connection's loop and large ones run on the blocking pool:
    // the check holds against both.
    constexpr int kWriters = 12;
    // 80 KiB, added to the odd writers' bodies, so six requests are large and six small.
    const std::string pad(80 << 10, 'p');
    // Sized before the threads start: each thread assigns its own element and the vector never
    // reallocates, so no lock is needed.
    std::vector<Reply> replies(kWriters);
    std::latch go(kWriters);
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i)
        writers.emplace_back([&, i] {
            json body = {{"by", i}};
            if (i % 2) body["pad"] = pad;
            // Bodies are built by now, and no thread passes until all 12 have arrived, which makes
            // the requests overlap as far as possible.
            go.arrive_and_wait();
            replies[i] = putIf("/race.json", null, body.dump());
        });
    // The replies may be read only after the joins, which also make the threads' writes visible
    // here.
    for (auto& t : writers) t.join();

    int winner = -1, refused = 0;
    for (int i = 0; i < kWriters; ++i) {
        if (replies[i].status == 200) {
            EXPECT_EQ(winner, -1) << "two writers won";
            winner = i;
        } else {
            EXPECT_EQ(replies[i].status, 412) << replies[i].body;
            ++refused;
        }
    }
    // Stops here without a winner, since the checks below would compare against -1.
    ASSERT_NE(winner, -1);
    EXPECT_EQ(refused, kWriters - 1);
    EXPECT_EQ(client().get("/race/by.json").body, std::to_string(winner));
    for (const Reply& r : replies)
        if (r.status == 412) {
            // A refused writer must be shown the winner's value, not its own or the null from
            // before the race.
            EXPECT_EQ(json::parse(r.body)["by"], winner);
        }
}

TEST_F(CloudConditional, should_refuse_if_match_where_it_means_nothing_and_malformed_etags) {
    // A well-formed tag that matches what is there, so the PATCH, POST and GET rows can only be
    // refused for their method.
    const std::string null = etag("/x.json");
    struct Case {
        std::string method, path, value;
    };
    for (const Case& c : {Case{"PATCH", "/x.json", null}, Case{"POST", "/x.json", null}, Case{"GET", "/x.json", null},
                          Case{"PUT", "/x.json", ""}, Case{"PUT", "/x.json", "abc"},
                          Case{"PUT", "/x.json", std::string(42, 'a') + "!"}, Case{"DELETE", "/x.json", null + "A"}}) {
        Reply r = send(c.method, c.path, c.method == "GET" || c.method == "DELETE" ? "" : R"({"a": 1})",
                       {{"if-match", c.value}});
        EXPECT_EQ(r.status, 400) << c.method << " " << c.value << " " << r.body;
    }
    // A shallow read or a query does not answer with the plain value at the path, and asking for
    // an ETag there is refused.
    EXPECT_EQ(send("GET", "/x.json?shallow=true", "", {{"X-Firebase-ETag", "true"}}).status, 400);
    EXPECT_EQ(send("GET", "/x.json?orderBy=\"$key\"", "", {{"X-Firebase-ETag", "true"}}).status, 400);
    EXPECT_EQ(client().get("/x.json").body, "null");
}

// Under rules that let a caller write but not read, a failed condition shows nothing of the value.
class CloudConditionalRules : public CloudConditional {
protected:
    void adjust(cloud::ServerOptions& o) override {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its path is set.
        std::ofstream(rulesDir_.path() + "/rules.json") << R"({"rules": {"box": {".write": true}, "open": {".read": true, ".write": true}}})";
        o.rulesFile = rulesDir_.path() + "/rules.json";
    }
    testsupport::TempDir rulesDir_;
};

TEST_F(CloudConditionalRules, should_not_show_a_value_the_caller_may_not_read) {
    // Taken from /open because /box may not be read; null has the same tag at every path.
    const std::string null = etag("/open/x.json");
    EXPECT_EQ(putIf("/box/secret.json", null, R"("first")").status, 200);
    Reply r = putIf("/box/secret.json", null, R"("second")");
    EXPECT_EQ(r.status, 412);
    EXPECT_FALSE(r.hasEtag);
    EXPECT_EQ(r.body.find("first"), std::string::npos) << r.body;

    // The same two writes where reading is allowed: here the 412 does show the value, so the
    // silence above comes from the read rule.
    EXPECT_EQ(putIf("/open/x.json", null, "1").status, 200);
    Reply shown = putIf("/open/x.json", null, "2");
    EXPECT_EQ(shown.status, 412);
    EXPECT_EQ(shown.body, "1");
}

}  // namespace
}  // namespace cloudtest
