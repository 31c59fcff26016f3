// Kept answers of small reads: what a commit voids, when a fill is refused, the memory bound, and,
// over HTTP, that a read after an answered write never gets an older answer.

#include <atomic>
#include <thread>

#include "cloud_fixture.hpp"
#include "server/lib/answer_cache.hpp"
#include "server/lib/tree.hpp"

namespace cloudtest {
namespace {

using cloud::AnswerCache;

std::string key(const std::string& path) {
    return path.empty() ? "" : cloud::tree::storageKey(cloud::tree::splitPath(path));
}

bool kept(AnswerCache& cache, const std::string& path) {
    std::string out;
    AnswerCache::Ticket ticket;
    return cache.find(key(path), out, ticket);
}

void fillNow(AnswerCache& cache, const std::string& path, const std::string& answer) {
    std::string out;
    AnswerCache::Ticket ticket;
    cache.find(key(path), out, ticket);
    cache.fill(key(path), answer, ticket);
}

TEST(AnswerCache, should_void_the_touched_path_what_lies_above_it_and_below_a_replaced_subtree) {
    struct Case {
        const char* what;
        AnswerCache::Touched touched;
        std::vector<std::string> voided, left;
    };
    const Case cases[] = {
        {"a subtree replaced", {key("a/b"), true}, {"", "a", "a/b", "a/b/c", "a/b/c/d"}, {"a/bc", "a/x", "x"}},
        {"one row changed", {key("a/b"), false}, {"", "a", "a/b"}, {"a/b/c", "a/b/c/d", "a/bc", "a/x", "x"}},
        {"the root replaced", {"", true}, {"", "a", "a/b", "a/b/c", "a/b/c/d", "a/bc", "a/x", "x"}, {}},
    };
    for (const Case& c : cases) {
        AnswerCache cache;
        for (const char* p : {"", "a", "a/b", "a/b/c", "a/b/c/d", "a/bc", "a/x", "x"}) fillNow(cache, p, "1");
        cache.invalidate({c.touched});
        for (const std::string& p : c.voided) EXPECT_FALSE(kept(cache, p)) << c.what << ": " << p;
        for (const std::string& p : c.left) EXPECT_TRUE(kept(cache, p)) << c.what << ": " << p;
    }
}

// A commit of very many writes is taken as one replaced subtree above them all.
TEST(AnswerCache, should_void_everything_below_the_deepest_common_path_of_a_commit_of_many_writes) {
    struct Case {
        const char* what;
        std::string prefix;  // of the written keys: a/b/k0 ... or a/b0 ...
        std::vector<std::string> voided, left;
    };
    const Case cases[] = {
        {"siblings", "a/b/k", {"", "a", "a/b", "a/b/other", "a/b/k7/deep"}, {"a/c", "x"}},
        {"keys sharing only part of a name", "a/b", {"", "a", "a/c", "a/b7"}, {"x"}},
    };
    for (const Case& c : cases) {
        AnswerCache cache;
        for (const char* p : {"", "a", "a/b", "a/b/other", "a/b/k7/deep", "a/c", "a/b7", "x"}) fillNow(cache, p, "1");
        std::vector<AnswerCache::Touched> many;
        for (int i = 0; i < 300; ++i) many.push_back({key(c.prefix + std::to_string(i)), i % 2 == 0});
        cache.invalidate(many);
        for (const std::string& p : c.voided) EXPECT_FALSE(kept(cache, p)) << c.what << ": " << p;
        for (const std::string& p : c.left) EXPECT_TRUE(kept(cache, p)) << c.what << ": " << p;
    }
}

TEST(AnswerCache, should_refuse_a_fill_whose_read_may_predate_a_commit_that_touched_its_path) {
    AnswerCache cache;
    std::string out;
    AnswerCache::Ticket ticket;
    ASSERT_FALSE(cache.find(key("a/b"), out, ticket));
    cache.invalidate({{key("x"), true}});  // elsewhere: the fill still counts
    cache.fill(key("a/b"), "old", ticket);
    EXPECT_TRUE(kept(cache, "a/b"));

    for (const AnswerCache::Touched& t : {AnswerCache::Touched{key("a"), true}, AnswerCache::Touched{key("a/b/c"), false}}) {
        cache.invalidate({{key("a/b"), true}});
        ASSERT_FALSE(cache.find(key("a/b"), out, ticket));
        cache.invalidate({t});  // a commit during the read, above or below it
        cache.fill(key("a/b"), "old", ticket);
        EXPECT_FALSE(kept(cache, "a/b")) << t.key;
    }

    // So many commits since the ticket that they are no longer all remembered: refused as well.
    ASSERT_FALSE(cache.find(key("a/b"), out, ticket));
    for (int i = 0; i < 5000; ++i) cache.invalidate({{key("x/" + std::to_string(i)), true}});
    cache.fill(key("a/b"), "old", ticket);
    EXPECT_FALSE(kept(cache, "a/b"));
}

TEST(AnswerCache, should_keep_small_answers_within_its_memory_bound_dropping_the_least_used) {
    AnswerCache cache(64 << 10, 100, 1);
    fillNow(cache, "big", std::string(101, 'x'));
    EXPECT_FALSE(kept(cache, "big"));
    fillNow(cache, "first", "1");
    for (int i = 0; i < 5000; ++i) {
        fillNow(cache, "k" + std::to_string(i), std::string(50, 'v'));
        EXPECT_TRUE(kept(cache, "first")) << i;  // used all along: never the one dropped
    }
    EXPECT_FALSE(kept(cache, "k0"));
    EXPECT_TRUE(kept(cache, "k4999"));
}

// One serving thread: every read after the first of a path finds what the first one kept.
class CloudKeptAnswers : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override {
        o.dataSeedDir = "";
        o.threads = 1;
    }
};

TEST_F(CloudKeptAnswers, should_answer_every_read_with_the_writes_answered_before_it) {
    struct Case {
        const char* what;
        std::string method, path, body;
        std::string read, expected;
    };
    const Case cases[] = {
        {"a put at the path", "PUT", "/g/a.json", "2", "/g/a.json", "2"},
        {"a put below it", "PUT", "/g/a/b.json", "3", "/g.json", R"({"a":{"b":3}})"},
        {"a put above it", "PUT", "/g.json", R"({"c":4})", "/g/c.json", "4"},
        {"a patch above it", "PATCH", "/g.json", R"({"c/d":5})", "/g/c/d.json", "5"},
        {"a delete above it", "DELETE", "/g.json", "", "/g/c/d.json", "null"},
        {"a post below it", "POST", "/g/list.json", "6", "/g/list.json", ""},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 2; ++i) client().get(c.read);  // kept now
        Answer w = client().send(c.method, c.path, c.body);
        ASSERT_EQ(w.status, 200) << c.what;
        Answer r = client().get(c.read);
        if (c.expected.empty())
            EXPECT_EQ(r.json(), nlohmann::json({{w.json()["name"].get<std::string>(), 6}})) << c.what;
        else
            EXPECT_EQ(r.body, c.expected) << c.what;
    }
    // Query parameters are answered by the store, not from what a plain read kept.
    client().put("/q.json", R"({"a":1,"b":2})");
    client().get("/q.json");
    EXPECT_EQ(client().get("/q.json?shallow=true").json(), nlohmann::json::parse(R"({"a":true,"b":true})"));
    EXPECT_EQ(client().get(R"(/q.json?orderBy="$key"&limitToFirst=1)").json(), nlohmann::json::parse(R"({"a":1})"));
}

