// Multi-path updates under the rules: each path's rules see its siblings and the nodes above it as
// the whole update leaves them, and judging an update of n paths takes work of the order n log n
// (counted in the verdict's steps, never timed), also through the gate.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/lib/rules.hpp"
#include "server/lib/server.hpp"

namespace {

using cloud::rules::Rules;
using nlohmann::json;
namespace rules = cloud::rules;
namespace tree = cloud::tree;

// A stored tree in memory, read the way the server reads its store.
rules::ReadValue readerOf(const json& root) {
    return [&root](const tree::Path& path) {
        const json* v = &root;
        for (const std::string& k : path) {
            if (!v->is_object() || !v->contains(k)) return json();
            v = &(*v)[k];
        }
        return *v;
    };
}

// An update as the server hands it to the rules: paths split, values normalized.
struct Update {
    std::vector<tree::Path> paths;
    std::vector<json> values;
    void add(const std::string& path, json value) {
        paths.push_back(tree::splitPath(path));
        tree::normalize(value);
        values.push_back(std::move(value));
    }
    std::vector<rules::Write> writes() const {
        std::vector<rules::Write> out;
        for (std::size_t i = 0; i < paths.size(); ++i) out.push_back({paths[i], values[i]});
        return out;
    }
};

std::string shippedRules() {
    std::ifstream in(cloud::kDefaultRulesFile, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CloudRulesMultiPath,
     should_judge_each_path_on_its_siblings_and_parents_as_the_whole_update_leaves_them) {
    Rules r = Rules::parse(R"J({"rules": {
        ".write": true,
        "shop": {
            ".validate": "newData.hasChildren(['open'])",
            "open": {".validate": "newData.isBoolean()"},
            "items": {
                "$item": {
                    ".validate": "$item.length <= 8 && newData.parent().parent().child('open').val() == true && newData.child('price').val() <= root.child('limits/price').val() && (!data.exists() || data.child('price').val() <= newData.child('price').val())",
                    "price": {".validate": "newData.isNumber()"},
                    "$other": {".validate": "newData.parent().child('price').exists()"}
                }
            }
        }
    }})J");
    json stored = json::parse(R"J({"shop": {"open": true, "items": {"a": {"price": 5}, "c": 7}},
                                  "limits": {"price": 10}})J");
    using Changes = std::vector<std::pair<std::string, json>>;
    struct Case {
        Changes changes;
        bool allowed;
    } cases[] = {
        {{{"shop/items/b/price", 3}}, true},
        {{{"shop/items/b/price", 11}}, false},                       // over the limit read through root
        {{{"shop/items/a/price", 4}}, false},                        // below its stored price (data)
        {{{"shop/open", false}, {"shop/items/b/price", 3}}, false},  // the shop closes in the same update
        {{{"shop/items/b/price", 3}, {"shop/open", false}}, false},  // in either order
        {{{"shop/open", true}, {"shop/items/b/price", 3}, {"shop/items/d/price", 4}}, true},
        {{{"shop/open", nullptr}}, false},      // the node above loses what it must have
        {{{"shop/items/b/name", "x"}}, false},  // no price beside it
        {{{"shop/items/b/name", "x"}, {"shop/items/b/price", 2}}, true},         // its sibling comes with it
        {{{"shop/items/a/name", "x"}}, true},                                    // the stored sibling counts
        {{{"shop/items/a/price", nullptr}, {"shop/items/a/name", "x"}}, false},  // and its removal
        {{{"shop/items/a/price", nullptr}}, true},  // a emptied: nothing left to validate
        {{{"shop/items/a", nullptr}}, true},
        {{{"shop/items/c/price", 3}}, false},             // a stored primitive has no price to compare
        {{{"shop/items/c/price", nullptr}}, false},       // the primitive stays, without a price
        {{{"shop/items/verylongname/price", 1}}, false},  // the wildcard's own key
        {{{"shop", json{{"open", true}, {"items", {{"e", {{"price", 1}}}}}}}}, true},
        {{{"shop", json{{"items", {{"e", {{"price", 1}}}}}}}}, false},
    };
    for (const Case& c : cases) {
        Update u;
        std::string label;
        for (const auto& [p, v] : c.changes) {
            u.add(p, v);
            label += p + "=" + v.dump() + " ";
        }
        EXPECT_EQ(r.canWrite("alice", u.writes(), readerOf(stored)).allowed, c.allowed) << label;
    }
}

