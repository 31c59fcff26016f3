#pragma once
// The JSON tree of the cloud database, independent of storage: paths and keys, request bodies, the
// leaf rows a value is kept as, and the answer text built back from rows.
//
// A value is kept as one row per leaf (string, number, bool), keyed by its full path in storage form:
// every key preceded by 0x01. Keys never hold bytes below 0x20, so all rows of a subtree lie in the
// key range [storageKey(path), storageKey(path) + "\x02").

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cloud {

// A request the tree refuses (bad key, bad JSON, too deep); what() is the text for the answer.
class BadRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace cloud

namespace cloud::tree {

inline constexpr std::size_t kMaxDepth = 32;      // levels from the root: path keys plus body nesting
inline constexpr std::size_t kMaxKeyBytes = 768;  // UTF-8 bytes of one key

using Path = std::vector<std::string>;  // decoded keys from the root; empty = the root

struct Row {
    std::string key;    // storage form, relative to the value's own path ("" for a leaf at the path)
    std::string value;  // the leaf as JSON text
};

void checkKey(std::string_view key);  // throws BadRequest when the key breaks the key rules

// Splits a URL path ("a/b%20c", without ".json") into decoded, checked keys; empty segments are
// dropped, so "//a" is "a". Throws BadRequest for bad percent-encoding, invalid UTF-8, a bad key or
// more than kMaxDepth keys.
Path parseUrlPath(std::string_view encoded);

// Splits an already decoded relative path (a key of a multi-path update, "a/b") the same way.
Path splitPath(std::string_view decoded);

// The value of a canonical 32-bit integer key ("0", "-7", "42"; not "007" or "+1"), if it is one:
// such keys order numerically before all others.
std::optional<std::int64_t> integerKey(std::string_view key);

void appendKey(std::string& out, std::string_view key);  // key as a JSON string (keys hold no controls)

// Whether text is a leaf as stored: a JSON string (valid UTF-8), number, true or false, and
// nothing else. A stored leaf that is not is damaged and never goes into an answer.
bool isLeaf(std::string_view text);

std::string storageKey(const Path& path);         // "\x01k1\x01k2"; "" for the root
std::string displayPath(std::string_view key);    // a storage key as a path: "/k1/k2"; "/" for the root
std::string storageKeyEnd(std::string_view key);  // first key after the subtree of key

// Parses a request body. A value nested more than maxNesting levels below the top is refused, while
// parsing, so a hostile body cannot exhaust the stack. Throws BadRequest.
nlohmann::json parseBody(std::string_view body, std::size_t maxNesting);

// Replaces every server value in a body by what it stands for: {".sv": "timestamp"} becomes nowMs
// (milliseconds since 1970), wherever it is. Throws BadRequest for any other ".sv" value and for an
// object that holds ".sv" beside other members.
void resolveServerValues(nlohmann::json& value, std::int64_t nowMs);

// Brings a body to its stored shape: nulls and empty objects removed (also when they become empty),
// arrays turned into objects keyed "0", "1", ...; every object key checked. Throws BadRequest.
void normalize(nlohmann::json& value);

std::size_t nesting(const nlohmann::json& value);  // levels below value: 0 for a primitive or {}

// Leaf rows of a normalized value, keys relative to the value ("" when it is one primitive), in key
// order. An empty value gives no rows.
std::vector<Row> flatten(const nlohmann::json& value);

// Answer text for the rows of one subtree (keys relative to it): "null" without rows. Object members
// come integer keys first (32-bit, ascending), then the other keys in byte order. An object whose
// keys are all non-negative integers, more than half of 0..max present, is answered as an array
// with null in the gaps. shallow answers every child of the top object as true.
std::string render(const std::vector<Row>& rows, bool shallow = false);

}  // namespace cloud::tree