// A writer counts up; readers on other connections check that each read shows at least the last
// value answered before the read began.
TEST_F(CloudKeptAnswers, should_never_answer_older_than_a_write_answered_before_the_read_from_other_threads) {
    constexpr int kWrites = 300;
    std::atomic<int> answered{0};
    std::atomic<bool> done{false};
    std::atomic<int> stale{0}, reads{0};
    client().put("/n.json", "0");
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t) {
        readers.emplace_back([&] {
            CloudClient mine(port());
            while (!done) {
                const int before = answered.load();
                Answer r = mine.get("/n.json");
                ++reads;
                if (r.status != 200 || std::stoi(r.body) < before) ++stale;
            }
        });
    }
    CloudClient writer(port());
    for (int i = 1; i <= kWrites; ++i) {
        Answer w = writer.put("/n.json", std::to_string(i));
        EXPECT_EQ(w.status, 200);
        if (w.status != 200) break;
        answered = i;
        EXPECT_EQ(writer.get("/n.json").body, std::to_string(i));
    }
    done = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(stale.load(), 0) << "of " << reads.load() << " reads";
}

// Under security rules a kept answer is given only to a read the rules let through.
class CloudKeptAnswersUnderRules : public CloudKeptAnswers {
protected:
    void adjust(cloud::ServerOptions& o) override {
        CloudKeptAnswers::adjust(o);
        o.rulesFile = cloud::kDefaultRulesFile;  // reads need a signed-in caller
    }
};

TEST_F(CloudKeptAnswersUnderRules, should_judge_each_read_before_answering_it_from_what_is_kept) {
    nlohmann::json account = client().post("/v1/accounts:signUp?key=K", "{}").json();
    const std::string uid = account["localId"], token = account["idToken"];
    const std::string path = "/" + uid + "/name.json";
    ASSERT_EQ(client().put(path + "?auth=" + token, R"("Kees")").status, 200);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(client().get(path + "?auth=" + token).body, R"("Kees")");
    Answer unsigned_ = client().get(path);
    EXPECT_EQ(unsigned_.status, 401);
    EXPECT_EQ(unsigned_.body, R"({"error" : "Permission denied"})");
}

}  // namespace
}  // namespace cloudtest
