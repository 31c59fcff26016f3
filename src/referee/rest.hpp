#pragma once
// The referee's blocking requests to the cloud's REST interface, signed with the admin credential.
// One Rest serves one thread (it keeps one connection alive); requests wait for their answer.
//
// Every request carries the credential as the auth= query parameter. Log lines show addresses
// without their query string, so the credential is never logged.

#include <chrono>
#include <string>
#include <string_view>

namespace referee {

struct Answer {
    long status = 0;    // HTTP status; 0 when no answer came
    std::string body;   // answer text
    std::string etag;   // the ETag header, when asked for or on a 412
    std::string error;  // transport error text; "" when an answer came
    bool ok() const { return error.empty() && status >= 200 && status < 300; }
    bool conflict() const { return error.empty() && status == 412; }  // if-match did not hold
};

class Rest {
public:
    // baseUrl: the database address ("http://127.0.0.1:8080/" or a hosted one); token: the admin
    // credential. [Limits: a request gives up after timeout]
    Rest(std::string baseUrl, std::string token, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    ~Rest();
    Rest(const Rest&) = delete;
    Rest& operator=(const Rest&) = delete;

    // path is a database path without ".json" ("claims/uid/c1"; "" is the root); query holds
    // name=value pairs already encoded, joined by "&" [opt].
    Answer get(std::string_view path, std::string_view query = {});
    Answer getWithEtag(std::string_view path);  // asks for the value's ETag too
    Answer put(std::string_view path, const std::string& json, std::string_view ifMatch = {});
    Answer patch(std::string_view path, const std::string& json);
    Answer del(std::string_view path, std::string_view ifMatch = {});

    // The full address of path with the credential and query: for the event stream. A secret.
    std::string signedUrl(std::string_view path, std::string_view query = {}) const;
    const std::string& baseUrl() const { return base_; }

private:
    Answer send(const char* method, std::string_view path, std::string_view query, const std::string* body,
                std::string_view ifMatch, bool wantEtag);

    std::string base_, token_;
    std::chrono::milliseconds timeout_;
    void* easy_ = nullptr;  // CURL*, reused so the connection stays open
};

}  // namespace referee
