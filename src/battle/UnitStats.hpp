#pragma once
// The balance statistics of one unit type, read from the shared GameData fields when a unit starts.

#include <optional>
#include <string_view>

struct UnitStats {
    int hp = 0, ap = 0;  // health points, health taken per hit
    float as = 0, rs = 0, rw = 0,
          ws = 0;  // attack speed factor, shooting range, walking range, walking speed
};

// Statistics of "Don", "BuffBill", "MarlonSquad" or "BlackHatGuy" (exact, case-sensitive); nullopt for
// any other name.
std::optional<UnitStats> unitStats(std::string_view characterName);
