#pragma once
// Keys that come from the player (a typed name) before they go into a cloud address: a key with a
// path character would write somewhere else, so such keys are refused instead.

#include <string>
#include <string_view>

namespace cloud {

constexpr std::size_t kMaxKeyBytes = 768;

// Why key cannot be a key of the cloud tree; empty when it can. Refused: empty, longer than 768
// bytes, or holding . $ # [ ] / or a control character.
std::string keyProblem(std::string_view key);

}  // namespace cloud
