#pragma once
// The card data records of the game's crew: one per card kind, alive for the whole run, so progress a
// chest awards shows in the hub's collection until the app ends.

#include <string_view>
#include <vector>

#include "cards/MobsterData.hpp"

namespace content {

std::vector<MobsterData*> cardRecords();                 // the twelve, in the collection's built-in order
MobsterData* cardRecord(std::string_view nameOrSprite);  // by cardChar (the card object's name)

}  // namespace content
