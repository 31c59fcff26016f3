/*
 * Builds the ranking's sort text, so 5 hats under bob give 19999999995:bob, and checks stored text
 * by rebuilding it.
 */
#include "cloud/rank_key.hpp"

namespace cloud {

std::string rankKey(long long hats, std::string_view userKey) {
    std::string key = std::to_string(kRankBase - hats);
    key += ':';
    key += userKey;
    return key;
}

bool rankKeyHolds(std::string_view stored, long long hats, std::string_view userKey) {
    return hats >= 0 && hats <= kMaxRankedHats && stored == rankKey(hats, userKey);
}

}  // namespace cloud
