// The hosted service's query parameters on GET, against a table of answers worked out by hand from
// its ordering rules.

#include <fstream>

#include "cloud_fixture.hpp"

namespace cloudtest {
namespace {

// Two small trees are stored through the server before each test: players for ordering by child or
// key, levels for ordering by value. A failed put is a fatal failure in SetUp, so GoogleTest then
// skips the test body.
class CloudQuery : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override { o.dataSeedDir = ""; }
    void SetUp() override {
        CloudServerTest::SetUp();
        // Ordered by hats: d (none) < f (false) < e (true) < 10 (-2) < a (5) = h (5) < 1 (7) < b (30)
        // < c ("many") < g (an object); a before h by key.
        ASSERT_EQ(client()
                      .put("/players.json", R"({"a":{"hats":5,"name":"Anna"},"b":{"hats":30,"name":"Bram"},
                          "c":{"hats":"many"},"d":{"name":"Dirk"},"e":{"hats":true},"f":{"hats":false},
                          "g":{"hats":{"x":1}},"h":{"hats":5},"1":{"hats":7,"x":{"y":2}},"10":{"hats":-2}})")
                      .status,
                  200);
        // By value these order as w (true) < y (1) < x (3) < z ("a") < v (an object).
        ASSERT_EQ(client().put("/levels.json", R"({"x":3,"y":1,"z":"a","w":true,"v":{"deep":1}})").status,
                  200);
    }
};

TEST_F(CloudQuery, should_pick_children_in_the_hosted_order) {
    // The query decides which children are picked, but the answer lists them in key order: hats
    // from 5 to 7 picks a, h and 1, yet "1" is written first. Keys that are whole numbers compare
    // as numbers, so endAt="5" leaves out "10", which a text comparison would let in. The range
    // from 31 to "a" is empty because the highest number is 30 and "many" sorts after "a". With
    // endAt=7 and limitToLast=2, the range ends in a, h, 1, and the last two are kept.
    struct Case {
        std::string query, answer;
    } cases[] = {
        {"players.json?orderBy=\"hats\"&limitToFirst=2", R"({"d":{"name":"Dirk"},"f":{"hats":false}})"},
        {"players.json?orderBy=%22hats%22&limitToFirst=2", R"({"d":{"name":"Dirk"},"f":{"hats":false}})"},
        {"players.json?orderBy=\"hats\"&limitToLast=2", R"({"c":{"hats":"many"},"g":{"hats":{"x":1}}})"},
        {"players.json?orderBy=\"hats\"&startAt=5&endAt=7",
         R"({"1":{"hats":7,"x":{"y":2}},"a":{"hats":5,"name":"Anna"},"h":{"hats":5}})"},
        {"players.json?orderBy=\"hats\"&equalTo=5", R"({"a":{"hats":5,"name":"Anna"},"h":{"hats":5}})"},
        {"players.json?orderBy=\"hats\"&startAt=5&limitToFirst=1", R"({"a":{"hats":5,"name":"Anna"}})"},
        {"players.json?orderBy=\"hats\"&endAt=7&limitToLast=2",
         R"({"1":{"hats":7,"x":{"y":2}},"h":{"hats":5}})"},
        {"players.json?orderBy=\"hats\"&startAt=\"m\"", R"({"c":{"hats":"many"},"g":{"hats":{"x":1}}})"},
        {"players.json?orderBy=\"hats\"&endAt=false", R"({"d":{"name":"Dirk"},"f":{"hats":false}})"},
        {"players.json?orderBy=\"hats\"&equalTo=true", R"({"e":{"hats":true}})"},
        {"players.json?orderBy=\"hats\"&equalTo=null", R"({"d":{"name":"Dirk"}})"},
        {"players.json?orderBy=\"hats\"&startAt=31&endAt=\"a\"", "null"},
        {"players.json?orderBy=\"x/y\"&startAt=1", R"({"1":{"hats":7,"x":{"y":2}}})"},
        {"players.json?orderBy=\"name\"&limitToLast=1", R"({"d":{"name":"Dirk"}})"},
        {"players.json?orderBy=\"$key\"&limitToFirst=2", R"({"1":{"hats":7,"x":{"y":2}},"10":{"hats":-2}})"},
        {"players.json?orderBy=\"$key\"&startAt=\"b\"&endAt=\"c\"",
         R"({"b":{"hats":30,"name":"Bram"},"c":{"hats":"many"}})"},
        {"players.json?orderBy=\"$key\"&endAt=\"5\"", R"({"1":{"hats":7,"x":{"y":2}}})"},
        {"players.json?orderBy=\"$key\"&startAt=\"g\"&limitToLast=5",
         R"({"g":{"hats":{"x":1}},"h":{"hats":5}})"},
        {"levels.json?orderBy=\"$value\"&limitToFirst=2", R"({"w":true,"y":1})"},
        {"levels.json?orderBy=\"$value\"&startAt=2", R"({"v":{"deep":1},"x":3,"z":"a"})"},
        {"levels.json?orderBy=\"$value\"&limitToLast=1", R"({"v":{"deep":1}})"},
        {"levels/x.json?orderBy=\"$value\"&limitToFirst=1", "3"},
        {"none.json?orderBy=\"$key\"&limitToFirst=1", "null"},
        // Pages of keys: objects as true, primitives as they are.
        {"players.json?orderBy=\"$key\"&shallow=true&limitToFirst=2", R"({"1":true,"10":true})"},
        {"players.json?orderBy=\"$key\"&shallow=true&startAt=\"g\"", R"({"g":true,"h":true})"},
        {"levels.json?orderBy=\"$key\"&shallow=true&limitToLast=3", R"({"x":3,"y":1,"z":"a"})"},
        {"levels/z.json?orderBy=\"$key\"&shallow=true", R"("a")"},
        {"players.json?orderBy=\"$key\"&limitToFirst=100&print=pretty", "(whole, pretty)"},
    };
    // The last row sets a limit of 100 on ten children, so its answer is the whole object. Its
    // expected text is made from this reply and not written out in the table.
    const std::string whole = client().get("/players.json").body;
    for (const Case& c : cases) {
        Answer a = client().get("/" + c.query);
        EXPECT_EQ(a.status, 200) << c.query << ": " << a.body;
        // The comparison is on exact text, so key order and spacing count. ordered_json keeps the
        // keys in the order the server sent them, and dump(2) indents by two spaces.
        EXPECT_EQ(a.body, c.answer == "(whole, pretty)" ? nlohmann::ordered_json::parse(whole).dump(2) : c.answer)
            << c.query;
    }
}

