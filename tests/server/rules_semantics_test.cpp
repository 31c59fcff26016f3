// How security rules judge requests: cascading grants, validation of every written node, multi-path
// updates against the tree after them, the expression language, and parse errors with positions.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/lib/rules.hpp"
#include "server/lib/server.hpp"

namespace {

using cloud::rules::Rules;
using cloud::rules::RulesError;
using nlohmann::json;
namespace tree = cloud::tree;

// A stored tree in memory, read the way the server reads the store.
struct Stored {
    json root = json::object();
    int reads = 0;
    cloud::rules::ReadValue reader() {
        return [this](const tree::Path& path) {
            ++reads;
            const json* v = &root;
            for (const std::string& k : path) {
                if (v->is_array() && !k.empty() && std::isdigit(static_cast<unsigned char>(k[0])) &&
                    std::stoul(k) < v->size()) {
                    v = &(*v)[std::stoul(k)];
                    continue;
                }
                if (!v->is_object() || !v->contains(k)) return json();
                v = &(*v)[k];
            }
            return *v;
        };
    }
};

const std::optional<std::string> kAlice = "alice";

bool canWrite(const Rules& rules, Stored& stored, const std::optional<std::string>& uid,
              const std::vector<std::pair<std::string, json>>& changes) {
    std::vector<tree::Path> paths;
    std::vector<json> values;
    for (const auto& [p, v] : changes) {
        paths.push_back(tree::splitPath(p));
        json value = v;
        tree::normalize(value);
        values.push_back(value);
    }
    std::vector<cloud::rules::Write> writes;
    for (std::size_t i = 0; i < paths.size(); ++i) writes.push_back({paths[i], values[i]});
    return rules.canWrite(uid, writes, stored.reader()).allowed;
}

bool canRead(const Rules& rules, Stored& stored, const std::optional<std::string>& uid,
             const std::string& path) {
    return rules.canRead(uid, tree::splitPath(path), stored.reader()).allowed;
}

TEST(CloudRulesSemantics, should_let_a_grant_above_hold_below_and_refuse_without_one) {
    Rules rules = Rules::parse(R"J({"rules": {
        "open": {".write": true, ".read": true, "closed": {".write": false, ".read": false}},
        "shut": {"inner": {".write": "auth != null"}}
    }})J");
    Stored s;
    EXPECT_TRUE(canWrite(rules, s, kAlice, {{"open/closed/deep", 1}}));  // a rule below cannot take it back
    EXPECT_TRUE(canRead(rules, s, std::nullopt, "open/closed"));
    EXPECT_FALSE(canWrite(rules, s, kAlice, {{"shut", json{{"inner", 1}}}}));  // grants below do not count
    EXPECT_TRUE(canWrite(rules, s, kAlice, {{"shut/inner/x", 1}}));
    EXPECT_FALSE(canWrite(rules, s, std::nullopt, {{"shut/inner", 1}}));
    EXPECT_FALSE(canWrite(rules, s, kAlice, {{"elsewhere", 1}}));
    EXPECT_FALSE(canRead(rules, s, kAlice, ""));
}

TEST(CloudRulesSemantics, should_validate_every_written_node_above_at_and_below_the_path_but_not_removals) {
    Rules rules = Rules::parse(R"J({"rules": {
        ".write": true,
        "p": {
            ".validate": "newData.hasChildren(['name'])",
            "name": {".validate": "newData.isString() && newData.val().length <= 5"},
            "$other": {".validate": "newData.isNumber()"}
        }
    }})J");
    Stored s;
    s.root = json::parse(R"J({"p": {"name": "kees", "hats": 1}})J");
    struct Case {
        std::string path;
        json value;
        bool allowed;
    } cases[] = {
        {"p", json{{"name", "jan"}, {"hats", 3}}, true},
        {"p", json{{"name", "jan"}, {"hats", "many"}}, false},  // a child's rule, met through the wildcard
        {"p", json{{"hats", 3}}, false},                        // the node's own rule
        {"p/name", "toolongname", false},
        {"p/hats", 4, true},
        {"p/name", nullptr, false},  // the node above is checked in the tree after the write
        {"p/hats", nullptr, true},   // a removal is not validated itself
        {"p", nullptr, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canWrite(rules, s, kAlice, {{c.path, c.value}}), c.allowed) << c.path << " " << c.value;
    // .validate does not grant: without .write nothing is written.
    Rules onlyValidate = Rules::parse(R"J({"rules": {"p": {".validate": true}}})J");
    EXPECT_FALSE(canWrite(onlyValidate, s, kAlice, {{"p", 1}}));
}

