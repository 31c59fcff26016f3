#include "ws_protocol.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace cloud::ws {

std::vector<std::string> splitFrames(std::string message, std::size_t maxFrameBytes) {
    std::vector<std::string> frames;
    if (message.size() <= maxFrameBytes) {
        frames.push_back(std::move(message));
        return frames;
    }
    const std::size_t count = (message.size() + maxFrameBytes - 1) / maxFrameBytes;
    frames.reserve(count + 1);
    frames.push_back(std::to_string(count));
    for (std::size_t at = 0; at < message.size(); at += maxFrameBytes) frames.push_back(message.substr(at, maxFrameBytes));
    return frames;
}

FrameJoiner::Got FrameJoiner::add(std::string frame, std::string& out) {
    if (waiting_ == 0) {
        // A short frame of digits only announces how many frames the next message takes ("0" and
        // "1" announce none: "0" is the keep-alive).
        if (!frame.empty() && frame.size() <= 6 && std::all_of(frame.begin(), frame.end(), ::isdigit)) {
            waiting_ = std::stoul(frame);
            if (waiting_ > maxMessageBytes_ / kMaxFrameBytes + 1) return Got::tooLarge;  // more than it may hold
            if (waiting_ <= 1) waiting_ = 0;
            joined_.clear();
            return Got::nothing;
        }
        if (frame.size() > maxMessageBytes_) return Got::tooLarge;
        out = std::move(frame);
        return Got::message;
    }
    if (joined_.size() + frame.size() > maxMessageBytes_) return Got::tooLarge;
    joined_ += frame;
    if (--waiting_ > 0) return Got::nothing;
    out = std::move(joined_);
    joined_.clear();
    return Got::message;
}

namespace {

std::string sha1Base64(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr);
    unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    const int n = EVP_EncodeBlock(encoded, digest, static_cast<int>(size));
    return std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(n));
}

// The natural logarithm of v > 0 as the library's JavaScript engine works it out (the classic
// fdlibm routine, which the C library's log does not always match to the last bit): the library's
// number hash depends on it.
double engineLog(double x) {
    constexpr double ln2Hi = 6.93147180369123816490e-01, ln2Lo = 1.90821492927058770002e-10,
                     two54 = 1.80143985094819840000e+16, Lg1 = 6.666666666666735130e-01,
                     Lg2 = 3.999999999940941908e-01, Lg3 = 2.857142874366239149e-01,
                     Lg4 = 2.222219843214978396e-01, Lg5 = 1.818357216161805012e-01,
                     Lg6 = 1.531383769920937332e-01, Lg7 = 1.479819860511658591e-01;
    auto high = [](double d) { return static_cast<std::int32_t>(std::bit_cast<std::uint64_t>(d) >> 32); };
    auto withHigh = [](double d, std::int32_t h) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
        return std::bit_cast<double>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(h)) << 32) | (bits & 0xffffffffu));
    };
    std::int32_t hx = high(x);
    int k = 0;
    if (hx < 0x00100000) {  // subnormal: scaled up
        k -= 54;
        x *= two54;
        hx = high(x);
    }
    if (hx >= 0x7ff00000) return x + x;
    k += (hx >> 20) - 1023;
    hx &= 0x000fffff;
    std::int32_t i = (hx + 0x95f64) & 0x100000;
    x = withHigh(x, hx | (i ^ 0x3ff00000));  // x or x/2, normalized
    k += i >> 20;
    const double f = x - 1.0;
    const double dk = k;
    if ((0x000fffff & (2 + hx)) < 3) {  // |f| < 2^-20
        if (f == 0) return k == 0 ? 0.0 : dk * ln2Hi + dk * ln2Lo;
        const double R = f * f * (0.5 - 0.33333333333333333 * f);
        return k == 0 ? f - R : dk * ln2Hi - ((R - dk * ln2Lo) - f);
    }
    const double s = f / (2.0 + f);
    const double z = s * s;
    i = hx - 0x6147a;
    const double w = z * z;
    const std::int32_t j = 0x6b851 - hx;
    const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    i |= j;
    const double R = t2 + t1;
    if (i > 0) {
        const double hfsq = 0.5 * f * f;
        return k == 0 ? f - (hfsq - s * (hfsq + R)) : dk * ln2Hi - ((hfsq - (s * (hfsq + R) + dk * ln2Lo)) - f);
    }
    return k == 0 ? f - s * (f - R) : dk * ln2Hi - ((s * (f - R) - dk * ln2Lo) - f);
}

