// The realtime-database REST semantics of wijk-cloud, over HTTP against a running server.

#include <sqlite3.h>

#include <set>
#include <thread>

#include "cloud_fixture.hpp"

namespace cloudtest {
namespace {

using nlohmann::json;

class CloudRest : public CloudServerTest {
protected:
    void adjust(cloud::ServerOptions& o) override { o.dataSeedDir = ""; }  // an empty tree to start from
};

TEST_F(CloudRest, should_answer_null_for_an_absent_path_and_store_what_put_sends) {
    EXPECT_EQ(client().get("/players/p1.json").body, "null");
    Answer put = client().put("/players/p1.json", R"({"name":"Kees","hats":3})");
    EXPECT_EQ(put.status, 200);
    // Compared as parsed values, so the order of the keys in the answer's text plays no part; that
    // order has a test of its own below.
    EXPECT_EQ(put.json(), json::parse(R"({"name":"Kees","hats":3})"));
    EXPECT_EQ(client().get("/players/p1/name.json").body, R"("Kees")");
    EXPECT_EQ(client().get("/players.json").json(), json::parse(R"({"p1":{"name":"Kees","hats":3}})"));
}

TEST_F(CloudRest, should_replace_children_on_put_and_a_primitive_ancestor_below_which_it_writes) {
    client().put("/a.json", R"({"x":1,"y":{"z":2}})");
    // A PUT does not merge: x and y have to go, though the new value names neither of them.
    client().put("/a.json", R"({"w":3})");
    EXPECT_EQ(client().get("/a.json").json(), json::parse(R"({"w":3})"));

    client().put("/p.json", "5");
    // A node holds either a primitive or children, so writing two levels below the 5 drops it and
    // creates q on the way.
    client().put("/p/q/r.json", "true");
    EXPECT_EQ(client().get("/p.json").json(), json::parse(R"({"q":{"r":true}})"));
    // Deleting below a primitive leaves the primitive alone.
    client().put("/n.json", "7");
    // Unlike the PUT above, a delete has nothing to create here, so it must not clear the 7 to
    // make room for children.
    client().del("/n/child.json");
    EXPECT_EQ(client().get("/n.json").body, "7");
    EXPECT_EQ(client().get("/n/child.json").body, "null");
}

TEST_F(CloudRest, should_delete_a_value_with_its_children_and_let_empty_parents_disappear) {
    client().put("/u/owned/b1.json",
                 R"({"buildingID":"b1","characterPositions":{"character0":{"positionX":1.5}}})");
    // A sibling that keeps /u alive: after the delete, owned has no children left and must vanish
    // from the answer, while u stays for playerData.
    client().put("/u/playerData.json", R"({"amountCoins":1})");
    Answer del = client().del("/u/owned/b1.json");
    EXPECT_EQ(del.status, 200);
    EXPECT_EQ(del.body, "null");
    EXPECT_EQ(client().get("/u/owned/b1/characterPositions.json").body, "null");
    EXPECT_EQ(client().get("/u.json").json(), json::parse(R"({"playerData":{"amountCoins":1}})"));
    // This removes the last leaf in the tree, so u goes as well and the root itself reads as null.
    client().del("/u/playerData.json");
    EXPECT_EQ(client().get("/.json").body, "null");
}

TEST_F(CloudRest, should_treat_the_root_as_an_ordinary_node) {
    client().put("/.json", "5");
    EXPECT_EQ(client().get("/.json").body, "5");
    client().put("/child.json", "1");
    EXPECT_EQ(client().get("/.json").body, R"({"child":1})");
    client().del("/child.json");
    EXPECT_EQ(client().get("/.json").body, "null");
    // A PATCH on a primitive behaves like a write below it: the 5 gives way to an object with the
    // patched child.
    client().put("/.json", "5");
    client().patch("/.json", R"({"a":1})");
    EXPECT_EQ(client().get("/.json").body, R"({"a":1})");
    client().del("/.json");
    EXPECT_EQ(client().get("/.json").body, "null");
}

TEST_F(CloudRest, should_read_a_body_as_json_whatever_its_content_type) {
    const std::string value = json{{"blob", std::string(9000, 'z')}}.dump();
    for (const char* type : {"application/x-www-form-urlencoded", "text/plain", "multipart/form-data"}) {
        Answer post = client().post("/typed.json", value, type);
        ASSERT_EQ(post.status, 200) << type << ": " << post.body;
        // Each POST makes a new child, whose key the answer gives as name. Comparing the full text
        // catches a body that was cut short or taken apart as form fields.
        EXPECT_EQ(client().get("/typed/" + post.json()["name"].get<std::string>() + ".json").body, value)
            << type;
    }
}

TEST_F(CloudRest, should_not_store_nulls_or_empty_objects) {
    // Emptiness climbs from the leaves: in the fifth case [] leaves c without a value, which
    // leaves b without children, so only k remains.
    struct Case {
        const char* body;
        const char* stored;
    } cases[] = {
        {"null", "null"},
        {"{}", "null"},
        {"[]", "null"},
        {R"({"a":null,"b":{},"c":{"d":{}}})", "null"},
        {R"({"a":null,"b":{"c":[]},"k":1})", R"({"k":1})"},
        {R"([null,{"x":null}])", "null"},
    };
    for (const Case& c : cases) {
        // An old value goes in first, so that a null afterwards shows that the PUT removed it and
        // not that the path was never filled.
        client().put("/v.json", R"({"old":true})");
        Answer put = client().put("/v.json", c.body);
        EXPECT_EQ(put.status, 200) << c.body;
        // The answer to a PUT is what was stored, not what was sent.
        EXPECT_EQ(put.body, c.stored) << c.body;
        EXPECT_EQ(client().get("/v.json").body, c.stored) << c.body;
        // Seen from the parent, v must be absent altogether when nothing was stored, not present
        // as an empty node.
        EXPECT_EQ(client().get("/.json?shallow=true").body,
                  std::string(c.stored) == "null" ? "null" : R"({"v":true})")
            << c.body;
    }
}

TEST_F(CloudRest, should_order_integer_keys_first_numerically_then_the_others_by_bytes) {
    // The integer keys -3, 9 and 10 sort by value, so 9 precedes 10. "007" has leading zeros and
    // 2147483648 is one more than a signed 32-bit integer holds, so both count as text. Text sorts
    // by bytes: digits, capitals, small letters, then é, whose UTF-8 bytes lie above ASCII.
    client().put("/o.json", R"({"b":1,"a":1,"10":1,"9":1,"-3":1,"007":1,"2147483648":1,"B":1,"é":1})");
    EXPECT_EQ(client().get("/o.json").body,
              R"({"-3":1,"9":1,"10":1,"007":1,"2147483648":1,"B":1,"a":1,"b":1,"é":1})");
}

TEST_F(CloudRest,
       should_store_arrays_as_objects_and_answer_arrays_when_more_than_half_the_indices_are_there) {
    // The share is counted over the slots from 0 to the highest index. Keys 0 and 2 fill two of
    // three, so an array with a null in the gap comes back. Key 1 alone fills one of two, which is
    // not more than half, and keys 0 and 5 fill two of six: both stay objects. A single key that
    // is no index, such as x, also rules the array out.
    struct Case {
        const char* body;
        const char* answer;
    } cases[] = {
        {"[1,2,3]", "[1,2,3]"},
        {R"(["a",null,"c"])", R"(["a",null,"c"])"},
        {R"({"0":"a","2":"c"})", R"(["a",null,"c"])"},
        {R"({"1":"x"})", R"({"1":"x"})"},
        {R"({"0":1,"5":1})", R"({"0":1,"5":1})"},
        {R"({"0":1,"1":1,"x":1})", R"({"0":1,"1":1,"x":1})"},
        {R"([[1],{"k":[true]}])", R"([[1],{"k":[true]}])"},
    };
    for (const Case& c : cases) {
        client().put("/arr.json", c.body);
        EXPECT_EQ(client().get("/arr.json").body, c.answer) << c.body;
    }
    client().put("/arr.json", R"(["a","b"])");
    // An element is an ordinary child whose key is its index.
    EXPECT_EQ(client().get("/arr/1.json").body, R"("b")");
}

TEST_F(CloudRest, should_keep_integers_and_floats_as_they_were_written) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; passing through one would change
    // its last digit. The body is compared as text because parsed JSON treats 1 and 1.0 as equal.
    client().put("/n.json", R"({"f":0.56,"one":1.0,"i":340,"neg":-2,"big":9007199254740993,"s":"0.56"})");
    EXPECT_EQ(client().get("/n.json").body,
              R"({"big":9007199254740993,"f":0.56,"i":340,"neg":-2,"one":1.0,"s":"0.56"})");
}

TEST_F(CloudRest, should_round_trip_keys_with_a_blank_and_with_colons_exactly) {
    client().put("/allPlayedMatches/2024-05-01%2012:30:05.json", R"({"outcomeMatch":"Winst"})");
    // The blank at the front belongs to the key; trimming it would file the entry under "b-17".
    client().put("/allOwnedProperties/%20b-17.json", R"({"buildingID":"b-17"})");
    // Colons may come encoded or not; both reach the same key.
    EXPECT_EQ(client().get("/allPlayedMatches/2024-05-01%2012%3A30%3A05/outcomeMatch.json").body,
              R"("Winst")");
    EXPECT_EQ(client().get("/allPlayedMatches.json?shallow=true").json(),
              json::parse(R"({"2024-05-01 12:30:05":true})"));
    EXPECT_EQ(client().get("/allOwnedProperties.json").json(),
              json::parse(R"({" b-17":{"buildingID":"b-17"}})"));
    // A literal "+" stays a plus; it is not a blank.
    client().put("/plus/a+b.json", "1");
    EXPECT_EQ(client().get("/plus.json").body, R"({"a+b":1})");
}

TEST_F(CloudRest, should_treat_empty_segments_as_absent) {
    // Without its empty segments this path is just a, then b; the slash before .json adds nothing.
    client().put("//a//b/.json", R"("x")");
    EXPECT_EQ(client().get("/a/b.json").body, R"("x")");
    EXPECT_EQ(client().get("/a//b.json").body, R"("x")");
    // The whole tree is compared, so a stray child with an empty key would show.
    EXPECT_EQ(client().get("//.json").json(), json::parse(R"({"a":{"b":"x"}})"));
}

TEST_F(CloudRest, should_update_named_children_on_patch_including_multi_path_keys) {
    client().put("/u.json", R"({"keep":1,"swap":{"old":1},"gone":2,"deep":{"x":1,"y":2}})");
    // Each named path is replaced and the rest is left alone: swap loses old, null removes gone,
    // deep/y changes y but keeps x, and deep/z/w creates z on the way. keep is not named and
    // stays.
    Answer patch = client().patch("/u.json", R"({"swap":{"new":2},"gone":null,"deep/y":3,"deep/z/w":4})");
    EXPECT_EQ(patch.status, 200);
    // The answer repeats the update as sent, with its null and its path keys, unlike the answer to
    // a PUT.
    EXPECT_EQ(patch.json(), json::parse(R"({"swap":{"new":2},"gone":null,"deep/y":3,"deep/z/w":4})"));
    EXPECT_EQ(client().get("/u.json").json(),
              json::parse(R"({"keep":1,"swap":{"new":2},"deep":{"x":1,"y":3,"z":{"w":4}}})"));
}

TEST_F(CloudRest, should_refuse_a_patch_whose_paths_overlap_and_write_none_of_it) {
    client().put("/u.json", R"({"a":{"b":1}})");
    // In the first body a lies above a/c; in the second a/b and a//b are the same path once empty
    // segments are dropped, and the harmless x must not be stored either. The last two are not
    // objects, so they name no children.
    for (const char* body :
         {R"({"a":{"b":2},"a/c":3})", R"({"x":1,"a/b":5,"a//b":6})", R"([1])", R"("text")"}) {
        Answer patch = client().patch("/u.json", body);
        EXPECT_EQ(patch.status, 400) << body;
        EXPECT_EQ(client().get("/u.json").json(), json::parse(R"({"a":{"b":1}})")) << body;
    }
}

TEST_F(CloudRest, should_add_children_under_time_ordered_push_ids_on_post) {
    std::vector<std::string> ids;
    for (int i = 0; i < 5; ++i) {
        Answer post = client().post("/list.json", json{{"n", i}}.dump());
        ASSERT_EQ(post.status, 200);
        ids.push_back(post.json().at("name"));
    }
    std::set<char> alphabet;
    for (char c : std::string("-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"))
        alphabet.insert(c);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ASSERT_EQ(ids[i].size(), 20u);
        for (char c : ids[i]) EXPECT_TRUE(alphabet.count(c)) << ids[i];
        if (i > 0) {
            // Strictly less, since posts in a quick loop may fall within the same millisecond and
            // must still sort in the order they were made.
            EXPECT_LT(ids[i - 1], ids[i]);
        }
    }
    // The answer lists them in creation order.
    std::vector<int> order;
    // ordered_json keeps the order of the text; plain json sorts its keys and would hide a wrong
    // order in the answer.
    nlohmann::ordered_json list = nlohmann::ordered_json::parse(client().get("/list.json").body);
    for (auto& [key, value] : list.items()) order.push_back(value.at("n"));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(CloudRest, should_answer_shallow_reads_with_true_for_every_child) {
    client().put("/s.json", R"({"leaf":"v","tree":{"x":{"y":1}},"n":4})");
    EXPECT_EQ(client().get("/s.json?shallow=true").body, R"({"leaf":true,"n":true,"tree":true})");
    // A leaf has no children to list, so a shallow read gives its value.
    EXPECT_EQ(client().get("/s/leaf.json?shallow=true").body, R"("v")");
    EXPECT_EQ(client().get("/s/none.json?shallow=true").body, "null");
}

// A shallow read of many children is written in pieces: the same text, in the same order (integer
// keys first), as the read made whole (print=pretty is never written in pieces).
TEST_F(CloudRest, should_answer_a_shallow_read_of_many_children_in_pieces_as_it_would_whole) {
    std::string body = "{";
    std::string expected = "{";
    for (int i = 0; i < 3000; ++i) body += "\"k" + std::to_string(i) + "\":{\"v\":1},";
    for (int i = 0; i < 1500; ++i) {
        // The integer keys are sent in falling order, 1500 down to 1, and expected in rising
        // order, so an answer that merely kept the order of arrival would fail.
        body += "\"" + std::to_string(1500 - i) + "\":" + std::to_string(i) + ",";
        expected += "\"" + std::to_string(i + 1) + "\":true,";
    }
    // Overwrites the comma left by the last entry.
    body.back() = '}';
    std::vector<std::string> others;  // in byte order
    for (int i = 0; i < 3000; ++i) others.push_back("k" + std::to_string(i));
    // Byte order differs from counting order here: k10 comes before k2.
    std::sort(others.begin(), others.end());
    for (const std::string& k : others) expected += "\"" + k + "\":true,";
    expected.back() = '}';
    ASSERT_EQ(client().put("/many.json", body).status, 200);
    Answer pieces = client().get("/many.json?shallow=true");
    ASSERT_EQ(pieces.status, 200);
    EXPECT_EQ(pieces.body, expected);
    EXPECT_EQ(pieces.json(), client().get("/many.json?shallow=true&print=pretty").json());
}

TEST_F(CloudRest, should_answer_204_without_a_body_for_print_silent_and_still_write) {
    Answer put = client().put("/q.json?print=silent", R"({"a":1})");
    EXPECT_EQ(put.status, 204);
    EXPECT_EQ(put.body, "");
    EXPECT_EQ(client().patch("/q.json?print=silent", R"({"b":2})").status, 204);
    EXPECT_EQ(client().post("/q/list.json?print=silent", "1").status, 204);
    Answer get = client().get("/q.json?print=silent");
    EXPECT_EQ(get.status, 204);
    EXPECT_EQ(get.body, "");
    // Only the answer is silenced; the PATCH above did store b.
    EXPECT_EQ(client().get("/q/b.json").body, "2");
    EXPECT_EQ(client().del("/q.json?print=silent").status, 204);
    EXPECT_EQ(client().get("/q.json").body, "null");
}

TEST_F(CloudRest, should_ignore_ns_and_unknown_query_parameters) {
    EXPECT_EQ(client().put("/k.json?ns=wijk-beta&foo=bar&print=pretty", "1").status, 200);
    EXPECT_EQ(client().get("/k.json?ns=wijk-beta&whatever").body, "1");
}

TEST_F(CloudRest, should_keep_every_write_of_parallel_writers_while_readers_read) {
    constexpr int kWriters = 6, kWrites = 40;
    std::vector<std::thread> threads;
    // The threads only count failures; the checks run on the main thread once all have been
    // joined.
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            // Each thread has its own client, so requests really overlap instead of sharing the
            // fixture's.
            CloudClient c(port());
            for (int i = 0; i < kWrites; ++i)
                if (c.put("/par/w" + std::to_string(w) + "/i" + std::to_string(i) + ".json",
                          std::to_string(i))
                        .status != 200)
                    ++failures;
        });
        threads.emplace_back([&] {
            CloudClient c(port());
            // A reader may meet any number of finished writes, so only the status can be checked
            // here.
            for (int i = 0; i < kWrites; ++i)
                if (c.get("/par.json?shallow=true").status != 200) ++failures;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    json all = client().get("/par.json").json();
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kWriters));
    // Every writer must have all 40 children. The first one holds 0, which is a value like any
    // other and is not dropped as a null would be.
    for (auto& [writer, items] : all.items())
        EXPECT_EQ(items.size(), static_cast<std::size_t>(kWrites)) << writer;
}