TEST(CloudRulesSemantics, should_judge_a_multi_path_update_as_a_whole_against_the_tree_after_it) {
    Rules rules = Rules::parse(R"J({"rules": {
        "a": {".write": "newData.parent().child('b').val() == newData.val()"},
        "b": {".write": true},
        "c": {".write": "root.child('c').val() == 1"}
    }})J");
    Stored s;
    s.root = json::parse(R"J({"a": 1, "b": 1, "c": 2})J");
    EXPECT_FALSE(canWrite(rules, s, kAlice, {{"a", 2}}));
    EXPECT_TRUE(canWrite(rules, s, kAlice, {{"a", 2}, {"b", 2}}));
    EXPECT_FALSE(canWrite(rules, s, kAlice, {{"a", 2}, {"b", 3}}));
    EXPECT_FALSE(canWrite(rules, s, kAlice, {{"b", 2}, {"c", 1}}));  // root is the tree before the update
}

// The .validate of a node above several paths of one update sees all of them together (and the
// removals among them), not each path alone on the stored tree.
TEST(CloudRulesSemantics, should_validate_a_node_above_several_paths_of_one_update_on_their_joint_result) {
    Rules rules = Rules::parse(R"J({"rules": {
        ".write": true,
        "team": {"$t": {".validate": "newData.hasChildren(['captain', 'members']) && newData.child('members').hasChild(newData.child('captain').val())"}}
    }})J");
    Stored s;
    s.root = json::parse(R"J({"team": {"red": {"captain": "ann", "members": {"ann": true}}}})J");
    using Changes = std::vector<std::pair<std::string, json>>;
    struct Case {
        Changes changes;
        bool allowed;
    } cases[] = {
        {{{"team/red/captain", "bob"}}, false},
        {{{"team/red/captain", "bob"}, {"team/red/members/bob", true}}, true},
        {{{"team/red/members/bob", true}, {"team/red/captain", "bob"}}, true},  // order does not matter
        {{{"team/red/members/ann", nullptr}}, false},
        {{{"team/red/members/ann", nullptr}, {"team/red/members/bob", true}, {"team/red/captain", "bob"}},
         true},
        {{{"team/red/members", nullptr}, {"team/red/members2/ann", true}}, false},
        {{{"team/red/captain", nullptr}}, false},
        {{{"team/red", nullptr}}, true},  // nothing left to validate
        {{{"team/blue/captain", "cy"}}, false},
        {{{"team/blue/captain", "cy"}, {"team/blue/members/cy", true}}, true},
        {{{"team/blue/captain", "cy"}, {"team/blue/members/cy", true}, {"team/red/captain", "cy"}}, false},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& [p, v] : c.changes) label += p + "=" + v.dump() + " ";
        EXPECT_EQ(canWrite(rules, s, kAlice, c.changes), c.allowed) << label;
    }
}

