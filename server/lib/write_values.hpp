#pragma once
// What a write body may hold beyond plain values, as the hosted REST protocol takes it:
// {".sv": {"increment": n}} (the stored number plus n, worked out by the server) and the
// priorities of the hosted export form ({".value": v, ".priority": p}, ".priority" members), which
// this store does not keep. And the pretty form of an answer (print=pretty).

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tree.hpp"

namespace cloud {

// Takes the priorities out of value: {".value": v, ".priority": p} becomes v, a ".priority" member
// goes. Throws BadRequest for a ".value" with members beside it other than ".priority", and for an
// object that is nothing but a priority (it would set no value).
void dropPriorities(nlohmann::json& value);

// An increment in a write body: where it lies (the full path), by how much, and the value stored
// there when the write was planned (answer text; the caller reads it).
struct Increment {
    tree::Path path;
    nlohmann::json by;  // a number
    std::string stored = "null";
};

// The increments in value, written at path at. Throws BadRequest for one whose amount is no number.
std::vector<Increment> findIncrements(const nlohmann::json& value, const tree::Path& at);

// Replaces every increment in value (written at at) by what it makes of its stored value: the sum
// when that is a number (whole numbers stay whole unless the sum leaves 64 bits), else the amount
// itself. increments: those findIncrements gave for value, with their stored values.
void applyIncrements(nlohmann::json& value, const tree::Path& at, const std::vector<Increment>& increments);

// The JSON text laid out for reading: members on lines of their own, indented by two spaces, in
// the order they come.
std::string prettyJson(std::string_view text);

}  // namespace cloud
