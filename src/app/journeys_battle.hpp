#pragma once
// Battle steps other journeys use.

#include <vector>

#include "app/bot.hpp"

namespace app {

// In the hub: waits until the unit balance has come from the cloud (asked for 3 s after the hub
// starts); units that start before it have nothing to fight with.
void waitForBalance(std::vector<BotStep>& steps);

// In the hub: the rivals page, the all-owners list, the first listed building's attack control; the
// battle scene replaces the hub.
void attackListedRival(std::vector<BotStep>& steps);

// In a battle that has just begun: the defence stands, the bot plays affordable cards (through drags)
// until the Don falls and the win panel shows with time left.
void playUntilWon(std::vector<BotStep>& steps);

}  // namespace app
