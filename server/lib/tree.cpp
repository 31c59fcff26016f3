/*
 * Turns request paths and JSON bodies into stored leaf rows, and rows back into JSON text. On the
 * way in, a body is parsed under a nesting limit, server values are replaced, and normalize
 * reduces it to objects and primitives that flatten can write as rows. On the way out, render
 * groups neighbouring rows by their next key and recurses, so its rows must be in storage key
 * order. Both directions rely on checkKey keeping control bytes out of keys, which leaves 0x01
 * free as the separator.
 */
#include "tree.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <optional>

namespace cloud::tree {

namespace {

// Sorts below every byte a key may hold, so the rows under "a" stay together and come before those
// under "a b".
constexpr char kSeparator = '\x01';
constexpr std::string_view kForbidden = ".$#[]/";

bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Smallest code point for each count of continuation bytes; anything lower is an overlong
        // form. C0 80 gives cp 0, below 0x80, and is refused.
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must be present, so "%4" at the end is refused. A bad hi makes lo negative
        // too, so one test covers both.
        int hi = i + 2 < s.size() ? hexValue(s[i + 1]) : -1;
        int lo = hi >= 0 ? hexValue(s[i + 2]) : -1;
        if (lo < 0) throw BadRequest("Invalid path: bad percent-encoding");
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Cuts at slashes before decoding, so an encoded slash (%2F) stays within its segment and is then
// refused by checkKey instead of starting a new key.
template <class Decode>
Path split(std::string_view text, Decode decode) {
    Path path;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) {
            std::string key = decode(text.substr(start, end - start));
            checkKey(key);
            path.push_back(std::move(key));
            if (path.size() > kMaxDepth) throw BadRequest("Invalid path: deeper than 32 levels");
        }
        start = end + 1;
    }
    return path;
}

// A run of neighbouring rows that share their next key. The key is a view into the first row, so
// the rows must outlive the group.
struct Group {
    std::string_view key;
    const Row* begin;
    const Row* end;
    std::optional<std::int64_t> index;
};

// The key that follows the separator at offset: for "\x01ab\x01c", offset 0 gives "ab" and offset
// 3 gives "c".
std::string_view segmentAt(const Row& row, std::size_t offset) {
    std::string_view k(row.key);
    if (k.size() <= offset) return {};
    std::size_t end = k.find(kSeparator, offset + 1);
    return k.substr(offset + 1, end == std::string_view::npos ? std::string_view::npos : end - offset - 1);
}

// Writes the rows in [begin, end), which share their first offset key bytes. Rows of one child
// must be adjacent, or that child would come out as two members.
void renderRange(const Row* begin, const Row* end, std::size_t offset, bool shallow, std::string& out) {
    if (end - begin == 1 && begin->key.size() == offset) {
        out += begin->value;
        return;
    }
    std::vector<Group> groups;
    for (const Row* r = begin; r != end;) {
        std::string_view key = segmentAt(*r, offset);
        const Row* next = r + 1;
        while (next != end && next->key.size() > offset && segmentAt(*next, offset) == key) ++next;
        // A leaf row sitting beside children cannot be written; should one exist, it is skipped.
        if (r->key.size() > offset) groups.push_back({key, r, next, integerKey(key)});
        r = next;
    }
    if (groups.empty()) {
        out += "null";
        return;
    }
    // Rows arrive in byte order, where "10" comes before "9"; the answer needs integer keys by
    // value and ahead of the others.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        if (a.index && b.index) return *a.index < *b.index;
        if (a.index || b.index) return a.index.has_value();
        return a.key < b.key;
    });

    bool array = !shallow && std::all_of(groups.begin(), groups.end(),
                                         [](const Group& g) { return g.index && *g.index >= 0; });
    if (array) {
        std::int64_t max = *groups.back().index;
        // After the sort the last index is the largest. Keys 0, 1, 4 give 6 > 5, so an array with
        // two nulls; keys 0, 1, 5 give 6 > 6, which fails, so an object.
        array = static_cast<std::int64_t>(groups.size()) * 2 > max + 1;
    }
    if (array) {
        out += '[';
        std::int64_t next = 0;
        for (const Group& g : groups) {
            for (; next < *g.index; ++next) out += "null,";
            renderRange(g.begin, g.end, offset + 1 + g.key.size(), false, out);
            out += ',';
            ++next;
        }
        // Each child leaves a comma behind and groups is not empty here, so the last character is
        // a comma to overwrite.
        out.back() = ']';
        return;
    }
    out += '{';
    for (const Group& g : groups) {
        appendKey(out, g.key);
        out += ':';
        if (shallow)
            out += "true";
        else
            renderRange(g.begin, g.end, offset + 1 + g.key.size(), false, out);
        out += ',';
    }
    out.back() = '}';
}

