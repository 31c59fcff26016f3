// wijk-cloud refuses malformed and hostile requests with a clear error and stores nothing of them.

#include "cloud_fixture.hpp"

namespace cloudtest {
namespace {

using nlohmann::json;

// Small enough to exceed cheaply, yet above the other bad bodies: the deep array takes 2000 bytes
// and the long key under 800, so those are refused for their own fault with 400 and not for size
// with 413.
constexpr std::size_t kMaxBody = 4096;

class CloudHostileInput : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override {
        o.dataSeedDir = "";
        o.maxBodyBytes = kMaxBody;
    }
    void SetUp() override {
        // The server must be up before client() is used, so the base runs first. The snapshot is
        // taken after the write to /kept, which gives the bad requests something they could
        // damage.
        CloudServerTest::SetUp();
        client().put("/kept.json", R"({"a":1})");
        before_ = client().get("/.json").body;
    }
    // The whole database as text, compared after each refused request.
    std::string before_;
};

// nested(2) gives {"k":{"k":1}}: two levels of keys below the path it is written to.
std::string nested(std::size_t levels) {  // {"k":{"k":...1...}} with `levels` objects
    std::string s;
    for (std::size_t i = 0; i < levels; ++i) s += R"({"k":)";
    s += "1";
    s += std::string(levels, '}');
    return s;
}

// deepPath(2) gives "/d/d"; the caller appends ".json".
std::string deepPath(std::size_t levels) {
    std::string s;
    for (std::size_t i = 0; i < levels; ++i) s += "/d";
    return s;
}

struct Case {
    const char* what;
    std::string method;
    std::string path;
    std::string body;
    int status;
};

TEST_F(CloudHostileInput, should_refuse_each_bad_request_with_an_error_text_and_store_nothing) {
    // One byte over the longest key that the next test shows to be accepted.
    const std::string longKey(769, 'k');
    // Depth counts path and body together, with 32 levels allowed: 30 in the path and 3 in the
    // body make 33, as do 31 and the two of patch key "a/b". A POST adds a key of its own, so
    // under 32 levels it lands on the 33rd.
    const Case cases[] = {
        {"broken JSON", "PUT", "/x.json", R"({"a":)", 400},
        {"trailing garbage", "PUT", "/x.json", R"({"a":1} x)", 400},
        {"empty body", "PUT", "/x.json", "", 400},
        {"number out of range", "PUT", "/x.json", "1e999", 400},
        {"dot in a body key", "PUT", "/x.json", R"({"a.b":1})", 400},
        {"dollar in a body key", "PUT", "/x.json", R"({"$a":1})", 400},
        {"hash in a body key", "PUT", "/x.json", R"({"a#":1})", 400},
        {"brackets in a body key", "PUT", "/x.json", R"({"[a]":1})", 400},
        {"slash in a body key", "PUT", "/x.json", R"({"a/b":1})", 400},
        {"control character in a body key", "PUT", "/x.json", R"({"a\u0001":1})", 400},
        {"DEL in a body key", "PUT", "/x.json", "{\"a\x7f\":1}", 400},
        {"empty body key", "PUT", "/x.json", R"({"":1})", 400},
        {"bad key hidden under a null", "PUT", "/x.json", R"({"ok":1,"b.c":null})", 400},
        {"hash in the path", "PUT", "/x%23y.json", "1", 400},
        {"encoded slash inside a key", "PUT", "/x%2Fy.json", "1", 400},
        {"NUL in the path", "PUT", "/x%00y.json", "1", 400},
        {"newline in the path", "PUT", "/x%0Ay.json", "1", 400},
        {"dot-dot segment", "PUT", "/kept/../x.json", "1", 400},
        {"encoded dot-dot segment", "DELETE", "/%2E%2E/kept.json", "", 400},
        {"dot-dot read", "GET", "/kept/...json", "", 400},
        {"bad percent-encoding", "PUT", "/x%zz.json", "1", 400},
        {"cut percent-encoding", "PUT", "/x%4.json", "1", 400},
        {"invalid UTF-8 in the path", "PUT", "/x%FF.json", "1", 400},
        {"overlong UTF-8 in the path", "PUT", "/x%C0%AF.json", "1", 400},
        {"769-byte key in the path", "PUT", "/" + longKey + ".json", "1", 400},
        {"769-byte key in the body", "PUT", "/x.json", json{{longKey, 1}}.dump(), 400},
        {"33 path levels", "PUT", deepPath(33) + ".json", "1", 400},
        {"33 levels with the body", "PUT", deepPath(30) + ".json", nested(3), 400},
        {"deep body array", "PUT", "/x.json", std::string(1000, '[') + std::string(1000, ']'), 400},
        {"post under 32 levels", "POST", deepPath(32) + ".json", "1", 400},
        {"patch key too deep", "PATCH", deepPath(31) + ".json", R"({"a/b":1})", 400},
        {"patch with one bad key", "PATCH", "/kept.json", R"({"b":1,"c$":2})", 400},
        {"patch key naming no path", "PATCH", "/kept.json", R"({"/":1})", 400},
        {"broken post", "POST", "/list.json", "[1,", 400},
        {"path without .json", "PUT", "/x", "1", 404},
        {"oversized body", "PUT", "/x.json", json{{"blob", std::string(kMaxBody, 'z')}}.dump(), 413},
        {"TRACE", "TRACE", "/kept.json", "", 405},
    };
    for (const Case& c : cases) {
        Answer a = client().send(c.method, c.path, c.body);
        EXPECT_EQ(a.status, c.status) << c.what;
        // With false as third argument a bad body gives a discarded value instead of an exception,
        // so the check fails with the case's name and the loop goes on.
        auto error = json::parse(a.body, nullptr, false);
        EXPECT_TRUE(error.is_object() && error.contains("error") && error["error"].is_string() &&
                    !error["error"].get<std::string>().empty())
            << c.what << ": " << a.body;
        // Compared inside the loop, so a failure names the request that wrote something.
        EXPECT_EQ(client().get("/.json").body, before_) << c.what;
    }
}

TEST_F(CloudHostileInput, should_accept_the_limits_themselves) {
    const std::string key768(768, 'k');
    EXPECT_EQ(client().put("/" + key768 + ".json", "1").status, 200);
    // Looks for the key in full, since a shortened one would also have answered 200 above.
    EXPECT_EQ(client().get("/.json?shallow=true").json().count(key768), 1u);
    EXPECT_EQ(client().put(deepPath(32) + ".json", "1").status, 200);
    EXPECT_EQ(client().get(deepPath(32) + ".json").body, "1");
    // 30 levels in the path and 2 in the body reach exactly 32. The patch after it does the same
    // with its two-part key.
    EXPECT_EQ(client().put(deepPath(30) + ".json", nested(2)).status, 200);
    EXPECT_EQ(client().patch(deepPath(30) + ".json", R"({"a/b":1})").status, 200);
    // The JSON around the text takes 11 bytes, so the body is 4096 - 20 + 11 = 4087 bytes, just
    // under the limit. The oversized case above comes to 4107.
    EXPECT_EQ(client().put("/x.json", json{{"blob", std::string(kMaxBody - 20, 'z')}}.dump()).status, 200);
}

}  // namespace
}  // namespace cloudtest
