#pragma once
// The requests a fuzzed rules document is tried on: a transfer of a building between two players,
// a read of the former owner's record and a write at the root, each signed in and unsigned, against
// a small stored tree. Shared by the bounded fuzz test and the libFuzzer target.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "server/lib/rules.hpp"

namespace rulesfuzz {

inline void judgeSample(const cloud::rules::Rules& rules) {
    using nlohmann::json;
    namespace tree = cloud::tree;
    json stored = json::parse(R"J({"alice": {"ownedProperties": {"w1": {"buildingID": "w1", "n": 3}}},
                                  "allOwnedProperties": {" w1": {"ownerProperty": "alice", "buildingID": "w1"}}})J");
    cloud::rules::ReadValue read = [&](const tree::Path& path) {
        const json* v = &stored;
        for (const std::string& k : path) {
            if (!v->is_object() || !v->contains(k)) return json();
            v = &(*v)[k];
        }
        return *v;
    };
    tree::Path own{"bob", "ownedProperties", "w1"}, theirs{"alice", "ownedProperties", "w1"},
        index{"allOwnedProperties", " w1"};
    json building = {{"buildingID", "w1"}, {"n", 1.5}},
         entry = {{"ownerProperty", "bob"}, {"buildingID", "w1"}}, none;
    for (const auto& uid : {std::optional<std::string>("bob"), std::optional<std::string>()}) {
        rules.canRead(uid, theirs, read);
        rules.canWrite(uid, {{own, building}, {index, entry}, {theirs, none}}, read);
        rules.canWrite(uid, {{tree::Path{}, building}}, read);
    }
}

}  // namespace rulesfuzz