// The work of judging n paths stays within a small constant times n log n: a judge that looked at
// every other path for each path would take n * n steps, 10^10 here.
TEST(CloudRulesMultiPath, should_judge_a_hundred_thousand_paths_in_work_of_the_order_n_log_n) {
    constexpr std::size_t n = 100000;
    const double bound = 20.0 * n * std::log2(static_cast<double>(n));
    struct Shape {
        std::string name, rules;
        json stored;
        std::string (*path)(std::size_t);
        json value;
    };
    Shape shapes[] = {
        // A stored defence of n characters under the shipped rules: the grant reads the index and
        // the building after the update, every character is validated.
        {"defence", shippedRules(), json::parse(R"J({"allOwnedProperties": {" w1": {"ownerProperty": "p1"}},
                         "p1": {"ownedProperties": {"w1": {"buildingID": "w1"}}}})J"),
         [](std::size_t i) {
             return "p1/ownedProperties/w1/characterPositions/character" + std::to_string(i);
         },
         json{{"positionX", 1}, {"positionZ", 2}, {"characterSet", 0}}},
        // Each entry granted on its stored value and validated on its parent after the update.
        {"siblings", R"J({"rules": {"list": {".validate": "newData.hasChildren()", "$k": {
             ".write": "auth.uid == 'p1' && (!data.exists() || data.child('v').isNumber())",
             ".validate": "newData.parent().child('k0').exists() && newData.parent().parent().child('cap').val() >= newData.child('v').val()"}}}})J",
         json::parse(R"J({"cap": 10, "list": {"k0": {"v": 1}, "k7": {"v": 2}}})J"),
         [](std::size_t i) { return "list/k" + std::to_string(i); }, json{{"v", 3}}},
    };
    for (const Shape& s : shapes) {
        Rules r = Rules::parse(s.rules);
        Update u;
        for (std::size_t i = 0; i < n; ++i) u.add(s.path(i), s.value);
        auto granted = r.canWrite("p1", u.writes(), readerOf(s.stored));
        EXPECT_TRUE(granted.allowed) << s.name;
        EXPECT_LT(static_cast<double>(granted.steps), bound) << s.name;
        EXPECT_GT(granted.steps, n) << s.name;  // every path was judged
        // One bad path at the end refuses the whole update, judged in the same order of work.
        u.values.back() = json{{"positionX", "far"}, {"v", 99}};
        auto refused = r.canWrite("p1", u.writes(), readerOf(s.stored));
        EXPECT_FALSE(refused.allowed) << s.name;
        EXPECT_LT(static_cast<double>(refused.steps), bound) << s.name;
        // Through the gate, judged again while it holds the n paths it read, and applied.
        u.values.back() = s.value;
        rules::Gate gate(Rules::parse(s.rules), readerOf(s.stored));
        bool applied = false;
        EXPECT_TRUE(gate.write("p1", u.writes(), [&] { applied = true; })) << s.name;
        EXPECT_TRUE(applied) << s.name;
    }
}

// A granted update holding many paths it read holds back exactly the writes that meet one of them:
// at it, below it or above it; writes beside them go on at once.
TEST(CloudRulesMultiPath, should_hold_back_only_the_writes_that_meet_one_of_many_held_reads) {
    json stored = json::parse(R"J({"cfg": {"x": {"y": true}, "on": true}, "list": {}})J");
    rules::Gate gate(Rules::parse(R"J({"rules": {
        "list": {"$k": {".write": "!data.exists() && root.child('cfg/x/y').val() == true && root.child('cfg').exists()"}},
        ".write": "auth.uid == 'other'"
    }})J"),
                     readerOf(stored));
    Update big;
    for (int i = 0; i < 1000; ++i) big.add("list/k" + std::to_string(i * 2), 1);
    auto bigWrites = big.writes();
    rules::Gate::Release held;
    gate.writeThen(
        "p1", bigWrites, [&](rules::Gate::Release r) { held = std::move(r); },
        [](std::exception_ptr) { ADD_FAILURE() << "refused"; });
    ASSERT_TRUE(held);
    struct Case {
        std::string path;
        bool waits;
    } cases[] = {
        {"list/k500", true},      {"list/k500/deep", true},
        {"list", true},           {"", true},
        {"list/k501", false},     {"list/k5000", false},
        {"cfg/x/y", true},        {"cfg/x/z", true},
        {"cfg/on", true},         {"cfg", true},
        {"cfgs", false},          {"other", false},
        {"list/k1998/a/b", true}, {"list/k1999", false},
    };
    std::vector<Update> writes(std::size(cases));
    std::vector<std::vector<rules::Write>> lists;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        writes[i].add(cases[i].path, 1);
        lists.push_back(writes[i].writes());
    }
    std::mutex mutex;
    std::condition_variable landed;
    std::vector<std::atomic<bool>> ran(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        gate.writeThen(
            "other", lists[i],
            [&, i](rules::Gate::Release r) {
                r();
                std::lock_guard lock(mutex);
                ran[i] = true;
                landed.notify_all();
            },
            [&, i](std::exception_ptr) { ADD_FAILURE() << cases[i].path << " refused"; });
        // Not waiting: granted at once, on this thread.
        EXPECT_EQ(!ran[i], cases[i].waits) << cases[i].path;
    }
    held();
    std::unique_lock lock(mutex);
    EXPECT_TRUE(landed.wait_for(lock, std::chrono::seconds(20), [&] {
        return std::all_of(ran.begin(), ran.end(), [](const std::atomic<bool>& b) { return b.load(); });
    }));
}

}  // namespace
