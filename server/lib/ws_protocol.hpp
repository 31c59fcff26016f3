#pragma once
// Pieces of the realtime database's WebSocket protocol (version 5, as the hosted service's client
// library speaks it) that need no connection: message framing, the value hash its transactions
// compare, paths and the query object of a listen. Internal to the server library.
//
// Every message is one JSON object: {"t":"c","d":{...}} control (handshake "h", ping "p", pong
// "o") or {"t":"d","d":{...}} data: a request {"r":N,"a":ACTION,"b":BODY}, its answer
// {"r":N,"b":{"s":STATUS,"d":DATA}}, or a push {"a":ACTION,"b":BODY}. A message longer than one
// frame is sent as a frame holding the number of frames, then the frames.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tree.hpp"

namespace cloud::ws {

inline constexpr std::size_t kMaxFrameBytes = 16384;  // a message's text per frame, as the library splits it

// The frames of one message, in order: the message itself when it fits in one frame, else the count
// of frames followed by the pieces.
std::vector<std::string> splitFrames(std::string message, std::size_t maxFrameBytes = kMaxFrameBytes);

// Joins the frames a client sends back into messages. A frame "0" between messages is the client's
// keep-alive.
class FrameJoiner {
public:
    explicit FrameJoiner(std::size_t maxMessageBytes) : maxMessageBytes_(maxMessageBytes) {}
    enum class Got { nothing, message, tooLarge };
    // Takes one frame; message: out holds a whole message. tooLarge: the message would exceed the limit.
    Got add(std::string frame, std::string& out);
    // From the next frame on, messages may hold at most maxMessageBytes.
    void limit(std::size_t maxMessageBytes) { maxMessageBytes_ = maxMessageBytes; }

private:
    std::size_t maxMessageBytes_;
    std::size_t waiting_ = 0;  // frames still to come of the message under way
    std::string joined_;
};

// The library's hash of a value as it reads it from JSON (a JSON array counts as an object keyed
// "0", "1", ...): "" for null; sha1 (base64) of "type:value" for a leaf (numbers as the hex of their
// IEEE double); sha1 of ":key:hash" of every child with a hash, keys in the library's order.
std::string valueHash(const nlohmann::json& value);

// "/a/b", "a/b" or "/" as keys (checked as a REST path's are); throws BadRequest.
tree::Path parsePath(std::string_view wirePath);
std::string wirePath(const tree::Path& path);  // "a/b", "" for the root

// A listen's or get's query object ({"i":index,"sp":start,"sn":startName,"sin":inclusive,"ep":...,
// "l":limit,"vf":"l"|"r"}) as REST query parameters (orderBy, startAt, endAt, limitToFirst,
// limitToLast). Bounds the REST parameters cannot say (a start or end name, an exclusive bound) are
// widened, and a limit beside them dropped: the client library filters what it is sent by its own
// query, so a wider answer shows the same. Empty for a query that asks for the whole value.
// Throws BadRequest for a query object that is not one.
std::vector<std::pair<std::string, std::string>> restQuery(const nlohmann::json& query);

// The children of value that query picks, by the library's own reading of it (its index, bounds
// with their names and inclusiveness, limit and side): what a get must answer exactly, where the
// REST answer to restQuery() may hold more. A value that is no object is returned as it is.
nlohmann::json narrow(const nlohmann::json& value, const nlohmann::json& query);

}  // namespace cloud::ws
