// The tree's indexes: queries answered from them give the answers of reading every child, before
// and after writes of every kind; indexes named later are built for the data there, and dropped;
// shallow reads list the children; a store older than the indexes gets them when opened.

#include "server/lib/rules.hpp"
#include "server/lib/sqlite.hpp"
#include "server/lib/store.hpp"
#include "server/lib/tree_db.hpp"
#include "server/lib/tree_index.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/process.hpp"

namespace {

using cloud::query::Query;
using cloud::tree::Path;
using nlohmann::json;

using Order = Query::Order;

// Children of every kind of key, with values at "v" (and at "s/t") of every type, ties included.
const char* kList = R"({
  "0": {"v": 2.5, "s": {"t": "b"}}, "5": {"v": 2.5}, "-3": {"v": "a", "s": {"t": 1}}, "10": {"v": false},
  "007": {"v": true, "s": 3}, "a": {"v": {"deep": 1}}, "b": {"w": 1}, "zz": 7, "-": {"v": -1},
  "-Nx": {"v": "b", "s": {"t": {"u": 1}}}, "c": {"v": 0}, "d": {"v": 0, "s": {"t": "a"}}, "e": {"v": ""}
})";

// An absent bound leaves that end open, which differs from a bound that is JSON null: null is a
// value with its own place in the order.
struct Bounds {
    std::optional<json> startAt, endAt;
};

class TreeIndex : public ::testing::Test {
protected:
    // The order of the members matters: they are destroyed in reverse, so db goes before the store
    // it refers to, and the store before the folder that holds its file.
    testsupport::TempDir dir;
    std::unique_ptr<cloud::Store> store;
    std::unique_ptr<cloud::TreeDb> db;

    // Also serves as a restart in the tests. The old tree and then the old store are released
    // first, so the file is closed before it is opened again.
    void open() {
        db.reset();
        store.reset();
        store = std::make_unique<cloud::Store>(dir.path() + "/s.sqlite", cloud::Store::Options{false});
        db = std::make_unique<cloud::TreeDb>(*store);
    }
    void SetUp() override { open(); }

    // One index on a direct child, one on a nested path, one on the children's own values (the
    // empty path), and one under "$", which stands for any child of "w".
    static std::vector<std::pair<Path, Path>> indexes() {
        return {{{"list"}, {"v"}}, {{"list"}, {"s", "t"}}, {{"list"}, {}}, {{"w", "$"}, {"v"}}};
    }

    // The reference answer: reads the whole subtree and selects in memory, without any index. Both
    // sides are compared as rendered text, so a wrong order of children fails too.
    std::string scan(const Path& path, const Query& q) {
        return cloud::tree::render(cloud::query::select(q, store->readSubtree(cloud::tree::storageKey(path))));
    }

