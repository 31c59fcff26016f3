#pragma once
// Internal to the HTTP client: one request on its way, as a libcurl easy handle, and how its end is
// turned into a success or a failure. Used by the worker thread only.

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "platform/http/client.hpp"

namespace http::detail {

struct Transfer {
    Request request;
    DoneCallback onDone;
    FailCallback onFail;
    DecodeStep decode;    // [opt] runs on the worker with a success's answer
    std::string sentUrl;  // encoded, with auth=<token>: a secret, never logged
    std::string logUrl;   // without the query string: what log lines show
    std::string answer;   // body received so far
    std::string etag;     // the answer's ETag header, if any
    std::size_t maxAnswerBytes = 0;
    bool tooLarge = false;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer();  // frees the easy handle; it must no longer be part of a multi handle
};

struct Outcome {
    bool ok = false;
    Response response;  // set when ok
    std::string error;  // set when not ok
};

// Makes t.easy with every option set; false with the reason in error when that fails.
bool prepare(Transfer& t, const ClientOptions& options, std::string& error);

// The result of a finished transfer: 2xx is a success, anything else a failure.
Outcome outcome(Transfer& t, CURLcode result);

// "HTTP <status>: <message>" with the error member of a JSON body (a string, or an object's
// message), or "HTTP <status>" when the body has none.
std::string failureText(long status, std::string_view body);

}  // namespace http::detail