// Walks depth first with one shared key buffer, cut back to its old size after each member. Arrays
// are not followed: one would become a single row of JSON text, so the value must be normalized
// first.
void flattenInto(const nlohmann::json& value, std::string& key, std::vector<Row>& rows) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            std::size_t size = key.size();
            key += kSeparator;
            key += it.key();
            flattenInto(it.value(), key, rows);
            key.resize(size);
        }
    } else if (!value.is_null()) {
        rows.push_back({key, value.dump()});
    }
}

}  // namespace

std::optional<std::int64_t> integerKey(std::string_view key) {
    std::string_view digits = key.substr(!key.empty() && key[0] == '-' ? 1 : 0);
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    // Refuses "007" and "-0", so no two accepted keys have the same value.
    if (digits[0] == '0' && (digits.size() > 1 || key[0] == '-')) return std::nullopt;
    std::int64_t value = 0;
    // from_chars takes no plus sign and has to use up the whole key, so "+1" and "1a" are not
    // integers.
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
    if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return value;
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The JSON number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isNumber(std::string_view t) {
    std::size_t i = 0, n = t.size();
    auto digits = [&] {
        std::size_t from = i;
        while (i < n && isDigit(t[i])) ++i;
        return i > from;
    };
    if (i < n && t[i] == '-') ++i;
    // A leading zero stands alone: for "07" the scan stops at the 7 and the final i == n fails.
    if (i < n && t[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < n && t[i] == '.' && (++i, !digits())) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == n;
}

bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The first byte from p on that is not plain (printable ASCII, neither quote nor backslash), or end:
// sixteen bytes at a time where the machine can, else eight.
const unsigned char* skipPlain(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed: bytes from 0x80 up are below the space as well.
        __m128i special = _mm_or_si128(_mm_cmplt_epi8(v, space),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        // Bit k of the mask stands for p[k], so the lowest set bit marks the first special byte.
        if (int mask = _mm_movemask_epi8(special)) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    // Nonzero exactly when v holds a zero byte, because subtracting one borrows there. XOR with a
    // repeated character turns each match into such a zero.
    auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if ((w & highs) || ((w - 0x20 * ones) & ~w & highs) || hasZero(w ^ ('"' * ones)) ||
            hasZero(w ^ ('\\' * ones)))
            break;
        p += 8;
    }
    // May still point at a plain byte, in a short tail or in a word with a special byte further
    // on; isString then steps over it and calls again.
    return p;
}

// A JSON string: quotes around characters that are valid UTF-8 (no surrogates, none past U+10FFFF,
// no overlong forms), no control characters, and only JSON's escapes.
bool isString(std::string_view t) {
    if (t.size() < 2 || t.front() != '"' || t.back() != '"') return false;
    const auto* p = reinterpret_cast<const unsigned char*>(t.data()) + 1;
    const auto* end = reinterpret_cast<const unsigned char*>(t.data()) + t.size() - 1;
    while (p < end) {
        p = skipPlain(p, end);
        if (p == end) break;
        unsigned char c = *p;
        if (c < 0x20 || c == '"') return false;
        if (c == '\\') {
            // A backslash as the last inner byte escapes the closing quote, so the string has no
            // end.
            if (++p == end) return false;
            if (*p == 'u') {
                if (end - p < 5 || !isHex(static_cast<char>(p[1])) || !isHex(static_cast<char>(p[2])) ||
                    !isHex(static_cast<char>(p[3])) || !isHex(static_cast<char>(p[4])))
                    return false;
                p += 5;
            } else if (std::string_view("\"\\/bfnrt").find(static_cast<char>(*p)) != std::string_view::npos) {
                ++p;
            } else {
                return false;
            }
            continue;
        }
        if (c < 0x80) {
            ++p;
            continue;
        }
        // Bytes 0x80 to 0xC1 cannot start a sequence: they are continuation bytes or leads of
        // overlong two-byte forms.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
        if (more < 0 || c > 0xF4 || end - p <= more) return false;
        for (int i = 1; i <= more; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        // The second byte settles the remaining cases: a low one after E0 or F0 is overlong, a
        // high one after ED is a surrogate, and a high one after F4 lies past U+10FFFF.
        if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0) || (c == 0xF0 && p[1] < 0x90) ||
            (c == 0xF4 && p[1] >= 0x90))
            return false;
        p += more + 1;
    }
    return true;
}

}  // namespace