TEST_F(CloudQuery, should_answer_400_with_an_error_text_for_what_it_does_not_support) {
    // The rows cover a limit or range without orderBy, names without quotes, limits below 1 or not
    // a number, both limits at once, arrays or objects as bounds, and equalTo together with
    // startAt. A bound on "$key" must be a string, and shallow goes only with "$key".
    const char* queries[] = {
        "players.json?limitToFirst=2",
        "players.json?startAt=1",
        "players.json?orderBy=hats",
        "players.json?orderBy=\"$priority\"",
        "players.json?orderBy=\"a.b\"",
        "players.json?orderBy=\"\"",
        "players.json?orderBy=\"hats\"&limitToFirst=0",
        "players.json?orderBy=\"hats\"&limitToFirst=-1",
        "players.json?orderBy=\"hats\"&limitToLast=two",
        "players.json?orderBy=\"hats\"&limitToFirst=1&limitToLast=1",
        "players.json?orderBy=\"hats\"&startAt=[1]",
        "players.json?orderBy=\"hats\"&endAt={}",
        "players.json?orderBy=\"hats\"&startAt=unquoted",
        "players.json?orderBy=\"hats\"&equalTo=5&startAt=1",
        "players.json?orderBy=\"$key\"&startAt=5",
        "players.json?orderBy=\"hats\"&shallow=true",
        "levels.json?orderBy=\"$value\"&shallow=true",
    };
    for (const char* q : queries) {
        Answer a = client().get(std::string("/") + q);
        EXPECT_EQ(a.status, 400) << q << ": " << a.body;
        // With exceptions turned off, a reply that is not JSON parses to a discarded value. That
        // is not an object, so the check fails and prints the reply instead of the parser
        // throwing.
        auto body = nlohmann::json::parse(a.body, nullptr, false);
        EXPECT_TRUE(body.is_object() && body.contains("error") && body["error"].is_string())
            << q << ": " << a.body;
    }
}