TEST(CloudRulesSemantics, should_evaluate_expressions_with_an_error_counting_as_false) {
    Stored s;
    s.root = json::parse(R"J({"u": {"alice": {"name": "Alice", "hats": 30, "vip": true, "list": [5, 6]}}})J");
    struct Case {
        const char* expr;
        bool value;
    } cases[] = {
        {"auth.uid == $user", true},
        {"auth.uid === 'alice' && auth.provider == 'anonymous'", true},
        {"$user != 'bob' && !(auth == null)", true},
        {"data.child('name').val() == 'Alice'", true},
        {"data.child('hats').val() + 10 == 40 && data.child('hats').val() >= 30", true},
        {"'x' + data.child('hats').val() + true == 'x30true'", true},
        {"data.child('name').val().length == 5 && data.child('name').val().beginsWith('Al')", true},
        {"data.child('name').val().toLowerCase().endsWith('ice') && 'abc'.contains('b')", true},
        {"data.hasChild('vip') && data.child('vip').isBoolean() && data.child('vip').val()", true},
        {"data.hasChildren(['name', 'hats']) && data.hasChildren() && !data.hasChildren(['name', 'gold'])",
         true},
        {"data.child('list').hasChildren() && data.child('list/1').val() == 6 && "
         "data.child('list').child('0').isNumber()",
         true},
        {"root.child('u/' + auth.uid + '/name').isString() && data.parent().parent().child('u').exists()",
         true},
        {"newData.val() == 3 && newData.isNumber() && !newData.isString()", true},
        {"(1 + 2) * 3 - 4 / 2 == 7 && 7 % 4 == 3 && -(2) < 0", true},
        {"'b' > 'a' && 'a' <= 'a' && 2 > 1 ? true : false", true},
        {"now > 1600000000000", true},
        {"data.child('gold').val() == null && !data.child('gold').exists()", true},
        {"auth.uid == 'bob' || data.child('hats').val() < 10", false},
        {"data.child('hats').val() == '30'", false},    // no conversion between kinds
        {"data.child('hats').val() > 'a'", false},      // an error: mixed kinds
        {"data.child('hats').val()", false},            // not a boolean
        {"data.val() != null && auth != null", true},   // a record and the caller are not null
        {"data == null", false},                        // a node is not compared: an error
        {"data.child('a.b').exists() || true", false},  // a key that cannot be a key: an error
        {"root.parent().exists() || true", false},      // the root has no parent
        {"data.child(5).exists() || true", false},
        {"data.child('hats').val() && true", false},  // && wants booleans
        {"data.child('name')", false},
    };
    for (const Case& c : cases) {
        std::string doc = json{{"rules", {{"u", {{"$user", {{".write", c.expr}}}}}}}}.dump();
        Rules rules = Rules::parse(doc);
        EXPECT_EQ(canWrite(rules, s, kAlice, {{"u/alice", 3}}), c.value) << c.expr;
    }
    Rules rules = Rules::parse(R"J({"rules": {"$u": {".write": "auth.uid == $u"}}})J");
    EXPECT_FALSE(canWrite(rules, s, std::nullopt, {{"alice", 3}}));  // auth.uid without auth
}

TEST(CloudRulesSemantics, should_say_whether_a_verdict_read_stored_data) {
    Rules rules = Rules::parse(
        R"J({"rules": {"$u": {".write": "auth.uid == $u", "x": {".write": "data.exists()"}}}})J");
    Stored s;
    tree::Path own{"alice", "a"}, other{"bob", "x"};
    json value = 1;
    auto own_ = rules.canWrite(kAlice, {{own, value}}, s.reader());
    EXPECT_TRUE(own_.allowed);
    EXPECT_FALSE(own_.readStored);
    EXPECT_EQ(s.reads, 0);
    auto other_ = rules.canWrite(kAlice, {{other, value}}, s.reader());
    EXPECT_FALSE(other_.allowed);
    EXPECT_TRUE(other_.readStored);
    EXPECT_EQ(other_.read, std::vector<tree::Path>{other});
}

