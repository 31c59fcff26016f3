// Cost of judging one multi-path update under the security rules, per path, from 1,000 paths up:
// the update goes through the rules' gate as a PATCH does (judged, and judged again while it holds
// what it read when the verdict read stored data). Printed per shape as a table of the time per path
// and its ratio to the smallest size: a judge linear in the paths keeps the ratio near 1.
//   defence   a building's stored defence of n characters, under the shipped rules (the grant reads
//             the index and the stored building, every character has a .validate of its own)
//   siblings  n entries of one list, each granted on its stored value and validated against a
//             sibling of the list read from the tree after the update (newData.parent())
// Usage: bench_rules_cost [--sizes 1000,4000,16000,32000,100000] [--shape defence|siblings|all]

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server/lib/rules.hpp"
#include "server/lib/server.hpp"

namespace {

using nlohmann::json;
namespace rules = cloud::rules;
namespace tree = cloud::tree;

const std::string kUid = "player1";

// The stored tree, read as the server reads its store: the value at a path, null when absent.
rules::ReadValue readerOf(const json& root) {
    return [&root](const tree::Path& path) {
        const json* v = &root;
        for (const std::string& k : path) {
            if (!v->is_object()) return json();
            auto it = v->find(k);
            if (it == v->end()) return json();
            v = &*it;
        }
        return *v;
    };
}

struct Shape {
    std::string name;
    std::string rules;
    json stored;
    // The update of n paths.
    std::vector<std::pair<tree::Path, json>> (*update)(std::size_t n);
};

std::string shippedRules() {
    std::ifstream in(cloud::kDefaultRulesFile, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::pair<tree::Path, json>> defenceUpdate(std::size_t n) {
    std::vector<std::pair<tree::Path, json>> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back({{kUid, "ownedProperties", "w1", "characterPositions", "character" + std::to_string(i)},
                       json{{"positionX", 1.5}, {"positionZ", 2.5}, {"characterSet", 1}}});
    return out;
}

std::vector<std::pair<tree::Path, json>> siblingsUpdate(std::size_t n) {
    std::vector<std::pair<tree::Path, json>> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(
            {{"lists", kUid, "items", "k" + std::to_string(i)}, json{{"v", static_cast<double>(i)}}});
    return out;
}

std::vector<Shape> shapes() {
    json defence = {
        {"allOwnedProperties", {{" w1", {{"ownerProperty", kUid}, {"buildingID", "w1"}}}}},
        {kUid, {{"ownedProperties", {{"w1", {{"buildingID", "w1"}, {"defenceSet", true}}}}}}},
    };
    json lists = {{"lists", {{kUid, {{"limit", 1e9}, {"items", {{"k0", {{"v", 0}}}}}}}}}};
    const char* siblingRules = R"J({"rules": {"lists": {"$uid": {"items": {"$k": {
        ".write": "auth.uid == $uid && (!data.exists() || data.child('v').isNumber())",
        ".validate": "newData.child('v').val() <= newData.parent().parent().child('limit').val() && newData.parent().hasChildren()"
    }}}}}})J";
    return {{"defence", shippedRules(), defence, defenceUpdate},
            {"siblings", siblingRules, lists, siblingsUpdate}};
}

// Seconds to judge the update of n paths through a gate, and whether it was granted.
std::pair<double, bool> judgeOnce(const Shape& shape, const rules::Rules& parsed, std::size_t n) {
    auto changes = shape.update(n);
    for (auto& [path, value] : changes) tree::normalize(value);
    std::vector<rules::Write> writes;
    for (const auto& [path, value] : changes) writes.push_back({path, value});
    rules::Gate gate(parsed, readerOf(shape.stored));
    auto start = std::chrono::steady_clock::now();
    bool granted = gate.write(kUid, writes, [] {});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, granted};
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Cost of judging a multi-path update under the security rules, per path"};
    std::vector<std::size_t> sizes{1000, 4000, 16000, 32000, 100000};
    std::string only = "all";
    app.add_option("--sizes", sizes, "paths per update")->delimiter(',');
    app.add_option("--shape", only, "defence, siblings or all");
    CLI11_PARSE(app, argc, argv);

    int failed = 0;
    for (const Shape& shape : shapes()) {
        if (only != "all" && only != shape.name) continue;
        rules::Rules parsed = rules::Rules::parse(shape.rules);
        std::printf("%s\n%10s %12s %12s %10s\n", shape.name.c_str(), "paths", "total ms", "us/path", "ratio");
        double base = 0;
        for (std::size_t n : sizes) {
            auto [seconds, granted] = judgeOnce(shape, parsed, n);
            if (!granted) {  // a refused update is no figure of judging a granted one
                std::printf("%10zu FAILED: the update was refused\n", n);
                ++failed;
                continue;
            }
            double perPath = seconds / static_cast<double>(n) * 1e6;
            if (base == 0) base = perPath;
            std::printf("%10zu %12.1f %12.3f %10.2f\n", n, seconds * 1e3, perPath, perPath / base);
            std::fflush(stdout);
        }
    }
    return failed ? 1 : 0;
}