// The library's hex of a double's IEEE 754 form, worked out the way it does (its own arithmetic,
// not the bits in memory), so that the same number gives the same text.
std::string doubleHex(double v) {
    constexpr int ebits = 11, fbits = 52;
    constexpr int bias = (1 << (ebits - 1)) - 1;
    // JavaScript's Math.round: halves go up, also below 0.
    auto round = [](double x) {
        const double down = std::floor(x);
        return x - down >= 0.5 ? down + 1 : down;
    };
    double e = 0, f = 0;
    bool sign = false;
    if (v == 0) {
        sign = std::signbit(v);
    } else {
        sign = v < 0;
        v = std::fabs(v);
        if (v >= std::pow(2.0, 1 - bias)) {
            const double ln = std::min(std::floor(engineLog(v) / 0.6931471805599453), static_cast<double>(bias));
            e = ln + bias;
            f = round(v * std::pow(2.0, fbits - ln) - std::pow(2.0, fbits));
        } else {
            f = round(v / std::pow(2.0, 1 - bias - fbits));
        }
    }
    // Bits from the lowest: 52 of the fraction, 11 of the exponent, the sign; then read from the top.
    // A remainder is a bit when it is not 0, negative ones too (a fraction worked out as -1, just
    // below a power of two), and not when it is not a number (an infinite fraction, for the smallest
    // numbers): as the library's test of it goes.
    auto bit = [](double x) {
        const double m = std::fmod(x, 2.0);
        return m != 0 && !std::isnan(m) ? '1' : '0';
    };
    std::string bits;
    for (int i = 0; i < fbits; ++i) {
        bits += bit(f);
        f = std::floor(f / 2);
    }
    for (int i = 0; i < ebits; ++i) {
        bits += bit(e);
        e = std::floor(e / 2);
    }
    bits += sign ? '1' : '0';
    std::reverse(bits.begin(), bits.end());
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (int i = 0; i < 64; i += 8) {
        int byte = 0;
        for (int j = 0; j < 8; ++j) byte = byte * 2 + (bits[i + j] == '1');
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// A key the library reads as a 32-bit integer: an optional "-", digits (leading zeros allowed, at
// most 10 after them). Called from sort comparisons, so checked by hand.
std::optional<std::int64_t> libraryInteger(const std::string& key) {
    std::string_view digits = key;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::size_t zeros = std::min(digits.find_first_not_of('0'), digits.size());
    if (digits.size() - zeros > 10) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits.substr(zeros)) value = value * 10 + (c - '0');
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return value;
}

// A key as the UTF-16 code units the library compares (a character past U+FFFF as its surrogates).
std::u16string utf16(const std::string& key) {
    std::u16string out;
    for (std::size_t i = 0; i < key.size();) {
        const auto c = static_cast<unsigned char>(key[i]);
        std::uint32_t cp = c;
        std::size_t n = 1;
        if (c >= 0xF0) cp = c & 0x07, n = 4;
        else if (c >= 0xE0) cp = c & 0x0F, n = 3;
        else if (c >= 0xC0) cp = c & 0x1F, n = 2;
        for (std::size_t k = 1; k < n && i + k < key.size(); ++k) cp = (cp << 6) | (key[i + k] & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// The library's order of keys: integer keys first (by value, then the shorter), then the others.
bool keyBefore(const std::string& a, const std::string& b) {
    const auto ai = libraryInteger(a), bi = libraryInteger(b);
    if (ai && bi) return *ai != *bi ? *ai < *bi : a.size() < b.size();
    if (ai || bi) return ai.has_value();
    return utf16(a) < utf16(b);
}

// The library's order of values in an index: null, false, true, numbers, strings, objects.
int typeRank(const nlohmann::json& v) {
    if (v.is_null()) return 0;
    if (v.is_boolean()) return v.get<bool>() ? 2 : 1;
    if (v.is_number()) return 3;
    if (v.is_string()) return 4;
    return 5;
}

int compareValues(const nlohmann::json& a, const nlohmann::json& b) {
    const int ra = typeRank(a), rb = typeRank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 3) {
        const double x = a.get<double>(), y = b.get<double>();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (ra == 4) {
        const auto x = utf16(a.get<std::string>()), y = utf16(b.get<std::string>());
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return 0;
}

int compareKeys(const std::string& a, const std::string& b) {
    return a == b ? 0 : keyBefore(a, b) ? -1 : 1;
}

}  // namespace

nlohmann::json narrow(const nlohmann::json& value, const nlohmann::json& query) {
    if (!query.is_object() || query.empty() || !(value.is_object() || value.is_array())) return value;
    const std::string index = query.value("i", std::string(".priority"));
    struct Child {
        std::string key;
        const nlohmann::json* value;
        nlohmann::json at;  // what the index orders it by
    };
    std::vector<Child> children;
    auto add = [&](std::string key, const nlohmann::json& child) {
        if (child.is_null() || (child.is_object() && child.empty())) return;  // no value there
        nlohmann::json at;  // priorities are none: null for every child
        if (index == ".key") at = key;
        else if (index == ".value") at = child;
        else if (index != ".priority") {
            const nlohmann::json* node = &child;
            for (const std::string& k : tree::splitPath(index)) {
                if (!node->is_object() || !node->contains(k)) {
                    node = nullptr;
                    break;
                }
                node = &(*node)[k];
            }
            if (node) at = *node;
        }
        children.push_back({std::move(key), &child, std::move(at)});
    };
    if (value.is_array())
        for (std::size_t i = 0; i < value.size(); ++i) add(std::to_string(i), value[i]);
    else
        for (const auto& [key, child] : value.items()) add(key, child);
    // (index value, key) against a bound (value, name): a bound without a name lies before or after
    // every key of its value, as it is inclusive or not (and the other way round for an end).
    auto compare = [&](const Child& c, const char* valueField, const char* nameField) {
        int order = index == ".key" ? compareKeys(c.key, query[valueField].is_string() ? query[valueField].get<std::string>() : "")
                                    : compareValues(c.at, query[valueField]);
        if (order == 0 && query.contains(nameField) && query[nameField].is_string())
            order = compareKeys(c.key, query[nameField].get<std::string>());
        return order;
    };
    auto inclusive = [&](const char* field) {
        return !query.contains(field) || !query[field].is_boolean() || query[field].get<bool>();
    };
    std::erase_if(children, [&](const Child& c) {
        if (query.contains("sp")) {
            const int order = compare(c, "sp", "sn");
            if (order < 0 || (order == 0 && !inclusive("sin"))) return true;
        }
        if (query.contains("ep")) {
            const int order = compare(c, "ep", "en");
            if (order > 0 || (order == 0 && !inclusive("ein"))) return true;
        }
        return false;
    });
    std::sort(children.begin(), children.end(), [&](const Child& x, const Child& y) {
        const int order = index == ".key" ? 0 : compareValues(x.at, y.at);
        return order != 0 ? order < 0 : keyBefore(x.key, y.key);
    });
    if (query.contains("l") && query["l"].is_number_unsigned()) {
        const std::size_t limit = query["l"].get<std::size_t>();
        if (children.size() > limit) {
            if (query.value("vf", std::string("l")) == "r") children.erase(children.begin(), children.end() - limit);
            else children.resize(limit);
        }
    }
    if (children.empty()) return nullptr;
    nlohmann::json out = nlohmann::json::object();
    for (const Child& c : children) out[c.key] = *c.value;
    return out;
}

std::string valueHash(const nlohmann::json& value) {
    if (value.is_null()) return "";
    if (value.is_boolean()) return sha1Base64(std::string("boolean:") + (value.get<bool>() ? "true" : "false"));
    if (value.is_number()) return sha1Base64("number:" + doubleHex(value.get<double>()));
    if (value.is_string()) return sha1Base64("string:" + value.get<std::string>());
    std::vector<std::pair<std::string, const nlohmann::json*>> children;
    if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) children.emplace_back(std::to_string(i), &value[i]);
    } else {
        for (const auto& [key, child] : value.items()) children.emplace_back(key, &child);
    }
    std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return keyBefore(a.first, b.first); });
    std::string text;
    for (const auto& [key, child] : children)
        if (std::string hash = valueHash(*child); !hash.empty()) text += ":" + key + ":" + hash;
    return text.empty() ? "" : sha1Base64(text);
}

