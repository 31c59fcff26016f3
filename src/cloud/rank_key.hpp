#pragma once
// The ranking's sort child. The cloud's range bounds (startAt, endAt) take a value only, never a key
// as well, so a page of a ranking ordered by hats alone could not step past a run of equal hats. Each
// ranking entry therefore carries rankKey, written together with its hats: the text of
// (20000000000 - hats), 11 digits for 0 <= hats <= 10^9, then ":" and the player's key. Ascending
// rankKey order is high hats first and, for equal hats, keys ascending; every entry's rankKey is
// unique, so a page starts right after the last one seen. The rules check it against the hats, so
// nobody can place themselves higher than their hats.

#include <optional>
#include <string>
#include <string_view>

namespace cloud {

inline constexpr long long kRankBase = 20'000'000'000;
inline constexpr long long kMaxRankedHats = 1'000'000'000;

// rankKey of an entry with these hats under this key; hats outside 0 ... 10^9 give a key the rules
// refuse (they are no figures the game writes).
std::string rankKey(long long hats, std::string_view userKey);

// Whether the stored rankKey is the one these hats and this key give.
bool rankKeyHolds(std::string_view stored, long long hats, std::string_view userKey);

// Lower bound of every rankKey: a query starting there leaves out the entries that have none.
inline constexpr const char* kFirstRankKey = "0";

}  // namespace cloud
