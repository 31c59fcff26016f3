// libFuzzer target for the security rules: the input is a rules document (first byte 0) or one rule
// expression placed in a small document (any other first byte). Whatever parses judges a few
// requests; a document that does not parse must be refused with a RulesError, nothing else.
// Built and run by run_rules_fuzzer.sh (clang's -fsanitize=fuzzer with the address and undefined
// behaviour sanitizers).

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/rules_sample.hpp"
#include "server/lib/rules.hpp"

using cloud::rules::Rules;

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
        rulesfuzz::judgeSample(rules);
    } catch (const cloud::rules::RulesError& e) {
        if (e.line() < 1 || e.column() < 1 || e.message().empty()) std::abort();
    }
    return 0;
}
