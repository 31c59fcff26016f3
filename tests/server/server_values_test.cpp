// Server values in request bodies: {".sv": "timestamp"} becomes the server's time, one per request,
// in what is stored, in what the answer echoes and in what the security rules judge.

#include <chrono>
#include <fstream>

#include "cloud_fixture.hpp"

namespace cloudtest {
namespace {

using nlohmann::json;

// Milliseconds since the Unix epoch, the unit in which the tests compare server times.
std::int64_t clockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The inner pair begins with a string, so nlohmann::json builds an object from these braces, not
// an array.
const json kStamp = {{".sv", "timestamp"}};

class CloudServerValues : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override {
        // The claims rule demands exact equality with now, so a stamp passes only if the stored
        // value and the rule use the same millisecond. The stream is a temporary: it is closed at
        // the end of this statement, before the path is handed over.
        std::ofstream(rulesDir_.path() + "/rules.json") << R"({"rules": {
            ".read": true,
            "open": {".write": true},
            "claims": {"$id": {".write": "newData.child('opened').val() == now"}}
        }})";
        o.rulesFile = rulesDir_.path() + "/rules.json";
    }
    testsupport::TempDir rulesDir_;
};

TEST_F(CloudServerValues, should_write_one_server_time_per_request_wherever_the_value_stands) {
    const std::int64_t before = clockMs();
    Answer put = client().put("/open/p.json", json{{"a", kStamp}, {"deep", {{"b", kStamp}}}, {"list", {1, kStamp}}}.dump());
    ASSERT_EQ(put.status, 200) << put.body;
    json stored = client().get("/open/p.json").json();
    EXPECT_EQ(put.json(), stored);
    ASSERT_TRUE(stored["a"].is_number_integer()) << stored;
    const std::int64_t at = stored["a"];
    // Both bounds are inclusive because the request may finish within a single millisecond.
    EXPECT_GE(at, before);
    EXPECT_LE(at, clockMs());
    EXPECT_EQ(stored["deep"]["b"], at);
    EXPECT_EQ(stored["list"], json({1, at}));

    // Here the server value is the whole body, not a member of it.
    EXPECT_TRUE(client().put("/open/bare.json", kStamp.dump()).json().is_number_integer());

    // A PATCH key may be a path: "x/when" writes /open/x/when, yet the echo keeps it as one flat
    // key. Both stamps must still be equal, as they belong to one request.
    Answer patch = client().patch("/open.json", json{{"x/when", kStamp}, {"y", {{"when", kStamp}}}}.dump());
    ASSERT_EQ(patch.status, 200) << patch.body;
    json echoed = patch.json();
    ASSERT_TRUE(echoed["x/when"].is_number_integer()) << echoed;
    EXPECT_EQ(echoed["y"]["when"], echoed["x/when"]);
    EXPECT_EQ(client().get("/open/x/when.json").json(), echoed["x/when"]);

    // POST answers with the new child's key under "name", not with the value, so the stamp has to
    // be read back.
    std::string id = client().post("/open/pushed.json", json{{"when", kStamp}}.dump()).json()["name"];
    EXPECT_TRUE(client().get("/open/pushed/" + id + "/when.json").json().is_number_integer());
}

TEST_F(CloudServerValues, should_refuse_unknown_server_values_and_store_nothing) {
    struct Case {
        std::string method, body;
    };
    // In turn: an unknown name, a number, a second member beside .sv, an object as the value
    // inside a PATCH, and null inside an array.
    for (const Case& c : {Case{"PUT", R"({"a": {".sv": "increment"}})"}, Case{"PUT", R"({".sv": 5})"},
                          Case{"PUT", R"({"a": {".sv": "timestamp", "b": 1}})"},
                          Case{"PATCH", R"({"a": 1, "b": {"c": {".sv": {"increment": "1"}}}})"},
                          Case{"POST", R"([{".sv": null}])"}}) {
        Answer a = client().send(c.method, "/open/bad.json", c.body);
        EXPECT_EQ(a.status, 400) << c.body;
        // Ties the 400 to the server value and not to some other problem with the body.
        EXPECT_NE(a.body.find(".sv"), std::string::npos) << a.body;
    }
    // All five requests used this path, so one read covers them, including the valid "a": 1 sent
    // along in the PATCH.
    EXPECT_EQ(client().get("/open/bad.json").body, "null");
}

TEST_F(CloudServerValues, should_let_the_rules_see_the_written_time_as_now) {
    // Small bodies are queued from the connection's loop, large ones go through the blocking pool:
    // both judge with the request's time.
    const std::string pad(100 << 10, 'p');
    // The first round adds nothing, the second 102400 bytes of padding; extra.size(), 0 or 1,
    // tells them apart in a failure message.
    for (const json& extra : {json::object(), json{{"pad", pad}}}) {
        json claim = extra;
        claim["opened"] = kStamp;
        EXPECT_EQ(client().put("/claims/c1.json", claim.dump()).status, 200) << extra.size();
        // Written from the parent, the claim must still be judged by the $id rule, as claims has
        // no write rule of its own.
        EXPECT_EQ(client().patch("/claims.json", json{{"c2", claim}}.dump()).status, 200);
        // One minute back, so it cannot equal the request's now and the rule refuses the write
        // with 401.
        claim["opened"] = clockMs() - 60000;  // a time of the client's choosing
        EXPECT_EQ(client().put("/claims/c3.json", claim.dump()).status, 401);
    }
    EXPECT_EQ(client().get("/claims/c3.json").body, "null");
}

}  // namespace
}  // namespace cloudtest
