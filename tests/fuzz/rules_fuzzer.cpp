// libFuzzer target for the security rules: the input is a rules document (first byte 0) or one rule
// expression placed in a small document (any other first byte). Whatever parses judges a few
// requests; a document that does not parse must be refused with a RulesError, nothing else.
// Built and run by run_rules_fuzzer.sh (clang's -fsanitize=fuzzer with the address and undefined
// behaviour sanitizers).

#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/lib/rules.hpp"

using cloud::rules::Rules;
using nlohmann::json;
namespace tree = cloud::tree;

namespace {

// text as a JSON string, its bytes kept as they are (also when they are not UTF-8).
std::string asJsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            out += "0123456789abcdef"[(c >> 4) & 0xF];
            out += "0123456789abcdef"[c & 0xF];
            continue;
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string doc =
        data[0] == 0
            ? text
            : "{\"rules\": {\"$uid\": {\"ownedProperties\": {\"$id\": {\".write\": " + asJsonString(text) +
                  ", \".validate\": " + asJsonString(text) + "}}}}}";
    try {
        Rules rules = Rules::parse(doc);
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
    } catch (const cloud::rules::RulesError& e) {
        if (e.line() < 1 || e.column() < 1 || e.message().empty()) std::abort();
    }
    return 0;
}