// Several players take one building at the same moment, on a store slow enough that every one of
// them is judged before the first transfer lands: the grant is judged again, so only one gets it.
TEST(CloudRulesGate, should_let_only_one_of_several_simultaneous_transfers_of_a_building_through) {
    Stored s;
    s.root = json::parse(R"J({"former": {"ownedProperties": {"w1": {"buildingID": "w1"}}},
                              "allOwnedProperties": {" w1": {"ownerProperty": "former", "buildingID": "w1"}}})J");
    std::mutex storeMutex;
    cloud::rules::ReadValue slowRead = [&, read = s.reader()](const tree::Path& path) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(storeMutex);
        return read(path);
    };
    // A transfer any player may make once the index and the former owner agree (a grant on stored data).
    cloud::rules::Gate gate(Rules::parse(R"J({"rules": {
        "allOwnedProperties": {"$key": {".write": "auth != null && newData.child('ownerProperty').val() == auth.uid && (!data.exists() || !newData.parent().parent().child(data.child('ownerProperty').val()).child('ownedProperties').child(newData.child('buildingID').val()).exists())"}},
        "$uid": {".write": "auth != null && auth.uid == $uid",
                 "ownedProperties": {"$id": {".write": "!newData.exists() && newData.parent().parent().parent().child('allOwnedProperties').child(' ' + $id).child('ownerProperty').val() == auth.uid"}}}
    }})J"),
                            slowRead);

    constexpr int kPlayers = 6;
    std::vector<int> granted(kPlayers, 0);
    std::latch start(kPlayers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kPlayers; ++i) {
        threads.emplace_back([&, i] {
            std::string me = "p" + std::to_string(i);
            tree::Path mine{me, "ownedProperties", "w1"}, entry{"allOwnedProperties", " w1"},
                theirs{"former", "ownedProperties", "w1"};
            json building = {{"buildingID", "w1"}}, index = {{"ownerProperty", me}, {"buildingID", "w1"}},
                 none;
            std::vector<cloud::rules::Write> writes{{mine, building}, {entry, index}, {theirs, none}};
            start.arrive_and_wait();
            granted[i] = gate.write(me, writes, [&] {
                std::lock_guard lock(storeMutex);
                s.root[me]["ownedProperties"]["w1"] = building;
                s.root["allOwnedProperties"][" w1"] = index;
                s.root["former"].erase("ownedProperties");
            });
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(std::count(granted.begin(), granted.end(), 1), 1);
}

// A write granted on stored data holds what it read until it has landed: a write there waits for it,
// while writes granted on the same data elsewhere go on beside it.
TEST(CloudRulesGate, should_hold_back_only_the_writes_that_land_in_what_a_granted_write_read) {
    Stored s;
    s.root = json::parse(R"J({"open": true})J");
    std::mutex storeMutex;
    cloud::rules::ReadValue read = [&, r = s.reader()](const tree::Path& path) {
        std::lock_guard lock(storeMutex);
        return r(path);
    };
    cloud::rules::Gate gate(Rules::parse(R"J({"rules": {
        "open": {".write": true},
        "$u": {".write": "auth.uid == $u && root.child('open').val() == true"}
    }})J"),
                            read);
    auto store = [&](const std::string& at, const json& value) {
        std::lock_guard lock(storeMutex);
        s.root[at] = value;
    };
    json one = 1, shut = false;
    tree::Path u1{"u1"}, u2{"u2"}, open{"open"};

    std::atomic<bool> landing{false}, letGo{false}, closed{false}, u1Landed{false};
    std::thread first([&] {
        EXPECT_TRUE(gate.write("u1", {{u1, one}}, [&] {
            landing = true;
            for (int i = 0; i < 1000 && !letGo; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            store("u1", one);
            u1Landed = true;
        }));
    });
    for (int i = 0; i < 1000 && !landing; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(landing);
    // Beside it: granted on the same stored value, written elsewhere.
    EXPECT_TRUE(gate.write("u2", {{u2, one}}, [&] { store("u2", one); }));
    EXPECT_FALSE(u1Landed);
    // Into what it read: waits until it has landed.
    std::thread closing([&] {
        EXPECT_TRUE(gate.write(std::nullopt, {{open, shut}}, [&] {
            EXPECT_TRUE(u1Landed);
            store("open", shut);
            closed = true;
        }));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(closed);
    letGo = true;
    first.join();
    closing.join();
    EXPECT_TRUE(closed);
    // Judged after the close: refused.
    EXPECT_FALSE(gate.write("u2", {{u2, one}}, [] { ADD_FAILURE() << "applied"; }));
}

// The tree changes between the first judging and the landing, so that judging again reads elsewhere:
// the write lands only when the tree it lands on grants it.
TEST(CloudRulesGate, should_judge_again_on_the_tree_the_write_lands_on) {
    for (bool yThere : {false, true}) {
        Stored s;
        s.root = json::parse(R"J({"mode": "a", "x": 1})J");
        int reads = 0;
        cloud::rules::ReadValue read = [&, r = s.reader()](const tree::Path& path) {
            if (++reads == 3) {  // another write lands right after the first judging
                s.root["mode"] = "b";
                if (yThere) s.root["y"] = 1;
            }
            return r(path);
        };
        cloud::rules::Gate gate(Rules::parse(R"J({"rules": {"w": {".write":
            "root.child('mode').val() == 'a' ? root.child('x').exists() : root.child('y').exists()"}}})J"),
                                read);
        tree::Path w{"w"};
        json one = 1;
        bool applied = false;
        EXPECT_EQ(gate.write("u", {{w, one}}, [&] { applied = true; }), yThere) << yThere;
        EXPECT_EQ(applied, yThere) << yThere;
    }
}

// Without a thread waiting: a write into what a granted write read goes on only once that one has
// landed, and is judged on the tree it left; a write let go without landing frees its paths too.
TEST(CloudRulesGate, should_hold_a_queued_write_back_until_the_granted_one_before_it_has_landed) {
    Stored s;
    std::mutex storeMutex;
    cloud::rules::ReadValue read = [&, r = s.reader()](const tree::Path& path) {
        std::lock_guard lock(storeMutex);
        return r(path);
    };
    cloud::rules::Gate gate(Rules::parse(R"J({"rules": {"$slot": {".write": "!data.exists()"}}})J"), read);
    struct Outcome {
        std::atomic<int> applied{0}, refused{0};
        cloud::rules::Gate::Release release;
    };
    auto write = [&](Outcome& o, const std::vector<cloud::rules::Write>& writes) {
        gate.writeThen(
            "u", writes, [&o](cloud::rules::Gate::Release r) { o.release = std::move(r), ++o.applied; },
            [&o](std::exception_ptr error) {
                EXPECT_FALSE(error);
                ++o.refused;
            });
    };
    auto settled = [](const Outcome& o) {
        for (int i = 0; i < 1000 && o.applied + o.refused == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return o.applied + o.refused;
    };
    json one = 1, two = 2;
    tree::Path a{"a"}, b{"b"};
    std::vector<cloud::rules::Write> a1{{a, one}}, a2{{a, two}}, b1{{b, one}}, b2{{b, two}};

    Outcome first, second, beside;
    write(first, a1);
    EXPECT_EQ(first.applied, 1);  // granted at once, on this thread
    write(second, a2);
    write(beside, b1);  // elsewhere: not held up
    EXPECT_EQ(beside.applied, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(second.applied + second.refused, 0);  // waits for the first to land
    {
        std::lock_guard lock(storeMutex);
        s.root["a"] = 1;
    }
    first.release();
    EXPECT_EQ(settled(second), 1);
    EXPECT_EQ(second.refused, 1);  // judged on the tree the first left
    EXPECT_EQ(second.applied, 0);

    // beside never landed (its write failed): letting go frees b for the next one, which holds.
    Outcome after;
    write(after, b2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(after.applied, 0);
    beside.release = nullptr;  // dropped without being called: lets go as well
    EXPECT_EQ(settled(after), 1);
    EXPECT_EQ(after.applied, 1);
    after.release();
}

// A commit counted between the judging and the claim: the write is judged again on the tree that
// commit left, and refused there.
TEST(CloudRulesGate, should_judge_a_queued_write_again_when_a_commit_came_after_its_judging) {
    Stored s;
    std::atomic<std::uint64_t> commits{0};
    int reads = 0;
    cloud::rules::ReadValue read = [&, r = s.reader()](const tree::Path& path) {
        json seen = r(path);
        if (++reads == 1) {  // another write lands right after this read
            s.root["taken"] = true;
            ++commits;
        }
        return seen;
    };
    cloud::rules::Gate gate(Rules::parse(R"J({"rules": {"w": {".write": "!root.child('taken').exists()"}}})J"),
                            read, [&] { return commits.load(); });
    tree::Path w{"w"};
    json one = 1;
    int applied = 0, refused = 0;
    gate.writeThen(
        "u", {{w, one}}, [&](cloud::rules::Gate::Release release) { ++applied, release(); },
        [&](std::exception_ptr) { ++refused; });
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(refused, 1);
}

// A write that meets what a held write read, at that path or through the root (a write of the
// whole tree), waits for it; one beside it, under the same first key or another, does not.
TEST(CloudRulesGate, should_hold_back_a_queued_write_that_meets_a_held_read_at_any_depth) {
    Stored s;
    s.root = json::parse(R"J({"open": {"now": true}})J");
    std::mutex storeMutex;
    cloud::rules::ReadValue read = [&, r = s.reader()](const tree::Path& path) {
        std::lock_guard lock(storeMutex);
        return r(path);
    };
    cloud::rules::Gate gate(Rules::parse(R"J({"rules": {".write": "root.child('open').child('now').val() == true"}})J"),
                            read);
    json one = 1;
    tree::Path x{"x"}, whole{}, openNow{"open", "now"}, openLater{"open", "later"}, y{"y"};
    std::vector<cloud::rules::Write> first{{x, one}};
    cloud::rules::Gate::Release held;
    gate.writeThen("u", first, [&](cloud::rules::Gate::Release r) { held = std::move(r); },
                   [](std::exception_ptr) { ADD_FAILURE() << "refused"; });
    ASSERT_TRUE(held);
    struct Case {
        const tree::Path& path;
        bool waits;
    } cases[] = {{y, false}, {openLater, false}, {openNow, true}, {whole, true}};
    std::vector<std::atomic<int>> applied(std::size(cases));
    std::vector<std::vector<cloud::rules::Write>> writes;
    for (const Case& c : cases) writes.push_back({{c.path, one}});
    for (std::size_t i = 0; i < std::size(cases); ++i)
        gate.writeThen(
            "u", writes[i], [&, i](cloud::rules::Gate::Release r) { ++applied[i], r(); },
            [](std::exception_ptr) { ADD_FAILURE() << "refused"; });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(applied[i], cases[i].waits ? 0 : 1) << i;
    held();
    for (int t = 0; t < 1000 && (applied[2] == 0 || applied[3] == 0); ++t)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(applied[2], 1);
    EXPECT_EQ(applied[3], 1);
}

TEST(CloudRulesSemantics, should_refuse_documents_that_do_not_parse_with_line_and_column) {
    struct Case {
        std::string doc;
        int line, column;
        const char* says;
    } cases[] = {
        {"", 1, 1, "ends where a value"},
        {"[]", 1, 1, "is an object"},
        {"{\"rulez\": {}}", 1, 2, "unknown member"},
        {"{}", 1, 1, "no \"rules\""},
        {"{\"rules\": 5}", 1, 11, "must be an object"},
        {"{\"rules\": {\"a\": 1}}", 1, 17, "must be an object"},
        {"{\"rules\": {\".read\": 1}}", 1, 21, "expression in quotes"},
        {"{\"rules\": {\"a\": {}, \"a\": {}}}", 1, 21, "twice"},
        {"{\"rules\": {\"$a\": {}, \"$b\": {}}}", 1, 22, "second $ variable"},
        {"{\"rules\": {\"a.b\": {}}}", 1, 12, "cannot be a key"},
        {"{\"rules\": {\".read\": \"auth.uid == $x\"}}", 1, 34, "$x is not a path variable"},
        {"{\"rules\": {\".read\": \"newData.exists()\"}}", 1, 22, "newData is only known"},
        {"{\"rules\": {\".write\": \"data.exits()\"}}", 1, 28, "unknown method exits()"},
        {"{\"rules\": {\".write\": \"data.exists\"}}", 1, 28, "is a method"},
        {"{\"rules\": {\".write\": \"(true\"}}", 1, 28, "expected ')'"},
        {"{\"rules\": {\".write\": \"'open\"}}", 1, 23, "not closed"},
        {"{\"rules\": {\".write\": \"true true\"}}", 1, 28, "unexpected 't'"},
        {"{\"rules\": {\".write\": \"a = 1\"}}", 1, 23, "unknown name a"},
        {"{\"rules\": {\".write\": \"\"}}", 1, 23, "empty"},
        {"{\"rules\": {\n\t// a comment\n\t\".write\": \"1 +\"\n}}", 3, 16, "ends where a value"},
        {"{\"rules\": {\".write\": \"\\u00e9 \"}}", 1, 23, "unexpected"},
        {"{\"rules\": {/* open", 1, 12, "comment is not closed"},
        {"{\"rules\": {}} x", 1, 15, "after the document"},
        {"{\"rules\": {\"é\": {\"$\": {}}}}", 1, 18, "not a valid $ variable"},
        {"{\"rules\": {\"$a-b\": {}}}", 1, 12, "not a valid $ variable"},
        {"{\"rules\": {\".indexOn\": 5}}", 1, 24, "name in quotes or a list"},
        {"{\"rules\": {\".indexOn\": [\"a\", 5]}}", 1, 30, "lists names in quotes"},
        {"{\"rules\": {\".indexOn\": [\".value\", \"a.b\"]}}", 1, 35, "not a child path"},
        {"{\"rules\": {\".indexOn\": \"/\"}}", 1, 24, "empty child path"},
    };
    for (const Case& c : cases) {
        try {
            Rules::parse(c.doc);
            ADD_FAILURE() << "parsed: " << c.doc;
        } catch (const RulesError& e) {
            EXPECT_EQ(e.line(), c.line) << c.doc << " -> " << e.what();
            EXPECT_EQ(e.column(), c.column) << c.doc << " -> " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.doc << " -> " << e.what();
        }
    }
}

TEST(CloudRulesSemantics, should_parse_the_shipped_rules_with_comments_and_index_hints) {
    EXPECT_NO_THROW(Rules::load(cloud::kDefaultRulesFile));
    EXPECT_NO_THROW(Rules::parse(
        R"J({/* hint */ "rules": {"a": {".indexOn": ["x", "y/z", ".value"], ".read": "true"}}})J"));
}

}  // namespace