TEST_F(CloudRest, should_answer_500_and_change_nothing_when_a_write_fails_halfway) {
    client().put("/doc.json", R"({"a":1})");
    // From outside, make the store refuse one particular leaf, as a full disk or an I/O error would.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dataDir() + "/cloud.sqlite").c_str(), &db), SQLITE_OK);
    // The trigger becomes part of the database file, so it also acts on the server's own
    // connection and remains after this one is closed. It matches one key exactly; inserts of
    // other keys pass.
    ASSERT_EQ(sqlite3_exec(
                  db,
                  "CREATE TRIGGER refuse BEFORE INSERT ON nodes WHEN NEW.k = CAST(x'01646f630162' AS BLOB) "
                  "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // The change to a would be accepted on its own. Since b is refused, a has to stay 1.
    Answer put = client().put("/doc.json", R"({"a":2,"b":3})");
    EXPECT_EQ(put.status, 500);
    EXPECT_TRUE(put.json().contains("error"));
    // The same for an update over several paths: other lies outside doc and would be accepted, yet
    // it must not appear in the tree read next.
    EXPECT_EQ(client().patch("/.json", R"({"doc/a":5,"doc/b":1,"other":1})").status, 500);
    EXPECT_EQ(client().get("/.json").body, R"({"doc":{"a":1}})");
    EXPECT_EQ(client().put("/doc/a.json", "7").status, 200);  // the server goes on serving
}

TEST_F(CloudRest, should_keep_the_tree_across_a_restart) {
    // The blank in front of b1 has to survive the restart along with the value.
    client().put("/p/owned/%20b1.json", R"({"defenceSet":true})");
    restartServer();
    EXPECT_EQ(client().get("/p/owned.json").json(), json::parse(R"({" b1":{"defenceSet":true}})"));
}

}  // namespace
}  // namespace cloudtest