    // Every query of the table at path gives the scan's answer; and the shallow read lists the
    // children of the full read.
    void expectAllAnswers(const Path& path, const std::string& when) {
        struct Ordering {
            Order order;
            Path child;
            std::vector<json> bounds;
        };
        // The bounds run through the types in their sort order and include values no child has,
        // such as 3. The last of each list also serves as the upper end of ranges below.
        const std::vector<Ordering> orderings = {
            {Order::key, {}, {"0", "5", "-3", "10", "007", "a", "b", "zz", "-", "e"}},
            {Order::child, {"v"}, {nullptr, false, true, -1, 0, 2.5, 3, "", "a", "b"}},
            {Order::child, {"s", "t"}, {nullptr, 1, "a", "b"}},
            {Order::value, {}, {nullptr, false, 7, "a"}},
        };
        // At most one of the two limits is set at a time. 100 is more than the 13 children of
        // kList, so it must cut nothing off.
        const std::vector<std::pair<std::optional<std::size_t>, std::optional<std::size_t>>> limits = {
            {std::nullopt, std::nullopt}, {1, std::nullopt}, {2, std::nullopt}, {std::nullopt, 2}, {100, std::nullopt}};
        int checked = 0;
        for (const Ordering& o : orderings) {
            // Starts with one range that is open at both ends; each bound then adds four more.
            std::vector<Bounds> ranges{{}};
            for (const json& b : o.bounds) {
                ranges.push_back({b, std::nullopt});
                ranges.push_back({std::nullopt, b});
                ranges.push_back({b, b});  // equalTo
                // Some of these are empty because the start lies after the end, as "zz" to "e" in
                // key order. Both sides must then agree on an empty answer.
                ranges.push_back({b, o.bounds.back()});
            }
            for (const Bounds& r : ranges)
                for (const auto& [first, last] : limits) {
                    Query q;
                    q.order = o.order;
                    q.child = o.child;
                    q.startAt = r.startAt;
                    q.endAt = r.endAt;
                    q.limitToFirst = first;
                    q.limitToLast = last;
                    ASSERT_EQ(db->query(path, q), scan(path, q))
                        << when << ": order " << static_cast<int>(o.order) << " child " << json(o.child)
                        << " startAt " << json(r.startAt ? *r.startAt : json("-")) << " endAt "
                        << json(r.endAt ? *r.endAt : json("-")) << " first " << first.value_or(0) << " last "
                        << last.value_or(0);
                    ++checked;
                }
        }
        // Guards against loops that quietly check too little. 10, 10, 4 and 4 bounds give 41 + 41
        // + 17 + 17 = 116 ranges, and five limits each make 580 queries.
        EXPECT_GT(checked, 500);
        json full = json::parse(db->get(path));
        json shallow = json::parse(db->get(path, true));
        if (full.is_structured()) {
            json expected = json::object();
            if (full.is_array()) {
                // A gap in an array reads as null but is no child: [1,null,3] has the children "0"
                // and "2" only.
                for (std::size_t i = 0; i < full.size(); ++i)
                    if (!full[i].is_null()) expected[std::to_string(i)] = true;
            } else {
                for (auto it = full.begin(); it != full.end(); ++it) expected[it.key()] = true;
            }
            EXPECT_EQ(shallow, expected) << when;
        } else {
            // A primitive or null has no children to list, so the shallow read gives the value
            // itself.
            EXPECT_EQ(shallow, full) << when;
        }
    }
};

TEST_F(TreeIndex, should_answer_every_query_as_the_scan_does_before_and_after_writes_of_every_kind) {
    // Named before any data is there, so the entries come from the writes alone; the next test
    // takes the other order.
    db->setIndexes(indexes());
    db->set({"list"}, json::parse(kList));
    db->set({"w"}, json::parse(R"({"p": {"x": {"v": 3}, "y": {"v": "q"}}, "r": 4})"));
    expectAllAnswers({"list"}, "as written");
    expectAllAnswers({"w", "p"}, "below a $ location");

    struct Write {
        const char* what;
        std::vector<cloud::TreeDb::Change> changes;
    };
    // The rows build on each other, so their order counts: "flat" must be stored at the parent
    // before the row that writes below it. A null value removes what is at its path.
    const std::vector<Write> writes = {
        {"PUT child", {{{"list", "b"}, json::parse(R"({"v": 1, "s": {"t": "c"}})")}}},
        {"PUT a new child", {{{"list", "11"}, json::parse(R"({"v": 2.5})")}}},
        {"PUT the indexed leaf", {{{"list", "zz", "v"}, json("m")}}},  // a primitive child gives way
        {"PUT beside the indexed leaf", {{{"list", "c", "other"}, json(1)}}},
        {"PATCH parent",
         {{{"list", "0", "v"}, json(true)}, {{"list", "d"}, json(nullptr)}, {{"list", "q"}, json::parse(R"({"s":{"t":2}})")}}},
        {"PATCH root", {{{"list", "5", "v"}, json::parse(R"({"x": 1})")}, {{"w", "p", "z", "v"}, json(-7)}}},
        {"DELETE child", {{{"list", "-3"}, json(nullptr)}}},
        {"DELETE the indexed leaf", {{{"list", "-", "v"}, json(nullptr)}}},  // the child is gone with it
        {"DELETE below the indexed leaf", {{{"list", "-Nx", "s", "t", "u"}, json(nullptr)}}},
        {"PUT a primitive child", {{{"list", "a"}, json(0)}}},
        {"PUT a nested child path", {{{"list", "e", "s"}, json::parse(R"({"t": "a"})")}}},
        {"PUT above", {{{"list"}, json::parse(R"({"x": {"v": 1}, "y": {"v": 1}, "1": {"v": 0}, "z": 2})")}}},
        {"PUT above the location", {{{"w"}, json::parse(R"({"p": {"k": {"v": false}, "l": {}}})")}}},
        {"PUT a primitive at the parent", {{{"list"}, json("flat")}}},
        {"PUT below the primitive parent", {{{"list", "n", "v"}, json(9)}}},
        {"PUT the root", {{{}, json::parse(R"({"list": {"a": {"v": 3}, "b": {"v": 3}}})")}}},
        {"DELETE the parent", {{{"list"}, json(nullptr)}}},
    };
    for (const Write& w : writes) {
        db->update(w.changes);
        // Both tables are checked after every write, also the one it did not aim at. Once the root
        // is replaced "w" is gone, and its queries must agree on nothing.
        expectAllAnswers({"list"}, w.what);
        expectAllAnswers({"w", "p"}, w.what);
    }
}

