#include "platform/http/transfer.hpp"

#include <cctype>
#include <nlohmann/json.hpp>

namespace http::detail {

namespace {

std::size_t appendAnswer(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    if (t->answer.size() + n > t->maxAnswerBytes) {
        t->tooLarge = true;
        return 0;  // makes the transfer fail with a write error
    }
    t->answer.append(data, n);
    return n;
}

// Keeps the ETag header of the answer (the last one, should an interim answer come first).
std::size_t readHeader(char* data, std::size_t size, std::size_t count, void* user) {
    std::size_t n = size * count;
    if (auto value = etagOf(std::string_view(data, n))) static_cast<Transfer*>(user)->etag.assign(*value);
    return n;
}

}  // namespace

}  // namespace http::detail

namespace http {

std::optional<std::string_view> etagOf(std::string_view line) {
    constexpr std::string_view kName = "etag:";
    if (line.size() <= kName.size()) return std::nullopt;
    for (std::size_t i = 0; i < kName.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != kName[i]) return std::nullopt;
    std::string_view value = line.substr(kName.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
        value.remove_suffix(1);
    return value;
}

}  // namespace http

namespace http::detail {

Transfer::~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    if (headers) curl_slist_free_all(headers);
}

bool prepare(Transfer& t, const ClientOptions& options, std::string& error) {
    t.easy = curl_easy_init();
    if (!t.easy) {
        error = "could not start a transfer";
        return false;
    }
    t.maxAnswerBytes = options.maxAnswerBytes;
    CURL* e = t.easy;
    CURLcode rc = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (rc == CURLE_OK) rc = curl_easy_setopt(e, option, value);
    };
    set(CURLOPT_URL, t.sentUrl.c_str());
    set(CURLOPT_PRIVATE, static_cast<void*>(&t));
    set(CURLOPT_ERRORBUFFER, t.errorText);
    set(CURLOPT_WRITEFUNCTION, &appendAnswer);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
    set(CURLOPT_HEADERFUNCTION, &readHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(&t));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    set(CURLOPT_TIMEOUT_MS, options.transferTimeoutMs);
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_ACCEPT_ENCODING, "");  // any encoding libcurl can decode
    set(CURLOPT_USERAGENT, "wijk");
    // Redirects are not followed: the next host would receive the ID token in the query.
    set(CURLOPT_FOLLOWLOCATION, 0L);

    Method m = t.request.method;
    if (m == Method::Get) {
        set(CURLOPT_HTTPGET, 1L);
    } else if (m == Method::Delete) {
        set(CURLOPT_CUSTOMREQUEST, "DELETE");
    } else {
        set(CURLOPT_POSTFIELDS, t.request.body.data());
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
        if (m != Method::Post) set(CURLOPT_CUSTOMREQUEST, methodName(m).data());
        std::string type = "Content-Type: " + (t.request.contentType.empty() ? std::string("application/json")
                                                                             : t.request.contentType);
        t.headers = curl_slist_append(t.headers, type.c_str());
        // No "100 Continue" round trip before a body.
        t.headers = curl_slist_append(t.headers, "Expect:");
    }
    for (const std::string& h : t.request.headers) t.headers = curl_slist_append(t.headers, h.c_str());
    if (t.headers) set(CURLOPT_HTTPHEADER, t.headers);
    if (rc != CURLE_OK) {
        error = curl_easy_strerror(rc);
        return false;
    }
    return true;
}

Outcome outcome(Transfer& t, CURLcode result) {
    Outcome o;
    if (result != CURLE_OK) {
        if (t.tooLarge) {
            o.error = "answer too large (more than " + std::to_string(t.maxAnswerBytes) + " bytes)";
        } else if (t.errorText[0] != '\0') {
            o.error = t.errorText;
        } else {
            o.error = curl_easy_strerror(result);
        }
        return o;
    }
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status < 300) {
        o.ok = true;
        o.response.status = status;
        o.response.body = std::move(t.answer);
        o.response.etag = std::move(t.etag);
    } else {
        o.error = failureText(status, t.answer);
    }
    return o;
}

std::string failureText(long status, std::string_view body) {
    std::string text = "HTTP " + std::to_string(status);
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object()) return text;
    auto it = json.find("error");
    if (it == json.end()) return text;
    if (it->is_string()) return text + ": " + it->get<std::string>();
    if (it->is_object()) {
        auto message = it->find("message");
        if (message != it->end() && message->is_string()) return text + ": " + message->get<std::string>();
    }
    return text;
}

}  // namespace http::detail