// Under a rules document, ordering by a child needs an .indexOn of that child where the query is
// sent, as at the hosted service; "$key" and "$value" need none. (Without rules, as in the table
// above, no query needs an index.)
class CloudQueryIndexed : public CloudQuery {
protected:
    // The base version runs first so that its settings stay in force, and the rules file is added
    // to them.
    void adjust(cloud::ServerOptions& o) override {
        CloudQuery::adjust(o);
        std::string file = rulesDir_.path() + "/rules.json";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is handed on. Reading and writing are open to all, so a 400 in the table
        // below comes from the index check and not from access rules. "$group" stands for
        // top-level keys without a rule of their own, here red and levels.
        std::ofstream(file) << R"J({"rules": {
            ".read": true, ".write": true,
            "players": {".indexOn": ["hats", "x/y"]},
            "$group": {"members": {".indexOn": "name"}}
        }})J";
        o.rulesFile = file;
    }
    // As a member the folder outlives adjust(), so the rules file is still there when the server
    // reads it.
    testsupport::TempDir rulesDir_;
};

TEST_F(CloudQueryIndexed, should_refuse_a_query_ordered_by_a_child_the_rules_do_not_index_there) {
    ASSERT_EQ(client().put("/red/members.json", R"({"p":{"name":"Piet"},"k":{"name":"Kees"}})").status, 200);
    // The raw strings keep their backslashes, so the result has the escaped quotes as they are
    // sent, including the space before the first colon. The path starts with a slash and has no
    // .json.
    auto noIndex = [](const std::string& child, const std::string& path) {
        return R"({"error" : "Index not defined, add \".indexOn\": \")" + child + R"(\", for path \")" +
               path + R"(\", to the rules"})";
    };
    // An index counts only at the exact place that is queried: the one on /players does not help
    // /players/a, and the one on /red/members does not help /red. Slashes around a child path are
    // ignored, so "/x/y/" uses the index on "x/y", while "x" alone has none.
    struct Case {
        std::string query;
        int status;
        std::string answer;
    } cases[] = {
        {"players.json?orderBy=\"hats\"&limitToFirst=2", 200, R"({"d":{"name":"Dirk"},"f":{"hats":false}})"},
        {"players.json?orderBy=\"x/y\"&startAt=1", 200, R"({"1":{"hats":7,"x":{"y":2}}})"},  // nested path
        {"players.json?orderBy=\"/x/y/\"&startAt=1", 200, R"({"1":{"hats":7,"x":{"y":2}}})"},
        {"red/members.json?orderBy=\"name\"&limitToFirst=1", 200, R"({"k":{"name":"Kees"}})"},  // at $group
        {"players.json?orderBy=\"$key\"&limitToFirst=1", 200, R"({"1":{"hats":7,"x":{"y":2}}})"},
        {"levels.json?orderBy=\"$value\"&limitToFirst=2", 200, R"({"w":true,"y":1})"},
        {"players.json?orderBy=\"name\"", 400, noIndex("name", "/players")},
        {"players.json?orderBy=\"x\"", 400, noIndex("x", "/players")},            // only x/y is indexed
        {"players/a.json?orderBy=\"hats\"", 400, noIndex("hats", "/players/a")},  // not below the index
        {"red/members.json?orderBy=\"hats\"", 400, noIndex("hats", "/red/members")},
        {"red.json?orderBy=\"name\"", 400, noIndex("name", "/red")},
        {".json?orderBy=\"hats\"", 400, noIndex("hats", "/")},
        {"levels.json?orderBy=\"hats\"", 400, noIndex("hats", "/levels")},  // $group matches, no index
    };
    for (const Case& c : cases) {
        Answer a = client().get("/" + c.query);
        EXPECT_EQ(a.status, c.status) << c.query << ": " << a.body;
        EXPECT_EQ(a.body, c.answer) << c.query;
    }
}

}  // namespace
}  // namespace cloudtest