TEST_F(TreeIndex, should_build_an_index_named_later_for_the_data_there_and_drop_it_when_no_longer_named) {
    db->set({"list"}, json::parse(kList));
    db->set({"w"}, json::parse(R"({"p": {"x": {"v": 3}}, "q": {"y": {"v": 1}, "z": {"v": 0}}})"));
    // Makes sure no index exists yet, so the entries checked below can only come from data that
    // was already stored.
    ASSERT_TRUE(store->indexes().empty());
    db->setIndexes(indexes());
    ASSERT_EQ(store->indexes().size(), 4u);
    expectAllAnswers({"list"}, "built");
    expectAllAnswers({"w", "q"}, "built below a $ location");

    // Read from the index itself: the lowest two values at "v", ties by key ("c" before "d").
    auto byV = cloud::tree_index::find(store->indexes(), {"list"}, {"v"});
    ASSERT_TRUE(byV);
    cloud::Store::IndexRange range;
    range.index = byV->id;
    // Starting at 0 passes over what sorts lower: children with nothing at "v", the booleans and
    // the -1 of "-". Of the rest, "c" and "d" both hold 0 and fill the limit of 2.
    range.low = cloud::tree_index::valueOrder(0);
    range.limit = 2;
    EXPECT_EQ(cloud::tree::render(store->readIndexed(cloud::tree::storageKey({"list"}), range)),
              R"({"c":{"v":0},"d":{"s":{"t":"a"},"v":0}})");

    // Kept across a restart, and dropped with its entries once no longer named.
    open();
    EXPECT_EQ(store->indexes().size(), 4u);
    db->setIndexes({{{"list"}, {"v"}}});
    ASSERT_EQ(store->indexes().size(), 1u);
    // The same id shows that an index still named is kept and not built anew.
    EXPECT_EQ(store->indexes()[0].id, byV->id);
    range.index = store->indexes()[0].id + 1;  // a dropped one
    EXPECT_EQ(cloud::tree::render(store->readIndexed(cloud::tree::storageKey({"list"}), range)), "null");
    expectAllAnswers({"list"}, "after dropping the others");  // scans where no index is left
    db->setIndexes({});
    EXPECT_TRUE(store->indexes().empty());
    // Opened once more to see that the removal reached the file.
    open();
    EXPECT_TRUE(store->indexes().empty());
}

TEST_F(TreeIndex, should_list_children_in_the_answers_order) {
    db->set({"o"}, json::parse(R"({"b": {"x": 1}, "10": 1, "9": {"y": {"z": 2}}, "-1": 0, "a b": true})"));
    // Keys that are integers come first and by number, so 9 stands before 10, where text order
    // would turn them round; the other keys follow as text.
    EXPECT_EQ(db->get({"o"}, true), R"({"-1":true,"9":true,"10":true,"a b":true,"b":true})");
    db->set({"arr"}, json::parse(R"({"0": {"x": 1}, "1": 2, "3": 3})"));
    EXPECT_EQ(db->get({"arr"}, true), R"({"0":true,"1":true,"3":true})");  // never an array
    EXPECT_EQ(db->get({"o", "10"}, true), "1");
    EXPECT_EQ(db->get({"none"}, true), "null");
    // The only leaf under "9" goes, and a child exists only through its leaves, so the list must
    // lose "9" as well.
    db->remove({"o", "9", "y", "z"});  // the child is left with nothing, and goes
    EXPECT_EQ(db->get({"o"}, true), R"({"-1":true,"10":true,"a b":true,"b":true})");
    EXPECT_EQ(db->get({}, true), R"({"arr":true,"o":true})");
}