bool isLeaf(std::string_view text) {
    if (text.empty()) return false;
    if (text.front() == '"') return isString(text);
    return text == "true" || text == "false" || isNumber(text);
}

std::string displayPath(std::string_view key) {
    if (key.empty()) return "/";
    std::string out(key);
    std::replace(out.begin(), out.end(), '\x01', '/');
    return out;
}

void appendKey(std::string& out, std::string_view key) {
    // Keys hold no control characters, so only the quote and the backslash need escaping.
    out += '"';
    if (std::none_of(key.begin(), key.end(), [](char c) { return c == '"' || c == '\\'; })) {
        out += key;
        out += '"';
        return;
    }
    for (char c : key) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

// split and normalize both call this; storageKey and appendKey depend on its rules and check
// nothing themselves.
void checkKey(std::string_view key) {
    if (key.empty()) throw BadRequest("Invalid key: keys cannot be empty");
    if (key.size() > kMaxKeyBytes) throw BadRequest("Invalid key: keys are at most 768 bytes");
    for (char c : key) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || kForbidden.find(c) != std::string_view::npos)
            throw BadRequest("Invalid key: keys cannot contain . $ # [ ] / or control characters");
    }
    if (!validUtf8(key)) throw BadRequest("Invalid key: keys must be UTF-8 text");
}

Path parseUrlPath(std::string_view encoded) {
    return split(encoded, percentDecode);
}

Path splitPath(std::string_view decoded) {
    return split(decoded, [](std::string_view s) { return std::string(s); });
}

std::string storageKey(const Path& path) {
    std::string key;
    for (const std::string& k : path) {
        key += kSeparator;
        key += k;
    }
    return key;
}

// The end is exclusive. "\x01a\x01x" lies below "\x01a\x02", while the sibling "\x01ab" lies above
// it, since key bytes start at 0x20. For the root the end is "\x02", above every row.
std::string storageKeyEnd(std::string_view key) {
    return std::string(key) + '\x02';
}

namespace {

// Builds the value from the parser's events in one pass (linear in the body), refusing a value that
// lies more than maxNesting containers deep as soon as it starts.
class BodyBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit BodyBuilder(std::size_t maxNesting) : maxNesting_(maxNesting) {}
    nlohmann::json value;
    bool tooDeep = false;

