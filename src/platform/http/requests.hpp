#pragma once
// The process-wide HTTP client that game code sends its cloud requests through, and the short calls
// on it. The client is owned by whoever sets it (the app, or a test); it must outlive its use here.

#include <string>

#include "platform/http/client.hpp"

namespace http {

Client* defaultClient();                // the client set last, or nullptr. Thread-safe
void setDefaultClient(Client* client);  // not owned; nullptr unsets. Thread-safe

// Requests on the default client. With no client set they write an error to the log and return
// without calling back.
void send(Request request, DoneCallback onDone, FailCallback onFail = {});  // with headers of its own
void get(std::string url, DoneCallback onDone, FailCallback onFail = {});
// GET whose answer is decoded on the worker thread (Client::sendDecoded).
void getDecoded(std::string url, DecodeStep decode, FailCallback onFail = {});
void put(std::string url, std::string json, DoneCallback onDone = {}, FailCallback onFail = {});
void del(std::string url, DoneCallback onDone = {}, FailCallback onFail = {});
void patch(std::string url, std::string json, DoneCallback onDone = {}, FailCallback onFail = {});
void post(std::string url, std::string body, std::string contentType, DoneCallback onDone = {},
          FailCallback onFail = {});

}  // namespace http
