#pragma once
// Between the WebSocket protocol and the REST core that answers its requests (internal to the
// server library).

#include <httplib.h>

#include <string>

#include "tree.hpp"

namespace cloud::ws {

// The library's status word for a REST answer's status: "ok", "permission_denied" (401, 403),
// "datastale" (412), "too_big" (413), "unavailable" (429, 503), "invalid_data" (400), else "error".
std::string statusOf(int status);
std::string bodyOf(httplib::Response& res);      // the whole body, also one written in pieces
std::string reasonOf(const std::string& body);   // a refusal's {"error": text}, or the body as it is
std::string urlOf(const tree::Path& path);       // "/a/b%20c.json": every key percent-encoded

}  // namespace cloud::ws
