#pragma once
// The realtime database over a WebSocket ("/.ws"), as the hosted service's JavaScript client
// library speaks it (internal to the server library; the messages are in ws_protocol.hpp).
//
// A connection gets the handshake, then answers its requests one after the other, in the order
// they came: auth/gauth (a token; kept for the connection, its end told as "ac" expired_token),
// unauth, g (get), p (set; with "h" a transaction's compare-and-set on the library's hash of the
// current value), m (update), q and n (listen, unlisten; with a query and its tag), o, om, oc
// (writes to make once the connection drops, and their cancel), s (statistics). Every read and
// write is answered by the REST core, as the same request over REST would be (the same security
// rules, server values and limits; its writes count under the bounds of its token's user with
// that user's REST writes), so a refusal is the REST refusal told in the library's words:
// 401/403 "permission_denied", 412 "datastale", 413 "too_big", 429/503 "unavailable".
//
// Threads: a connection runs on its transport loop; answers of writes (the writer's thread) and
// listen events (the streams' thread) are posted to it, and nothing is posted to it once the
// transport has told it to stop.

#include "http_upgrade.hpp"

namespace cloud {
struct Service;
}

namespace cloud::ws {

// Serves each upgraded connection with service's REST core. service must outlive every connection
// (the transport that calls the handler stops before it goes).
http::UpgradeHandler endpoint(Service& service);

}  // namespace cloud::ws
