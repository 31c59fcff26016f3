#pragma once
// The device's game-services account: the local player's user name.
// On the desktop it is the operating-system user name, unless the launch gives one (--player-name).

#include <string>

namespace account {

class GameServicesAccount {
public:
    static const std::string& userName();  // the local user's name; never empty ("player" as a last resort)
    static void setUserName(std::string name);  // overrides it (launch option, tests)
};

}  // namespace account