TEST_F(TreeIndex, should_list_the_children_of_a_store_older_than_its_indexes) {
    db.reset();
    store.reset();
    const std::string file = dir.path() + "/old.sqlite";
    {
        // The block ends this connection before the store opens the same file.
        cloud::sql::Connection old(file, true);
        // Builds the older layout by hand, with leaves in nodes and no table for indexes. The
        // three rows are the leaves a/b, a/c/d/e and f, as the reads below show.
        old.exec(R"sql(
            CREATE TABLE nodes (k BLOB NOT NULL UNIQUE, v TEXT NOT NULL);
            CREATE TABLE users (uid TEXT PRIMARY KEY, refresh_hash BLOB NOT NULL UNIQUE, created_ms INTEGER NOT NULL);
            INSERT INTO nodes VALUES (x'01610162', '1'), (x'0161016301640165', '"x"'), (x'0166', 'true');
            PRAGMA user_version = 2;
        )sql");
    }
    // Opening is the only step between the old file and the reads, so whatever the shallow lists
    // need must be made here.
    store = std::make_unique<cloud::Store>(file, cloud::Store::Options{false});
    db = std::make_unique<cloud::TreeDb>(*store);
    EXPECT_EQ(db->get({}, true), R"({"a":true,"f":true})");
    EXPECT_EQ(db->get({"a"}, true), R"({"b":true,"c":true})");
    Query q;
    // Of "b" and "c" the limit keeps the last, and the child comes back whole with its nested
    // leaf.
    q.limitToLast = 1;
    EXPECT_EQ(db->query({"a"}, q), R"({"c":{"d":{"e":"x"}}})");
}

// A store whose value index entries hold no rows of their children (made before they did) answers
// its queries from the leaves, and keeps answering right as writes go on.
TEST_F(TreeIndex, should_answer_from_entries_made_before_they_held_their_childrens_rows) {
    db->setIndexes(indexes());
    db->set({"list"}, json::parse(kList));
    // Both are released before the file is altered through another connection.
    db.reset();
    store.reset();
    {
        cloud::sql::Connection old(dir.path() + "/s.sqlite", false);
        // Takes the column away and sets the version number back with it, so that the next opening
        // meets the file as one of the older layout.
        old.exec("ALTER TABLE entries DROP COLUMN r; PRAGMA user_version = 3;");
    }
    open();
    expectAllAnswers({"list"}, "opened");
    // One write beside an indexed leaf and one to an indexed leaf itself, so children changed
    // since the opening stand next to untouched ones when the queries run again.
    db->update({{{"list", "c", "other"}, json(1)}, {{"list", "0", "v"}, json(true)}});
    expectAllAnswers({"list"}, "written");
}

TEST(RulesIndexes, should_list_every_index_on_of_the_document) {
    // Covers the forms the rule can take: a list of names, a single name, ".value" for the child's
    // own value, which gives an empty path, and "games/won", which gives a path of two keys.
    auto rules = cloud::rules::Rules::parse(R"({"rules": {
        "allUsers": {".indexOn": ["rankKey", "numberOfHats"]},
        "$uid": {"ownedProperties": {".indexOn": ".value"}, "stats": {".indexOn": "games/won"}}}})");
    // The result is sorted by location and then by child, not in the document's order: "$" comes
    // before "allUsers", and "numberOfHats" before "rankKey". A wildcard such as "$uid" is listed
    // as plain "$".
    std::vector<std::pair<Path, Path>> expected = {
        {{"$", "ownedProperties"}, {}}, {{"$", "stats"}, {"games", "won"}},
        {{"allUsers"}, {"numberOfHats"}}, {{"allUsers"}, {"rankKey"}}};
    EXPECT_EQ(rules.indexes(), expected);
}

}  // namespace
