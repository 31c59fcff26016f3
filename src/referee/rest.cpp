/*
 * Sends blocking JSON requests to a REST database over one reused libcurl handle. The public calls
 * differ only in the arguments they hand to send, which builds the signed address and headers,
 * runs the transfer and fills an Answer. A transport failure leaves status 0 and a text in error,
 * while an HTTP refusal such as 412 is an ordinary answer with its status. Since the handle is
 * shared, requests on one Rest must not overlap.
 */
#include "referee/rest.hpp"

#include <curl/curl.h>

#include "platform/http/client.hpp"
#include "platform/http/url.hpp"

namespace referee {

namespace {

// libcurl hands over the body in pieces, so each is appended. Returning anything but the full byte
// count would make libcurl abort the transfer.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// Keeps the ETag header of the answer (the last one, should a 100 Continue come first).
std::size_t readHeader(char* data, std::size_t size, std::size_t count, void* user) {
    // Runs once per header line; a line that is no ETag must leave the value kept so far alone.
    if (auto value = http::etagOf(std::string_view(data, size * count)))
        *static_cast<std::string*>(user) = std::string(*value);
    return size * count;
}

// Lets signedUrl join base and path without a separator: "host" and "host/" both become "host/".
std::string withSlash(std::string url) {
    if (url.empty() || url.back() != '/') url += '/';
    return url;
}

}  // namespace

Rest::Rest(std::string baseUrl, std::string token, std::chrono::milliseconds timeout)
    : base_(withSlash(std::move(baseUrl))), token_(std::move(token)), timeout_(timeout) {
    easy_ = curl_easy_init();
}

Rest::~Rest() {
    if (easy_) curl_easy_cleanup(static_cast<CURL*>(easy_));
}

// Path "claims" with query "a=1" gives the base, then "claims.json?auth=<token>&a=1". The token is
// encoded as a component, so a "&" in it cannot start another parameter; query is added as it
// stands.
std::string Rest::signedUrl(std::string_view path, std::string_view query) const {
    std::string url = http::encodeUrl(base_ + std::string(path) + ".json");
    url += "?auth=" + http::encodeComponent(token_);
    if (!query.empty()) url += "&" + std::string(query);
    return url;
}

Answer Rest::get(std::string_view path, std::string_view query) {
    return send("GET", path, query, nullptr, {}, false);
}

Answer Rest::getWithEtag(std::string_view path) { return send("GET", path, {}, nullptr, {}, true); }

// Without ifMatch no condition is sent, and the write replaces whatever is stored.
Answer Rest::put(std::string_view path, const std::string& json, std::string_view ifMatch) {
    return send("PUT", path, {}, &json, ifMatch, false);
}

Answer Rest::patch(std::string_view path, const std::string& json) {
    return send("PATCH", path, {}, &json, {}, false);
}

Answer Rest::del(std::string_view path, std::string_view ifMatch) {
    return send("DELETE", path, {}, nullptr, ifMatch, false);
}

Answer Rest::send(const char* method, std::string_view path, std::string_view query, const std::string* body,
                  std::string_view ifMatch, bool wantEtag) {
    Answer a;
    auto* e = static_cast<CURL*>(easy_);
    if (!e) {
        a.error = "could not start a transfer";
        return a;
    }
    // Drops the previous request's options, so a PUT's method or body cannot carry over into a
    // GET, but keeps the open connection.
    curl_easy_reset(e);
    std::string url = signedUrl(path, query);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    // A header name with nothing after the colon removes the one libcurl may add itself, which
    // would hold back a larger body until the server answers 100 Continue.
    headers = curl_slist_append(headers, "Expect:");
    if (wantEtag) headers = curl_slist_append(headers, "X-Firebase-ETag: true");
    std::string condition;
    if (!ifMatch.empty()) {
        condition = "if-match: " + std::string(ifMatch);
        headers = curl_slist_append(headers, condition.c_str());
    }
    if (body) headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, static_cast<void*>(&a.body));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &readHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, static_cast<void*>(&a.etag));
    // Timeouts must not use signals, which are process-wide, as other threads may be running.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 10'000L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "wijk-referee");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // another host would receive the credential
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    if (std::string_view(method) == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        // Replaces only the method word; the options below are what attach a body, so a DELETE
        // goes out without one.
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method);
        if (body) {
            // libcurl does not copy these bytes: body has to live until the transfer below
            // returns.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, body->data());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        }
    }
    CURLcode rc = curl_easy_perform(e);
    curl_slist_free_all(headers);
    if (rc != CURLE_OK) {
        // Not every failure fills errorText, hence the general text as a fallback. A partly
        // received body is dropped.
        a.error = errorText[0] ? errorText : curl_easy_strerror(rc);
        a.body.clear();
        return a;
    }
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &a.status);
    return a;
}

}  // namespace referee