    bool null() override { return put(nullptr) != nullptr; }
    bool boolean(bool v) override { return put(v) != nullptr; }
    bool number_integer(number_integer_t v) override { return put(v) != nullptr; }
    bool number_unsigned(number_unsigned_t v) override { return put(v) != nullptr; }
    bool number_float(number_float_t v, const string_t&) override { return put(v) != nullptr; }
    bool string(string_t& v) override { return put(std::move(v)) != nullptr; }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(nlohmann::json::object()); }
    // Finds an existing member of the same name or creates one, so for a duplicate key the last
    // value wins.
    bool key(string_t& k) override {
        slot_ = &(*open_.back())[std::move(k)];
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(nlohmann::json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // Places a value in the innermost open container, or as the top value, and returns where it
    // now lies. Null means too deep; the event then returns false, which stops the parser.
    template <class V>
    nlohmann::json* put(V&& v) {
        // open_.size() is the depth of the new value. With maxNesting 1, {"a":{}} passes, but in
        // {"a":{"b":1}} the 1 comes at depth 2 and is refused.
        if (open_.size() > maxNesting_) {
            tooDeep = true;
            return nullptr;
        }
        if (open_.empty()) {
            value = std::forward<V>(v);
            return &value;
        }
        nlohmann::json* top = open_.back();
        if (top->is_array()) {
            top->emplace_back(std::forward<V>(v));
            return &top->back();
        }
        *slot_ = std::forward<V>(v);
        return slot_;
    }
    bool open(nlohmann::json&& container) {
        nlohmann::json* at = put(std::move(container));
        if (!at) return false;
        // The pointer stays good while the container is open: values go only into the innermost
        // one, so an array around it cannot grow and move it.
        open_.push_back(at);
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    std::size_t maxNesting_;
    std::vector<nlohmann::json*> open_;  // containers being filled, innermost last
    nlohmann::json* slot_ = nullptr;     // the member the next value of the innermost object goes to
};

}  // namespace

nlohmann::json parseBody(std::string_view body, std::size_t maxNesting) {
    BodyBuilder builder(maxNesting);
    bool ok = nlohmann::json::sax_parse(body, &builder);
    // Tested first because a depth refusal makes ok false too.
    if (builder.tooDeep) throw BadRequest("Invalid data: deeper than 32 levels");
    if (!ok) throw BadRequest("Invalid data; couldn't parse JSON object, array, or value.");
    return std::move(builder.value);
}

// Has to run before normalize, whose checkKey refuses the dot in ".sv".
void resolveServerValues(nlohmann::json& value, std::int64_t nowMs) {
    if (value.is_array()) {
        for (auto& element : value) resolveServerValues(element, nowMs);
        return;
    }
    if (!value.is_object()) return;
    auto sv = value.find(".sv");
    if (sv == value.end()) {
        for (auto& member : value) resolveServerValues(member, nowMs);
        return;
    }
    if (value.size() != 1)
        throw BadRequest("Invalid data: a server value {\".sv\": ...} may have no other member beside it");
    if (*sv != "timestamp")
        throw BadRequest("Invalid data: unsupported server value {\".sv\": " + sv->dump() +
                         "} (known: {\".sv\": \"timestamp\"})");
    // Destroys the object that sv points into, so sv must not be used after this.
    value = nowMs;
}

// Works from the leaves up, so a container emptied by its children becomes null and its parent
// drops it: {"a":{"b":null}} ends as null.
void normalize(nlohmann::json& value) {
    if (value.is_array()) {
        nlohmann::json object = nlohmann::json::object();
        for (std::size_t i = 0; i < value.size(); ++i) {
            normalize(value[i]);
            // The index stays as the key when nulls drop out: [1,null,3] becomes {"0":1,"2":3},
            // which render answers as an array again because 4 > 3.
            if (!value[i].is_null()) object[std::to_string(i)] = std::move(value[i]);
        }
        value = object.empty() ? nlohmann::json() : std::move(object);
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end();) {
            checkKey(it.key());
            normalize(it.value());
            // erase returns the member that follows; the erased iterator itself can no longer be
            // advanced.
            it = it.value().is_null() ? value.erase(it) : std::next(it);
        }
        if (value.empty()) value = nullptr;
    } else if (value.is_binary() || value.is_discarded()) {
        value = nullptr;
    }
}

// An empty container counts as a level of its parent but has none of its own: {"a":{}} gives 1 and
// {"a":{"b":1}} gives 2.
std::size_t nesting(const nlohmann::json& value) {
    std::size_t deepest = 0;
    if (value.is_structured())
        for (const auto& child : value) deepest = std::max(deepest, 1 + nesting(child));
    return deepest;
}

// The library visits object members in byte order of their keys; with the low separator, that is
// also the row order render needs.
std::vector<Row> flatten(const nlohmann::json& value) {
    std::vector<Row> rows;
    std::string key;
    flattenInto(value, key, rows);
    return rows;
}

std::string render(const std::vector<Row>& rows, bool shallow) {
    if (rows.empty()) return "null";
    std::string out;
    renderRange(rows.data(), rows.data() + rows.size(), 0, shallow, out);
    return out;
}

}  // namespace cloud::tree