tree::Path parsePath(std::string_view wirePath) {
    return tree::splitPath(wirePath);
}

std::string wirePath(const tree::Path& path) {
    std::string out;
    for (const std::string& key : path) out += (out.empty() ? "" : "/") + key;
    return out;
}

std::vector<std::pair<std::string, std::string>> restQuery(const nlohmann::json& query) {
    std::vector<std::pair<std::string, std::string>> params;
    if (query.is_null()) return params;
    if (!query.is_object()) throw BadRequest("a query must be an object");
    auto flag = [&query](const char* name) {
        return !query.contains(name) || !query[name].is_boolean() || query[name].get<bool>();
    };
    std::string index = query.value("i", std::string(".priority"));
    // No priorities are kept, so ordering by them is ordering by key; their bounds cannot be said.
    const bool byPriority = index == ".priority";
    if (byPriority) index = ".key";
    const std::string orderBy = index == ".key" ? "$key" : index == ".value" ? "$value" : index;
    bool exact = !byPriority;
    auto bound = [&](const char* value, const char* name, const char* inclusive, const char* param) {
        if (!query.contains(value)) return;
        if (query.contains(name) || !flag(inclusive) || byPriority) {
            exact = false;  // the client narrows what it is sent
            return;
        }
        params.emplace_back(param, query[value].dump());
    };
    bound("sp", "sn", "sin", "startAt");
    bound("ep", "en", "ein", "endAt");
    if (query.contains("l")) {
        if (!query["l"].is_number_unsigned()) throw BadRequest("a query's limit must be a whole number");
        if (exact || (!query.contains("sp") && !query.contains("ep")))
            params.emplace_back(query.value("vf", std::string("l")) == "r" ? "limitToLast" : "limitToFirst",
                                std::to_string(query["l"].get<std::uint64_t>()));
    }
    if (!params.empty()) params.emplace(params.begin(), "orderBy", nlohmann::json(orderBy).dump());
    return params;
}

}  // namespace cloud::ws
