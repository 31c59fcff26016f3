#include "ws_rest.hpp"

#include <nlohmann/json.hpp>

namespace cloud::ws {

using json = nlohmann::json;

// The library's status word for a REST answer's status.
std::string statusOf(int status) {
    if (status >= 200 && status < 300) return "ok";
    if (status == 401 || status == 403) return "permission_denied";
    if (status == 412) return "datastale";
    if (status == 413) return "too_big";
    if (status == 429 || status == 503) return "unavailable";
    if (status == 400) return "invalid_data";
    return "error";
}

// The whole body of a REST answer, also one written in pieces by its provider.
std::string bodyOf(httplib::Response& res) {
    if (!res.content_provider_) return res.body;
    std::string body;
    bool done = false;
    httplib::DataSink sink;
    sink.write = [&body](const char* data, std::size_t n) {
        body.append(data, n);
        return true;
    };
    sink.done = [&done] { done = true; };
    sink.is_writable = [] { return true; };
    while (!done && res.content_provider_(body.size(), 0, sink)) {
    }
    return body;
}

// The error text of a REST refusal ({"error": text}), or the body as it is.
std::string reasonOf(const std::string& body) {
    auto parsed = json::parse(body, nullptr, false);
    if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_string()) return parsed["error"];
    return body;
}

// A path in the URL form the REST core parses: every key percent-encoded, then ".json".
std::string urlOf(const tree::Path& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const std::string& key : path) {
        out += '/';
        for (unsigned char c : key) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                out += static_cast<char>(c);
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
    }
    return out + ".json";
}

}  // namespace cloud::ws
